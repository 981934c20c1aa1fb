// PostgresSchema: the conventions' tables and indexes made on PostgreSQL.
//
// Made from the reference catalogue (the compiled-in schema, read through Catalog),
// so that there is one schema for both backends: every column takes the type of its
// kind (PostgresTypes.h: money numeric(19,4), text character varying(n), logical
// boolean ...), every table the row key (RowKey.h) as a bigint identity that fills
// itself and is the primary key, and every index its columns. An index with a text
// column gets a companion (its name + kTextRuleIndexSuffix) on the same keys compared
// by the text rule, the form in which the run's SQL looks them up on PostgreSQL; the
// catalogue lists only indexes of plain columns, so companions never stand for a tag.
// A partial index (IndexInfo::condition) and its companion hold the same rows as on
// SQLite; a condition of a shape with no known server form throws std::logic_error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/TableInfo.h"

namespace quorvane::db {

inline constexpr std::string_view kTextRuleIndexSuffix = "_text_rule";

struct PostgresSchemaSql {
  std::vector<std::string> tables;   // CREATE TABLE, in the order given
  std::vector<std::string> indexes;  // CREATE INDEX
};

PostgresSchemaSql PostgresSchemaFor(const std::vector<TableInfo>& tables);

// The statement that gives TABLE (as stored) the row key.
std::string AddRowKeySql(const std::string& table);

}  // namespace quorvane::db
