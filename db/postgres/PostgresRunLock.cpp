/*
 * Takes the run's advisory lock on construction and releases it on destruction, both keyed by
 * kRunLockClass and the hash of the session's current schema.
 */
#include "db/postgres/PostgresRunLock.h"

#include "db/postgres/PostgresDatabase.h"

namespace quorvane::db {

PostgresRunLock::PostgresRunLock(PostgresDatabase& session) : session_(session) {
  auto lock = session.Prepare("SELECT pg_try_advisory_lock($1::integer, hashtext(current_schema()))");
  lock->Bind(1, Value(std::int64_t{kRunLockClass}));
  // No row, or an answer other than true (1), means another session holds the lock.
  if (!lock->Step() || lock->ColumnInteger(0) != 1)
    throw RunLockHeld("another run holds the database " + session.Where());
}

PostgresRunLock::~PostgresRunLock() {
  try {
    auto unlock = session_.Prepare("SELECT pg_advisory_unlock($1::integer, hashtext(current_schema()))");
    unlock->Bind(1, Value(std::int64_t{kRunLockClass}));
    unlock->Run();
  } catch (...) {
    // The lock goes with the session anyway.
  }
}

}  // namespace quorvane::db
