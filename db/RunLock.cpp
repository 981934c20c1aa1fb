/*
 * Takes the run lock as a non-blocking exclusive flock() on the database file in the constructor,
 * and releases it in the destructor.
 */
#include "db/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane::db {

RunLock::RunLock(const std::string& databasePath) {
  fd_ = ::open(databasePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    throw DatabaseError("cannot open the database " + databasePath + " to take the run lock: " + std::strerror(errno));
  }
  int rc;
  // Retries only when a signal interrupts the call; LOCK_NB keeps it from waiting on another
  // holder.
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // errno is saved first because close() may overwrite it.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw RunLockHeld("another run holds the database " + databasePath);
    throw DatabaseError("cannot take the run lock on the database " + databasePath + ": " + std::strerror(err));
  }
}

RunLock::~RunLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace quorvane::db
