#include "db/SchemaText.h"

#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

SchemaParts SchemaStatements() {
  SqliteDatabase memory(":memory:", SqliteDatabase::Mode::Create);
  memory.Exec(SchemaSql());
  SchemaParts parts;
  SqliteStatement list(memory,
                           "SELECT type, sql FROM sqlite_master "
                           "WHERE sql IS NOT NULL AND type IN ('table', 'index') ORDER BY rowid");
  while (list.Step()) {
    auto& target = list.ColumnText(0) == "table" ? parts.tables : parts.indexes;
    target.push_back(list.ColumnText(1));
  }
  return parts;
}

}  // namespace quorvane::db
