// SqlConsole: runs a script of the SQL dialect against an existing database (an SQLite
// file or a PostgreSQL server database).
//
// The database must exist (it is never created). The whole script is read from SCRIPT
// and run through the dialect engine, statements in order, with no transaction around
// it; TRY blocks behave as in the run. The result of the script's last SELECT is
// printed to OUT as an aligned text table with a row count. An error is printed to
// ERR with its message, the failing statement's number and its text.
// Returns 0 when the script ran, 1 when it failed or the database could not be opened.
#pragma once

#include <iosfwd>
#include <string>

#include "db/DatabaseUri.h"

namespace quorvane {

int RunSqlConsole(const db::DatabaseUri& database, std::istream& script, std::ostream& out, std::ostream& err);
// The same for the SQLite file DATABASEPATH.
int RunSqlConsole(const std::string& databasePath, std::istream& script, std::ostream& out, std::ostream& err);

}  // namespace quorvane
