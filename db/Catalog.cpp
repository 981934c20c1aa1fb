#include "db/Catalog.h"

#include <algorithm>
#include <cctype>

#include <sqlite3.h>

#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  // ASCII letters only, as std::toupper in the C locale the program runs in, without
  // its locale lookup: names are compared on every field lookup of the walks.
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

const ColumnInfo* TableInfo::FindColumn(std::string_view column) const {
  for (const auto& c : columns)
    if (NamesEqual(c.name, column)) return &c;
  return nullptr;
}

const IndexInfo* TableInfo::FindIndex(std::string_view index) const {
  for (const auto& i : indexes)
    if (NamesEqual(i.name, index)) return &i;
  return nullptr;
}

const IndexInfo* TableInfo::FindIndexByFields(const std::vector<std::string>& fields) const {
  for (const auto& i : indexes) {
    if (i.columns.size() < fields.size()) continue;
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k) match = NamesEqual(i.columns[k], fields[k]);
    if (match) return &i;
  }
  return nullptr;
}

Catalog::Catalog(SqliteDatabase& db) : db_(db) {}

void Catalog::Invalidate() { cache_.clear(); }

std::optional<TableInfo> Catalog::Load(std::string_view schema, std::string_view name) {
  // Find the stored spelling first: sqlite_schema matching is case-insensitive in
  // pragmas, but we want the name exactly as created.
  const std::string master = schema == "temp" ? "sqlite_temp_master" : "sqlite_master";
  SqliteStatement find(db_, "SELECT name FROM " + master +
                                " WHERE type = 'table' AND upper(name) = upper(?1) LIMIT 1");
  find.Bind(1, Value(std::string(name)));
  if (!find.Step()) return std::nullopt;

  TableInfo info;
  info.name = find.ColumnText(0);
  info.temporary = schema == "temp";

  const std::string qualified = std::string(schema) + ".";
  SqliteStatement cols(db_, "PRAGMA " + qualified + "table_info(" + QuoteName(info.name) + ")");
  while (cols.Step()) {
    ColumnInfo c;
    c.position = static_cast<int>(cols.ColumnInteger(0));
    c.name = cols.ColumnText(1);
    c.declaredType = cols.ColumnText(2);
    c.type = ParseDeclaredType(c.declaredType);
    const char* collation = nullptr;
    if (FollowsTextRule(c.type.kind) &&
        sqlite3_table_column_metadata(db_.Handle(), std::string(schema).c_str(), info.name.c_str(), c.name.c_str(),
                                      nullptr, &collation, nullptr, nullptr, nullptr) == SQLITE_OK)
      c.bytewiseText = !collation || !NamesEqual(collation, kTextCollation);
    info.columns.push_back(std::move(c));
  }

  SqliteStatement idx(db_, "PRAGMA " + qualified + "index_list(" + QuoteName(info.name) + ")");
  std::vector<IndexInfo> indexes;
  while (idx.Step()) {
    IndexInfo i;
    i.name = idx.ColumnText(1);
    i.unique = idx.ColumnInteger(2) != 0;
    indexes.push_back(std::move(i));
  }
  for (auto& i : indexes) {
    SqliteStatement ic(db_, "PRAGMA " + qualified + "index_info(" + QuoteName(i.name) + ")");
    std::vector<std::pair<int, std::string>> parts;
    while (ic.Step()) parts.emplace_back(static_cast<int>(ic.ColumnInteger(0)), ic.ColumnText(2));
    std::sort(parts.begin(), parts.end());
    for (auto& p : parts) i.columns.push_back(p.second);
  }
  for (const auto& i : indexes)
    for (std::size_t k = 0; k + 1 < i.columns.size(); ++k)
      for (auto& c : info.columns)
        if (NamesEqual(c.name, i.columns[k])) c.leadsIndexColumns = true;
  // Oldest index first, so a lookup by fields prefers the index the schema declared first.
  std::reverse(indexes.begin(), indexes.end());
  info.indexes = std::move(indexes);
  return info;
}

const TableInfo* Catalog::FindTable(std::string_view name) {
  const std::string key = FoldName(name);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second.get();
  std::optional<TableInfo> info = Load("temp", name);
  if (!info) info = Load("main", name);
  auto& slot = cache_[key];
  if (info) slot = std::make_unique<TableInfo>(std::move(*info));
  return slot.get();
}

std::vector<std::string> Catalog::TableNames() {
  std::vector<std::string> names;
  SqliteStatement st(db_, "SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  while (st.Step()) names.push_back(st.ColumnText(0));
  return names;
}

}  // namespace quorvane::db
