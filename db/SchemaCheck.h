// SchemaCheck: does a database have every table, column and index the run needs?
//
// The run checks this before it writes anything (a database that lacks a table a
// script uses would otherwise be half-updated when the script fails, or its TRY block
// would hide the lack), and `quorvane-db check` lists the same.
// Expected is the compiled-in schema; extra tables and columns are fine. Columns must
// have a compatible kind. Index tags ("<Table>_<Tag>") must exist by name, any letter
// case, leading with the same column; an index "<Table>_by_<columns>" is satisfied by
// any index whose leading columns are those. Every problem is reported, not the first.
#pragma once

#include <string>
#include <vector>

#include "db/ColumnKind.h"

namespace quorvane::db {

class Database;

// One line per problem, e.g. "missing column Order.Lipat"; empty when all is there.
std::vector<std::string> CheckAgainstSchema(Database& database);

}  // namespace quorvane::db
