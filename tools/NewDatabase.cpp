#include "tools/NewDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "db/DatabaseError.h"
#include "db/SchemaText.h"

namespace quorvane::tools {

std::unique_ptr<db::SqliteDatabase> ClaimNewDatabase(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw db::DatabaseError(path + " already exists; refusing to touch it");
    throw db::DatabaseError("cannot create " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
  // An empty file is a valid empty SQLite database.
  try {
    return std::make_unique<db::SqliteDatabase>(path, db::SqliteDatabase::Mode::ReadWrite);
  } catch (...) {
    RemoveDatabaseFiles(path);
    throw;
  }
}

void CreateWithSchema(const std::string& path) {
  auto database = ClaimNewDatabase(path);
  try {
    database->Exec("BEGIN");
    database->Exec(db::SchemaSql());
    database->Exec("COMMIT");
  } catch (...) {
    database.reset();
    RemoveDatabaseFiles(path);
    throw;
  }
}

void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    std::remove((path + suffix).c_str());
}

}  // namespace quorvane::tools
