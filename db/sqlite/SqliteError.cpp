/*
 * Marks an SQLite error fatal by its primary result code.
 */
#include "db/sqlite/SqliteError.h"

#include <sqlite3.h>

namespace quorvane::db {

bool SqliteCodeIsFatal(int code) {
  // The low byte is the primary code, so SQLITE_IOERR_READ (266) counts as SQLITE_IOERR (10).
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_NOMEM:
      return true;
    default:
      return false;
  }
}

DatabaseError SqliteError(std::string message, int code, std::string statement) {
  DatabaseError e(message, code, std::move(statement));
  e.SetFatal(SqliteCodeIsFatal(code));
  return e;
}

}  // namespace quorvane::db
