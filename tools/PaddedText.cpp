#include "tools/PaddedText.h"

#include <fmt/format.h>

#include "db/Catalog.h"
#include "db/Database.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/SchemaText.h"

namespace quorvane::tools {
namespace {

using db::QuoteName;

// Calls VISIT(expected, actual) for each table of the run's schema that DATABASE has:
// the compiled-in schema names the run's tables and columns, the database says what
// they are.
template <typename Visit>
void ForEachRunTable(db::Database& database, Visit visit) {
  const std::unique_ptr<db::Database> reference = db::OpenScratchDatabase();
  reference->Exec(db::SchemaSql());
  db::Catalog want(*reference);
  db::Catalog have(database);
  for (const auto& name : want.TableNames()) {
    const db::TableInfo* actual = have.FindTable(name);
    if (actual && !actual->temporary) visit(*want.FindTable(name), *actual);
  }
}

// SQL: 1 when CONDITION holds, else 0, summed over the rows (0 for none).
std::string CountWhere(const std::string& condition) {
  return fmt::format("coalesce(sum(CASE WHEN {} THEN 1 ELSE 0 END), 0)", condition);
}

}  // namespace

std::int64_t PadTextToDeclaredWidths(db::Database& database) {
  db::Catalog catalog(database);
  std::int64_t padded = 0;
  for (const auto& name : catalog.TableNames()) {
    const db::TableInfo* table = catalog.FindTable(name);
    // One pass over the table: count the values to pad, then pad them in one UPDATE.
    std::string count, sets;
    for (const auto& c : table->columns) {
      if (c.type.kind != db::ColumnKind::Text || c.type.width <= 0) continue;
      const std::string col = QuoteName(c.name);
      // length() counts characters; the blanks come from a literal of the width.
      const std::string shorter = fmt::format("length({}) < {}", col, c.type.width);
      count += (count.empty() ? "" : " + ") + CountWhere(shorter);
      sets += (sets.empty() ? "" : ", ") +
              fmt::format("{} = CASE WHEN {} THEN {} || substr('{}', 1, {} - length({})) ELSE {} END", col, shorter,
                          col, std::string(static_cast<std::size_t>(c.type.width), ' '), c.type.width, col, col);
    }
    if (sets.empty()) continue;
    const auto st = database.Prepare("SELECT " + count + " FROM " + QuoteName(table->name));
    const std::int64_t n = st->Step() ? st->ColumnInteger(0) : 0;
    st->Reset();
    if (n == 0) continue;
    database.Exec("UPDATE " + QuoteName(table->name) + " SET " + sets);
    padded += n;
  }
  return padded;
}

std::vector<TrailingBlankCount> CountTrailingBlanks(db::Database& database) {
  std::vector<TrailingBlankCount> counts;
  ForEachRunTable(database, [&](const db::TableInfo& expected, const db::TableInfo& table) {
    // One pass over the table: a sum per text column of the run.
    std::string sums;
    for (const auto& c : table.columns)
      if (db::FollowsTextRule(c.type.kind) && expected.FindColumn(c.name))
        sums += (sums.empty() ? "" : ", ") + CountWhere(QuoteName(c.name) + " LIKE '% '");
    if (sums.empty()) return;
    const auto st = database.Prepare("SELECT " + sums + " FROM " + QuoteName(table.name));
    if (!st->Step()) return;
    TrailingBlankCount count{table.name, 0, 0};
    for (int i = 0; i < st->ColumnCount(); ++i) {
      const std::int64_t n = st->ColumnInteger(i);
      count.values += n;
      count.columns += n > 0 ? 1 : 0;
    }
    if (count.values > 0) counts.push_back(count);
  });
  return counts;
}

std::vector<std::string> IndexesWithoutTextCollation(db::Database& database) {
  std::vector<std::string> found;
  ForEachRunTable(database, [&](const db::TableInfo&, const db::TableInfo& table) {
    for (const auto& index : table.indexes) {
      for (const std::string& name : database.IndexColumnsOutsideTextRule(index.name)) {
        const db::ColumnInfo* column = table.FindColumn(name);
        if (column && db::FollowsTextRule(column->type.kind))
          found.push_back(fmt::format("{} ({})", index.name, column->name));
      }
    }
  });
  return found;
}

}  // namespace quorvane::tools
