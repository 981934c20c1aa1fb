// PostgresRunLock: the run lock of a PostgreSQL database, an advisory lock.
//
// A session-level advisory lock taken without waiting, on a fixed class and the
// session's schema (where the run's tables are): the server scopes it to the database,
// so two runs on the same tables exclude each other and runs on other databases (or
// other schemas) of the server do not. It belongs to the session that took
// it: when a killed run's connection goes, the server drops the lock, so a crash never
// leaves a database locked. Constructing one takes the lock or throws RunLockHeld
// (another session holds it); the destructor releases it while the session lives.
#pragma once

#include <cstdint>

#include "db/RunLock.h"

namespace quorvane::db {

class PostgresDatabase;

// The advisory lock class of the run (the bytes "QvRn" read as an integer); the key
// within it is the hash of the schema's name.
inline constexpr std::int32_t kRunLockClass = 0x5176526e;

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
