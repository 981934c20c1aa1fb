// TableInfo: one table of a database as the catalogue describes it: its columns with
// their kinds, and its indexes with their leading columns.
//
// A backend's catalogue source (CatalogSource.h) fills these; Catalog caches them.
// Names keep the letter case they were created with; lookups ignore it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnKind.h"

namespace quorvane::db {

struct ColumnInfo {
  std::string name;          // as stored, letter case included
  std::string declaredType;  // as declared ("CHAR(25)")
  ColumnType type;           // kind and width parsed from declaredType
  int position = 0;          // 0-based position in the table
  // A text column whose declared collation counts trailing blanks (any but RTRIM): its
  // indexes serve text comparisons only through the range TextEquals adds.
  bool bytewiseText = false;
  // An index of the table holds further columns after this one: an equality on it
  // should let that index seek on them too (see TextPaddings). Set by the Catalog from
  // the indexes, whatever the backend.
  bool leadsIndexColumns = false;
};

struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;  // leading column first
  bool unique = false;
  // The rows an index holds when it does not hold them all: its WHERE condition as the
  // statement that made it writes it (read from SQLite's catalogue, which the compiled-in
  // schema is read through). Empty: every row, or a catalogue that does not say.
  std::string condition;
};

struct TableInfo {
  std::string name;  // as stored
  bool temporary = false;
  std::vector<ColumnInfo> columns;
  std::vector<IndexInfo> indexes;
  // When the table lacks the column the backend names rows by (PostgreSQL: a key;
  // SQLite's row number is always there): the SQL that adds it. "" otherwise.
  std::string addRowIdentity;

  // Case-insensitive lookups; nullptr when absent.
  const ColumnInfo* FindColumn(std::string_view column) const;
  const IndexInfo* FindIndex(std::string_view index) const;
  // The first index whose leading columns are FIELDS (case-insensitive), in order.
  const IndexInfo* FindIndexByFields(const std::vector<std::string>& fields) const;
};

}  // namespace quorvane::db
