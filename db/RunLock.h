// RunLock: the exclusive lock that lets only one run work on a database at a time.
//
// For an SQLite database the lock is an flock() on the database file itself, taken
// without waiting, so that the same file reached under any name (a symbolic link, a
// hard link, another spelling of the path) is one database. The file is opened for
// reading only: a database of another user that this user may write is locked too,
// and no lock file of someone else can stand in the way. flock() locks are separate
// from the byte-range locks SQLite takes on the same file.
//
// Constructing a RunLock takes the lock or throws: RunLockHeld when another holder
// (another process, or another RunLock in this one) has it, DatabaseError when the
// file cannot be opened. The destructor releases it. The descriptor must stay open
// until every SQLite connection of the process to that file is closed: closing any
// descriptor of a file drops the process's byte-range locks on it, SQLite's included.
// The kernel drops the lock when a killed process dies, so a crash never leaves a
// database locked.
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

 private:
  int fd_ = -1;
};

}  // namespace quorvane::db
