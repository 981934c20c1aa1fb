// RunLock: the exclusive lock that lets only one run work on a database at a time.
//
// For an SQLite database the lock is an flock() on a file beside it ("<db>.lock"),
// taken without waiting. Constructing a RunLock takes the lock or throws:
// RunLockHeld when another holder (another process, or another RunLock in this one)
// has it, DatabaseError when the lock file cannot be opened. The destructor releases
// it; the lock file itself is left in place (removing it would race with a waiting
// taker). The kernel drops the lock when a killed process dies, so a crash never
// leaves a database locked.
#pragma once

#include <string>

#include "db/DatabaseError.h"

namespace quorvane::db {

// Another run holds the database; the program exits with its "busy" code.
class RunLockHeld : public DatabaseError {
 public:
  explicit RunLockHeld(const std::string& message) : DatabaseError(message) {}
};

class RunLock {
 public:
  explicit RunLock(const std::string& databasePath);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  const std::string& LockPath() const { return lockPath_; }

  // The lock file that guards DATABASEPATH.
  static std::string LockPathFor(const std::string& databasePath);

 private:
  std::string lockPath_;
  int fd_ = -1;
};

}  // namespace quorvane::db
