// GuardedUnit: one guarded unit of work on a connection (Connection::BeginGuarded),
// for the guards of the run: an order under the per-order guard, a guarded open.
//
// Constructed inside the guard's try block; Completed() at the end of it keeps the
// unit's work. Destroyed without Completed() (an error left the block) it rolls the
// unit back to its start where the backend needs that to go on after an error; the
// guard's catch block then calls Connection::CheckWorkIntact as before. Never throws
// from the destructor.
//
// RunGuarded runs a body as such a unit and runs it again when it met a conflict with
// another session (DatabaseError::Conflict: a deadlock, a serialization failure), at
// most kGuardedAttempts times in all; any other error, or the conflict of the last
// attempt, leaves it as it left the body, for the guard's catch block. A unit inside
// another unit is not retried on its own: rolling it back would keep the locks the
// outer one holds, so the conflict goes on to the outermost unit. After a
// serialization failure (a snapshot group read a row another session changed since)
// the group is committed before the retry (the work before the unit stays stored; the
// unit's own was rolled back): only a new transaction sees the row as it is now.
#pragma once

#include "db/Connection.h"
#include "db/DatabaseError.h"

namespace quorvane::db {

class GuardedUnit {
 public:
  explicit GuardedUnit(Connection& connection) : connection_(connection) { connection_.BeginGuarded(); }
  ~GuardedUnit() {
    if (!completed_) connection_.EndGuarded(true);
  }
  GuardedUnit(const GuardedUnit&) = delete;
  GuardedUnit& operator=(const GuardedUnit&) = delete;

  void Completed() {
    completed_ = true;
    connection_.EndGuarded(false);
  }

 private:
  Connection& connection_;
  bool completed_ = false;
};

inline constexpr int kGuardedAttempts = 3;
// The SQLSTATE of a write refused because the row changed after the transaction's
// snapshot.
inline constexpr const char* kSerializationFailure = "40001";

// Runs BODY() as a guarded unit (see above). BEFORE_RETRY() runs after a conflict
// rolled the unit back and before BODY runs again: it puts what the body reads from
// memory back as the database now has it (a dataset's edit cancelled). Returns the
// number of attempts made.
template <class Body, class BeforeRetry>
int RunGuarded(Connection& connection, Body&& body, BeforeRetry&& beforeRetry) {
  const bool outermost = !connection.InGuardedUnit();
  for (int attempt = 1;; ++attempt) {
    bool staleSnapshot = false;
    try {
      GuardedUnit unit(connection);
      body();
      unit.Completed();
      return attempt;
    } catch (const DatabaseError& e) {
      if (!e.Conflict() || !outermost || attempt >= kGuardedAttempts) throw;
      staleSnapshot = e.SqlState() == kSerializationFailure;
    }
    connection.CheckWorkIntact();
    if (staleSnapshot) connection.CommitWork();
    beforeRetry();
  }
}

template <class Body>
int RunGuarded(Connection& connection, Body&& body) {
  return RunGuarded(connection, std::forward<Body>(body), [] {});
}

}  // namespace quorvane::db
