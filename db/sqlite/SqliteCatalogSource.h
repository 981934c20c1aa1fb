// SqliteCatalogSource: the catalogue of an SQLite database, read from sqlite_master
// (sqlite_temp_master for the connection's temporary tables) and the table_info,
// index_list and index_info PRAGMAs; a text column's collation comes from the
// column's metadata, a partial index's condition from its CREATE text. See
// CatalogSource.h for the contract.
#pragma once

#include <string>
#include <string_view>

#include "db/CatalogSource.h"

namespace quorvane::db {

// The condition of a partial index from the statement that made it ("CREATE INDEX "A"
// ON "T" ("x") WHERE "x" = 1" gives "\"x\" = 1"); "" for an index of every row.
std::string IndexConditionOf(std::string_view createIndex);

class SqliteDatabase;

class SqliteCatalogSource final : public CatalogSource {
 public:
  explicit SqliteCatalogSource(SqliteDatabase& db) : db_(db) {}

  std::optional<TableInfo> Load(std::string_view name, bool temporary) override;
  std::vector<std::string> TableNames() override;

 private:
  SqliteDatabase& db_;
};

}  // namespace quorvane::db
