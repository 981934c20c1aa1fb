// SchemaCheck: does a database have everything the integrity run needs?
//
// The expected catalogue is the compiled-in schema. Every table, column and index it
// declares must be in the database; extra tables and columns are fine. A column must
// have a kind compatible with the declared one (see KindsCompatible). Index tags
// ("<Table>_<Tag>", names without "_by_") must exist under that name, in any letter
// case, and lead with the same column; an index declared as "<Table>_by_<columns>" is
// satisfied by any index whose leading columns are those columns. Every problem is
// reported, not only the first.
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
