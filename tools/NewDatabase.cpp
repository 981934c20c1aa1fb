/*
 * Claims a new SQLite file by creating it exclusively, so an existing path fails with EEXIST and
 * is never opened, then opens it read-write, removing it again if opening fails; CreateWithSchema
 * runs the schema in one transaction.
 */
#include "tools/NewDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"

namespace quorvane::tools {

std::unique_ptr<db::Database> ClaimNewDatabase(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw db::DatabaseError(path + " already exists; refusing to touch it");
    throw db::DatabaseError("cannot create " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
  // An empty file is a valid empty SQLite database.
  try {
    return db::OpenDatabase(db::SqliteUri(path), db::OpenMode::ReadWrite);
  } catch (...) {
    db::RemoveSqliteFiles(path);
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
    // The handle is closed before the files are removed.
    database.reset();
    db::RemoveSqliteFiles(path);
    throw;
  }
}

}  // namespace quorvane::tools
