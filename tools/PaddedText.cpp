#include "tools/PaddedText.h"

#include <fmt/format.h>

#include "db/Catalog.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"
#include "db/SchemaText.h"

namespace quorvane::tools {
namespace {

using db::QuoteName;

// Calls VISIT(expected, actual) for each table of the run's schema that DATABASE has:
// the compiled-in schema names the run's tables and columns, the database says what
// they are.
template <typename Visit>
void ForEachRunTable(db::SqliteDatabase& database, Visit visit) {
  db::SqliteDatabase reference(":memory:", db::SqliteDatabase::Mode::Create);
  reference.Exec(db::SchemaSql());
  db::Catalog want(reference);
  db::Catalog have(database);
  for (const auto& name : want.TableNames()) {
    const db::TableInfo* actual = have.FindTable(name);
    if (actual && !actual->temporary) visit(*want.FindTable(name), *actual);
  }
}

}  // namespace

std::int64_t PadTextToDeclaredWidths(db::SqliteDatabase& database) {
  db::Catalog catalog(database);
  std::int64_t padded = 0;
  for (const auto& name : catalog.TableNames()) {
    const db::TableInfo* table = catalog.FindTable(name);
    // One pass over the table: count the values to pad, then pad them in one UPDATE.
    std::string count, sets;
    for (const auto& c : table->columns) {
      if (c.type.kind != db::ColumnKind::Text || c.type.width <= 0) continue;
      const std::string col = QuoteName(c.name);
      const std::string shorter = fmt::format("typeof({}) = 'text' AND length({}) < {}", col, col, c.type.width);
      count += (count.empty() ? "" : " + ") + fmt::format("coalesce(sum({}), 0)", shorter);
      // printf('%*s', k, '') is k blanks; length() counts characters.
      sets += (sets.empty() ? "" : ", ") + fmt::format("{} = iif({}, {} || printf('%*s', {} - length({}), ''), {})",
                                                     col, shorter, col, c.type.width, col, col);
    }
    if (sets.empty()) continue;
    db::SqliteStatement st(database, "SELECT " + count + " FROM " + QuoteName(table->name));
    const std::int64_t n = st.Step() ? st.ColumnInteger(0) : 0;
    st.Reset();
    if (n == 0) continue;
    database.Exec("UPDATE " + QuoteName(table->name) + " SET " + sets);
    padded += n;
  }
  return padded;
}

std::vector<TrailingBlankCount> CountTrailingBlanks(db::SqliteDatabase& database) {
  std::vector<TrailingBlankCount> counts;
  ForEachRunTable(database, [&](const db::TableInfo& expected, const db::TableInfo& table) {
    // One pass over the table: a sum per text column of the run.
    std::string sums;
    for (const auto& c : table.columns)
      if (db::FollowsTextRule(c.type.kind) && expected.FindColumn(c.name))
        sums += (sums.empty() ? "" : ", ") + fmt::format("coalesce(sum({} GLOB '* '), 0)", QuoteName(c.name));
    if (sums.empty()) return;
    db::SqliteStatement st(database, "SELECT " + sums + " FROM " + QuoteName(table.name));
    if (!st.Step()) return;
    TrailingBlankCount count{table.name, 0, 0};
    for (int i = 0; i < st.ColumnCount(); ++i) {
      const std::int64_t n = st.ColumnInteger(i);
      count.values += n;
      count.columns += n > 0 ? 1 : 0;
    }
    if (count.values > 0) counts.push_back(count);
  });
  return counts;
}

std::vector<std::string> IndexesWithoutTextCollation(db::SqliteDatabase& database) {
  std::vector<std::string> found;
  ForEachRunTable(database, [&](const db::TableInfo&, const db::TableInfo& table) {
    for (const auto& index : table.indexes) {
      db::SqliteStatement st(database, "PRAGMA index_xinfo(" + QuoteName(index.name) + ")");
      while (st.Step()) {
        // seqno, cid, name, desc, coll, key
        if (st.ColumnInteger(5) == 0 || st.ColumnIsNull(2)) continue;
        const db::ColumnInfo* column = table.FindColumn(st.ColumnText(2));
        if (!column || !db::FollowsTextRule(column->type.kind)) continue;
        if (db::NamesEqual(st.ColumnText(4), db::kTextCollation)) continue;
        found.push_back(fmt::format("{} ({})", index.name, column->name));
      }
    }
  });
  return found;
}

}  // namespace quorvane::tools
