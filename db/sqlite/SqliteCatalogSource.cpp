#include "db/sqlite/SqliteCatalogSource.h"

#include <algorithm>

#include <sqlite3.h>

#include "db/AsciiCase.h"
#include "db/Catalog.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

std::string IndexConditionOf(std::string_view createIndex) {
  // The column list is the first parenthesis outside a quoted name; names and texts
  // may hold parentheses of their own, so quoted spans are skipped.
  std::size_t k = 0;
  int depth = 0;
  for (; k < createIndex.size(); ++k) {
    const char c = createIndex[k];
    // A quoted span is skipped whole, with '[' closed by ']'; an unterminated quote gives no
    // condition.
    if (c == '"' || c == '\'' || c == '`' || c == '[') {
      const std::size_t end = createIndex.find(c == '[' ? ']' : c, k + 1);
      if (end == std::string_view::npos) return {};
      k = end;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      break;
    }
  }
  // No closed column list was found.
  if (k >= createIndex.size()) return {};
  std::string_view rest = createIndex.substr(k + 1);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && (blank(rest.back()) || rest.back() == ';')) rest.remove_suffix(1);
  // WHERE matches in any letter case and must be followed by a blank. For 'CREATE INDEX "A" ON "T"
  // ("x") WHERE "x" = 1', the result is '"x" = 1' once the keyword and blanks are removed.
  if (rest.size() < 6 || AsciiUpper(rest.substr(0, 5)) != "WHERE" || !blank(rest[5])) return {};
  rest.remove_prefix(6);
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  return std::string(rest);
}

std::optional<TableInfo> SqliteCatalogSource::Load(std::string_view name, bool temporary) {
  const std::string schema = temporary ? "temp" : "main";
  // Find the stored spelling first: sqlite_schema matching is case-insensitive in
  // pragmas, but we want the name exactly as created.
  const std::string master = temporary ? "sqlite_temp_master" : "sqlite_master";
  SqliteStatement find(db_, "SELECT name FROM " + master +
                                " WHERE type = 'table' AND upper(name) = upper(?1) LIMIT 1");
  find.Bind(1, Value(std::string(name)));
  if (!find.Step()) return std::nullopt;

  TableInfo info;
  info.name = find.ColumnText(0);
  info.temporary = temporary;

  const std::string qualified = schema + ".";
  SqliteStatement cols(db_, "PRAGMA " + qualified + "table_info(" + QuoteName(info.name) + ")");
  while (cols.Step()) {
    ColumnInfo c;
    c.position = static_cast<int>(cols.ColumnInteger(0));
    c.name = cols.ColumnText(1);
    c.declaredType = cols.ColumnText(2);
    c.type = ParseDeclaredType(c.declaredType);
    const char* collation = nullptr;
    if (FollowsTextRule(c.type.kind) &&
        sqlite3_table_column_metadata(db_.Handle(), schema.c_str(), info.name.c_str(), c.name.c_str(), nullptr,
                                      &collation, nullptr, nullptr, nullptr) == SQLITE_OK)
      c.bytewiseText = !collation || !NamesEqual(collation, kTextCollation);
    info.columns.push_back(std::move(c));
  }

  SqliteStatement idx(db_, "PRAGMA " + qualified + "index_list(" + QuoteName(info.name) + ")");
  std::vector<IndexInfo> indexes;
  while (idx.Step()) {
    IndexInfo i;
    i.name = idx.ColumnText(1);
    i.unique = idx.ColumnInteger(2) != 0;
    if (idx.ColumnInteger(4) != 0) {  // partial: its condition is only in its CREATE text
      SqliteStatement made(db_, "SELECT sql FROM " + master + " WHERE type = 'index' AND name = ?1");
      made.Bind(1, Value(i.name));
      if (made.Step()) i.condition = IndexConditionOf(made.ColumnText(0));
    }
    indexes.push_back(std::move(i));
  }
  for (auto& i : indexes) {
    SqliteStatement ic(db_, "PRAGMA " + qualified + "index_info(" + QuoteName(i.name) + ")");
    std::vector<std::pair<int, std::string>> parts;
    while (ic.Step()) parts.emplace_back(static_cast<int>(ic.ColumnInteger(0)), ic.ColumnText(2));
    std::sort(parts.begin(), parts.end());
    for (auto& p : parts) i.columns.push_back(p.second);
  }
  // index_list gives the newest index first.
  std::reverse(indexes.begin(), indexes.end());
  info.indexes = std::move(indexes);
  return info;
}

std::vector<std::string> SqliteCatalogSource::TableNames() {
  std::vector<std::string> names;
  // Only sqlite_master is read, so temporary tables are not listed; names come in the rowid order
  // of the schema table.
  SqliteStatement st(db_, "SELECT name FROM sqlite_master WHERE type = 'table' "
                          "AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  while (st.Step()) names.push_back(st.ColumnText(0));
  return names;
}

}  // namespace quorvane::db
