// PaddedText: text values padded with blanks to their column's declared width, as the
// programs of many sites store them, made on purpose and counted.
//
// The run holds that a text value's trailing blanks are not part of it (see
// db/TrailingBlanks.h). PadTextToDeclaredWidths makes a database that shows the rule
// holding: the same rows with every CHAR(n) value extended with blanks to n
// characters. The count and the collation survey inform `quorvane-db check`: blanks are
// no error, and an index without the RTRIM collation still gives right results, but
// the run's text lookups cannot use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::db {
class Database;
}

namespace quorvane::tools {

// Appends blanks to every text value of every CHAR(n) column of DATABASE's tables
// that is shorter than n (nulls stay null, longer values stay as they are). Returns
// the number of values changed. Throws db::DatabaseError.
std::int64_t PadTextToDeclaredWidths(db::Database& database);

struct TrailingBlankCount {
  std::string table;
  std::int64_t values = 0;   // values ending in a blank
  std::int64_t columns = 0;  // columns holding at least one of them
};

// Per table of the run's schema present in DATABASE, the values of its text columns
// that end in a blank; tables without any are left out.
std::vector<TrailingBlankCount> CountTrailingBlanks(db::Database& database);

// "index (column)" for every text column of an index on a table of the run's schema
// that the index orders with trailing blanks counted (SQLite: a collation other than
// RTRIM; see Database::IndexColumnsOutsideTextRule).
std::vector<std::string> IndexesWithoutTextCollation(db::Database& database);

}  // namespace quorvane::tools
