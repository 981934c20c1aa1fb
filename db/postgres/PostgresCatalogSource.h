// PostgresCatalogSource: tables, columns and indexes of a PostgreSQL database, read
// from the system catalogues.
//
// A table is looked up among the session's temporary tables first, then in the
// session's schema (current_schema()), by name without regard to letter case (a
// site's tables may be lower case or quoted mixed case); an exact spelling wins over
// another case. Column kinds come from the types (PostgresTypes.h). The row key column
// (RowKey.h) is not listed among the columns; HasRowKey says whether it is there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Catalog.h"

namespace quorvane::db {

class PostgresDatabase;

class PostgresCatalogSource {
 public:
  explicit PostgresCatalogSource(PostgresDatabase& db) : db_(db) {}

  // The table named NAME; nullopt when there is none.
  std::optional<TableInfo> LoadTable(std::string_view name);
  // Names of every table of the session's schema, in name order.
  std::vector<std::string> TableNames();
  // True when table NAME has the row key column.
  bool HasRowKey(std::string_view name);

 private:
  struct Found {
    std::string oid;
    std::string name;
    bool temporary = false;
  };
  std::optional<Found> Find(std::string_view name);

  PostgresDatabase& db_;
};

}  // namespace quorvane::db
