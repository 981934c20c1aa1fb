// SchemaCheck: does a database have every table, column and index the run needs?
//
// Expected is the compiled-in schema; extra tables and columns are fine. Columns must
// have a compatible kind. Index tags ("<Table>_<Tag>") must exist by name, any letter
// case, leading with the same column; an index "<Table>_by_<columns>" is satisfied by
// any index whose leading columns are those. Every problem is reported, not the first.
#pragma once

#include <string>
#include <vector>

#include "db/ColumnKind.h"

namespace quorvane::db {
class SqliteDatabase;
}

namespace quorvane::tools {

// Same kind; or both numbers of the kinds integer, float, money (a site may store a
// quantity as any of them and the layer converts); or text and memo. Logical, date,
// time and blob columns must match exactly.
bool KindsCompatible(db::ColumnType expected, db::ColumnType actual);

// One line per problem, e.g. "missing column Order.Lipat"; empty when all is there.
std::vector<std::string> CheckAgainstSchema(db::SqliteDatabase& database);

}  // namespace quorvane::tools
