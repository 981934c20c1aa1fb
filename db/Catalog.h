// Catalog: what tables, columns and indexes a database has, and each column's kind.
//
// Names are matched without regard to letter case, as the database conventions say.
// Temporary tables of the connection ("#Aging") are found as well as permanent ones;
// a temporary table is looked up first, as SQLite resolves names. Lookups are cached;
// call Invalidate() after any statement that may create, drop or alter a table (the
// SQL engine does this after DDL). Not thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ColumnKind.h"

namespace quorvane::db {

class SqliteDatabase;

struct ColumnInfo {
  std::string name;          // as stored, letter case included
  std::string declaredType;  // as declared ("CHAR(25)")
  ColumnType type;           // kind and width parsed from declaredType
  int position = 0;          // 0-based position in the table
  // A text column whose declared collation counts trailing blanks (any but RTRIM): its
  // indexes serve text comparisons only through the range TextEquals adds.
  bool bytewiseText = false;
  // An index of the table holds further columns after this one: an equality on it
  // should let that index seek on them too (see TextPaddings).
  bool leadsIndexColumns = false;
};

struct IndexInfo {
  std::string name;
  std::vector<std::string> columns;  // leading column first
  bool unique = false;
};

struct TableInfo {
  std::string name;  // as stored
  bool temporary = false;
  std::vector<ColumnInfo> columns;
  std::vector<IndexInfo> indexes;

  // Case-insensitive lookups; nullptr when absent.
  const ColumnInfo* FindColumn(std::string_view column) const;
  const IndexInfo* FindIndex(std::string_view index) const;
  // The first index whose leading columns are FIELDS (case-insensitive), in order.
  const IndexInfo* FindIndexByFields(const std::vector<std::string>& fields) const;
};

class Catalog {
 public:
  explicit Catalog(SqliteDatabase& db);

  // The table named NAME (temporary tables first); nullptr when there is none.
  const TableInfo* FindTable(std::string_view name);
  // Names of every permanent table, in the database's order.
  std::vector<std::string> TableNames();

  void Invalidate();

 private:
  std::optional<TableInfo> Load(std::string_view schema, std::string_view name);

  SqliteDatabase& db_;
  std::map<std::string, std::unique_ptr<TableInfo>> cache_;  // key: upper-cased name; null = absent
};

// Upper-cases ASCII letters; the key for case-insensitive name matching.
std::string FoldName(std::string_view name);
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace quorvane::db
