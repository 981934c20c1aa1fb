// GuardedUnit: one guarded unit of work on a connection (Connection::BeginGuarded),
// for the guards of the run: an order under the per-order guard, a guarded open.
//
// Constructed inside the guard's try block; Completed() at the end of it keeps the
// unit's work. Destroyed without Completed() (an error left the block) it rolls the
// unit back to its start where the backend needs that to go on after an error; the
// guard's catch block then calls Connection::CheckWorkIntact as before. Never throws
// from the destructor.
#pragma once

#include "db/Connection.h"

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

}  // namespace quorvane::db
