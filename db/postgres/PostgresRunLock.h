// PostgresRunLock: the run lock of a PostgreSQL database, an advisory lock.
//
// A session-level advisory lock on one fixed key, taken without waiting: the server
// scopes it to the database, so two runs on the same database exclude each other and
// runs on other databases of the server do not. It belongs to the session that took
// it: when a killed run's connection goes, the server drops the lock, so a crash never
// leaves a database locked. Constructing one takes the lock or throws RunLockHeld
// (another session holds it); the destructor releases it while the session lives.
#pragma once

#include <cstdint>

#include "db/RunLock.h"

namespace quorvane::db {

class PostgresDatabase;

// The advisory lock key of the run (the bytes "QuorvRun" read as an integer).
inline constexpr std::int64_t kRunLockKey = 0x51756f727652756e;

class PostgresRunLock {
 public:
  explicit PostgresRunLock(PostgresDatabase& session);
  ~PostgresRunLock();
  PostgresRunLock(const PostgresRunLock&) = delete;
  PostgresRunLock& operator=(const PostgresRunLock&) = delete;

 private:
  PostgresDatabase& session_;
};

}  // namespace quorvane::db
