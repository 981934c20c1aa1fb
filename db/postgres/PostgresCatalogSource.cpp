/*
 * Reads table structure from the PostgreSQL system catalogues. Find resolves a name to a table's
 * oid with a case-insensitive match, either in the session's temporary schema or in
 * current_schema(). Load then fetches that oid's columns and indexes. The three lookups Load uses
 * are kept prepared in slots and reset for reuse, while TableNames and HasRowKey prepare a fresh
 * statement on each call. An index's column list comes back as one text joined by a separator
 * byte, which Split breaks apart.
 */
#include "db/postgres/PostgresCatalogSource.h"

#include "db/Catalog.h"

#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresSchema.h"
#include "db/postgres/PostgresTypes.h"
#include "db/postgres/RowKey.h"

namespace quorvane::db {
namespace {

// Must match the E'\x1f' separator that array_to_string uses in Load's index query.
constexpr char kFieldSeparator = '\x1f';

// Empty text gives no parts at all rather than one empty name. "a\x1fb" gives {"a", "b"}.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kFieldSeparator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

}  // namespace

// The first call prepares SQL into the slot; later calls ignore SQL and reset the statement
// already there, so each slot must always be used with the same query.
Statement& PostgresCatalogSource::Kept(std::unique_ptr<Statement>& slot, const char* sql) {
  if (!slot)
    slot = db_.Prepare(sql);
  else
    slot->Reset();
  return *slot;
}

// upper() on the server narrows the rows to candidates, and NamesEqual checks each one again. The
// first candidate is kept unless a later one matches the spelling exactly.
std::optional<PostgresCatalogSource::Found> PostgresCatalogSource::Find(std::string_view name, bool temporary) {
  Statement& st = Kept(find_,
      "SELECT c.oid::text, c.relname FROM pg_class c "
      "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND upper(c.relname) = upper($1::text) AND "
      "c.relnamespace = CASE WHEN $2::boolean THEN pg_my_temp_schema() "
      "ELSE (SELECT n.oid FROM pg_namespace n WHERE n.nspname = current_schema()) END");
  st.Bind(1, Value(std::string(name)));
  // The flag is bound as 0 or 1 and cast to boolean in SQL; true searches pg_my_temp_schema()
  // instead of the current schema.
  st.Bind(2, Value(std::int64_t{temporary ? 1 : 0}));
  std::optional<Found> best;
  while (st.Step()) {
    const std::string relname = st.Column(1).Text();
    if (!NamesEqual(relname, name)) continue;
    // An exact spelling wins over another letter case.
    if (!best || relname == name) best = Found{st.Column(0).Text(), relname, temporary};
  }
  return best;
}

std::optional<TableInfo> PostgresCatalogSource::Load(std::string_view name, bool temporary) {
  const std::optional<Found> found = Find(name, temporary);
  if (!found) return std::nullopt;
  TableInfo info;
  info.name = found->name;
  info.temporary = found->temporary;
  // attnum > 0 leaves out the system columns, and dropped columns are left out too; ordering by
  // attnum keeps the table's column order.
  Statement& cols = Kept(columns_,
      "SELECT a.attname, t.typname, a.atttypmod FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
      "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
  cols.Bind(1, Value(found->oid));
  int position = 0;
  bool rowKey = false;
  while (cols.Step()) {
    ColumnInfo c;
    c.name = cols.Column(0).Text();
    // The row key column is skipped before it takes a position, so positions stay 0-based and
    // dense over the listed columns.
    if (c.name == kRowKeyColumn) {
      rowKey = true;
      continue;
    }
    // atttypmod is passed along with the type name so that PostgresColumnType can read modifiers
    // such as length or precision from it.
    c.type = PostgresColumnType(cols.Column(1).Text(), static_cast<int>(cols.ColumnInteger(2)));
    c.declaredType = DeclaredTypeName(c.type);
    c.position = position++;
    info.columns.push_back(std::move(c));
  }
  // Temporary tables are the engine's: it never names their rows.
  if (!rowKey && !temporary) info.addRowIdentity = AddRowKeySql(info.name);
  // unnest WITH ORDINALITY with ORDER BY k.n keeps the key's column order. indexprs IS NULL drops
  // indexes on expressions, and the indexes come back in oid order.
  Statement& idx = Kept(indexes_,
      "SELECT i.relname, x.indisunique, array_to_string(ARRAY(SELECT a.attname FROM unnest(x.indkey) "
      "WITH ORDINALITY AS k(attnum, n) JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
      "ORDER BY k.n), E'\\x1f') FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
      "WHERE x.indrelid = $1::oid AND x.indexprs IS NULL ORDER BY i.oid");
  idx.Bind(1, Value(found->oid));
  while (idx.Step()) {
    IndexInfo i;
    i.name = idx.Column(0).Text();
    i.unique = idx.ColumnInteger(1) == 1;
    i.columns = Split(idx.Column(2).Text());
    info.indexes.push_back(std::move(i));
  }
  return info;
}

// Only plain and partitioned tables ('r', 'p') are listed, whereas Find also resolves views,
// materialized views and foreign tables.
std::vector<std::string> PostgresCatalogSource::TableNames() {
  auto st = db_.Prepare(
      "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.oid");
  std::vector<std::string> names;
  while (st->Step()) names.push_back(st->Column(0).Text());
  return names;
}

// Only the session's schema is searched, never temporary tables. A count of exactly 1 means the
// column exists and is not dropped.
bool PostgresCatalogSource::HasRowKey(std::string_view name) {
  const std::optional<Found> found = Find(name, false);
  if (!found) return false;
  auto st = db_.Prepare(
      "SELECT count(*) FROM pg_attribute WHERE attrelid = $1::oid AND attname = $2 AND NOT attisdropped");
  st->Bind(1, Value(found->oid));
  st->Bind(2, Value(std::string(kRowKeyColumn)));
  return st->Step() && st->ColumnInteger(0) == 1;
}

}  // namespace quorvane::db
