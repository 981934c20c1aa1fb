// PostgresCatalogSource: tables, columns and indexes of a PostgreSQL database, read
// from the system catalogues.
//
// A table is looked up among the session's temporary tables or in the session's
// schema (current_schema()), by name without regard to letter case (a site's tables
// may be lower case or quoted mixed case); an exact spelling wins over another case.
// Column kinds come from the types (PostgresTypes.h). The row key column (RowKey.h) is
// not listed among the columns; HasRowKey says whether it is there. Indexes on
// expressions are left out: their keys are no columns a dataset could name. See
// CatalogSource.h for the contract.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/CatalogSource.h"
#include "db/Statement.h"

namespace quorvane::db {

class PostgresDatabase;

class PostgresCatalogSource final : public CatalogSource {
 public:
  explicit PostgresCatalogSource(PostgresDatabase& db) : db_(db) {}

  std::optional<TableInfo> Load(std::string_view name, bool temporary) override;
  // Names of every table of the session's schema, oldest first.
  std::vector<std::string> TableNames() override;
  // True when table NAME has the row key column.
  bool HasRowKey(std::string_view name);

 private:
  struct Found {
    std::string oid;
    std::string name;
    bool temporary = false;
  };
  std::optional<Found> Find(std::string_view name, bool temporary);
  // The statement SQL kept in SLOT (prepared on first use, reset for another), so that
  // each lookup costs the server one round trip, not a preparation each time.
  Statement& Kept(std::unique_ptr<Statement>& slot, const char* sql);

  PostgresDatabase& db_;
  std::unique_ptr<Statement> find_, columns_, indexes_;
};

}  // namespace quorvane::db
