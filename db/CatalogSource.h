// CatalogSource: where a backend's catalogue comes from (its system tables), read on
// demand by Catalog, which caches what it returns.
//
// Load finds a table by name without regard to letter case and returns it with the
// name as stored, every column in table order and every index; temporary tables (of
// this connection) and permanent ones are asked for separately, as Catalog looks the
// temporary ones up first. Indexes come oldest first, so that a lookup by fields
// prefers the index the schema declared first. Throws DatabaseError on a failed read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/TableInfo.h"

namespace quorvane::db {

class CatalogSource {
 public:
  virtual ~CatalogSource() = default;

  // The table NAME among the temporary (TEMPORARY) or the permanent tables.
  virtual std::optional<TableInfo> Load(std::string_view name, bool temporary) = 0;
  // Names of every permanent table of the run's kind (no system table), in the order
  // they were created.
  virtual std::vector<std::string> TableNames() = 0;
};

}  // namespace quorvane::db
