// TempPath: a path for a database file that does not exist yet, removed (with SQLite's
// side files) when the object goes away.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/DatabaseFactory.h"

namespace quorvane::testing {

class TempPath {
 public:
  TempPath() {
    std::string pattern = "/tmp/quorvane-dbtool-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    std::remove(pattern.c_str());
    path_ = pattern + ".db";
  }
  ~TempPath() {
    db::RemoveSqliteFiles(path_);
  }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quorvane::testing
