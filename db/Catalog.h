// Catalog: what tables, columns and indexes a database has, and each column's kind.
//
// Names are matched without regard to letter case, as the database conventions say.
// Temporary tables of the connection ("#Aging") are found as well as permanent ones;
// a temporary table is looked up first, as the database resolves names. The
// backend's CatalogSource reads the catalogue. Lookups are cached;
// call Invalidate() after any statement that may create, drop or alter a table (the
// SQL engine does this after DDL). Not thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/AsciiCase.h"
#include "db/TableInfo.h"

namespace quorvane::db {

class Database;
class CatalogSource;

class Catalog {
 public:
  // Reads DB's catalogue through the source the backend makes (Database.h).
  explicit Catalog(Database& db);
  explicit Catalog(std::unique_ptr<CatalogSource> source);
  ~Catalog();

  // The table named NAME (temporary tables first); nullptr when there is none.
  const TableInfo* FindTable(std::string_view name);
  // Names of every permanent table, in the database's order.
  std::vector<std::string> TableNames();

  void Invalidate();

 private:
  std::unique_ptr<CatalogSource> source_;
  std::map<std::string, std::unique_ptr<TableInfo>> cache_;  // key: upper-cased name; null = absent
};

// Names match without regard to ASCII letter case (AsciiCase.h); FoldName is the key
// for such matching.
inline std::string FoldName(std::string_view name) { return AsciiUpper(name); }
inline bool NamesEqual(std::string_view a, std::string_view b) { return AsciiEqualIgnoringCase(a, b); }

}  // namespace quorvane::db
