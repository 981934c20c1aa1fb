#include "db/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane::db {

std::string RunLock::LockPathFor(const std::string& databasePath) { return databasePath + ".lock"; }

RunLock::RunLock(const std::string& databasePath) : lockPath_(LockPathFor(databasePath)) {
  // O_NOFOLLOW: a symbolic link planted in the database's folder must not make us
  // create or truncate some other file.
  fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    throw DatabaseError("cannot open the run lock " + lockPath_ + ": " + std::strerror(errno));
  }
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) {
      throw RunLockHeld("another run holds the database " + databasePath + " (lock " + lockPath_ + ")");
    }
    throw DatabaseError("cannot take the run lock " + lockPath_ + ": " + std::strerror(err));
  }
}

RunLock::~RunLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace quorvane::db
