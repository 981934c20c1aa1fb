// ValueCheck: stored values that are not of their column's kind.
//
// A date that is not a valid "YYYY-MM-DD" text (2024-02-30, 13/45/2024, an empty
// text, a number), a time that is not "HH:MM:SS", a logical other than 0 or 1, or a
// text or blob in a number column would be read silently as something else by the
// scripts (a date compares as text, a text sums as 0) and change figures without a
// word. The run lists them before it starts. Only the tables and columns of the
// compiled-in schema are looked at, and of those the run gives the ones it reads
// (passes/ColumnsRead.h), each with the kind the site's database declares. Nulls are always fine. The check is the same for every backend;
// reading the values and testing their stored form is the backend's
// (Database::ScanValuesNotOfKind), which for a database with typed columns finds none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/RowId.h"

namespace quorvane::db {

class Database;

struct InvalidValue {
  std::string table;
  RowId row;             // the row, as the backend names rows
  std::string column;
  std::string value;     // as shown: 'text', a number, "a blob"
};

struct InvalidValues {
  std::vector<InvalidValue> listed;  // the first ones found, in table and row order
  std::int64_t count = 0;            // all of them
};

// Columns to check, by table (names in any letter case).
using CheckedColumns = std::map<std::string, std::vector<std::string>>;

// Scans the columns of DATABASE that the schema has (of every table, or of COLUMNS
// only); lists at most LISTLIMIT values, in table and row order, and counts them all.
InvalidValues FindInvalidValues(Database& database, std::size_t listLimit);
InvalidValues FindInvalidValues(Database& database, const CheckedColumns& columns, std::size_t listLimit);

// The stored forms of a date ("YYYY-MM-DD" of a real date) and of a time ("HH:MM:SS"
// of a real time of day), for the backends' scans.
bool IsStoredDate(std::string_view text);
bool IsStoredTime(std::string_view text);

}  // namespace quorvane::db
