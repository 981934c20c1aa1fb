// SqliteSession: opening an SQLite database for a run, with the session set-up the
// run's guarantees depend on.
//
// The file must exist (a missing one is "database not found", never a new empty
// file) and be writable (a database the process could only read is refused here, not
// at the run's first write). The session then uses write-ahead logging with
// synchronous=NORMAL (cheap commits; the file stays sound after a kill at any point)
// and a page cache of fixed size. Throws DatabaseError.
#pragma once

#include <memory>
#include <string>

#include "db/sqlite/SqliteDatabase.h"

namespace quorvane::db {

std::unique_ptr<SqliteDatabase> OpenSqliteForRun(const std::string& path);

}  // namespace quorvane::db
