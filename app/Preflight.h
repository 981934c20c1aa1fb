// Preflight: what the run checks on the database before it writes anything.
//
// Every table, column and index the run needs, the scripts' included (the compiled-in
// schema, db/SchemaCheck.h), must be there with a compatible kind; otherwise the run
// is refused with all that is missing listed, and the file is left exactly as it was:
// the check reads through a connection of its own that can only read, before the run
// connects (and switches the file to write-ahead logging).
#pragma once

#include <string>

namespace quorvane {

// Throws db::DatabaseError naming every problem when DATABASEPATH lacks something
// the run needs (or is not a database at all).
void CheckDatabaseBeforeRun(const std::string& databasePath);

}  // namespace quorvane
