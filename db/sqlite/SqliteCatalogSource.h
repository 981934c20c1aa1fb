// SqliteCatalogSource: the catalogue of an SQLite database, read from sqlite_master
// (sqlite_temp_master for the connection's temporary tables) and the table_info,
// index_list and index_info PRAGMAs; a text column's collation comes from the
// column's metadata. See CatalogSource.h for the contract.
#pragma once

#include "db/CatalogSource.h"

namespace quorvane::db {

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
