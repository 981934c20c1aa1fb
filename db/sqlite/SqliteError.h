// SqliteError: a DatabaseError made from an SQLite result code.
//
// Codes after which SQLite may have rolled back the open transaction by itself, or
// after which the file cannot be trusted (disk full, I/O error, damaged file or not a
// database, out of memory), make the error Fatal(): the run must stop rather than
// count work as done that the database has undone.
#pragma once

#include <string>

#include "db/DatabaseError.h"

namespace quorvane::db {

// True when CODE (an extended or primary SQLite result code) is one of the above.
bool SqliteCodeIsFatal(int code);

DatabaseError SqliteError(std::string message, int code, std::string statement = {});

}  // namespace quorvane::db
