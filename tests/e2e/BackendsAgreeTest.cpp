// The same generated database, run on SQLite and, copied with quorvane-db copy, on
// PostgreSQL, ends with the same value in every column of every table of the
// conventions (money to 4 decimals), at every site profile; the run's exit code and
// its per-pass counts are the same too.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/SiteSerials.h"
#include "tests/e2e/SuiteSample.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
constexpr int kSampleOrders = 200;
constexpr const char* kSeed = "5";
constexpr const char* kToday = "2025-03-01";

// The rows of every table of DB, each ordered by the row identity (the copy keeps the
// order of the rows), or by all its columns where the run made the table itself.
using Rows = std::vector<std::vector<db::Value>>;
struct Table {
  std::vector<db::ColumnInfo> columns;
  Rows rows;
};

std::map<std::string, Table> ReadAll(db::Database& database, const std::vector<std::string>& tables) {
  db::Catalog catalog(database);
  std::map<std::string, Table> out;
  for (const std::string& name : tables) {
    const db::TableInfo* info = catalog.FindTable(name);
    if (!info) continue;
    Table& t = out[name];
    t.columns = info->columns;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < info->columns.size(); ++i) sql += (i ? ", " : "") + db::QuoteName(info->columns[i].name);
    sql += " FROM " + db::QuoteName(info->name) + " ORDER BY ";
    if (info->addRowIdentity.empty()) {
      sql += database.GetDialect().rowIdentity;
    } else {
      for (std::size_t i = 0; i < info->columns.size(); ++i) sql += (i ? ", " : "") + std::to_string(i + 1);
    }
    auto st = database.Prepare(sql);
    while (st->Step()) {
      std::vector<db::Value> row;
      for (int c = 0; c < st->ColumnCount(); ++c) row.push_back(st->Column(c));
      t.rows.push_back(std::move(row));
    }
  }
  return out;
}

double AsNumber(const db::Value& v) {
  if (v.IsInteger()) return static_cast<double>(v.Integer());
  if (v.IsReal()) return v.Real();
  return std::nan("");
}

std::string Show(const db::Value& v) {
  if (v.IsNull()) return "null";
  if (v.IsInteger()) return std::to_string(v.Integer());
  if (v.IsReal()) return fmt::format("{}", v.Real());
  if (v.IsText()) return "'" + v.Text() + "'";
  return "<blob>";
}

// Equal values of a column of TYPE: numbers by value (money to 4 decimals, floats to
// 12 significant digits: the two engines may add in another order), the rest exactly.
bool Same(const db::Value& a, const db::Value& b, db::ColumnType type) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  switch (type.kind) {
    case db::ColumnKind::Integer:
    case db::ColumnKind::Logical: return AsNumber(a) == AsNumber(b);
    case db::ColumnKind::Money: return std::fabs(AsNumber(a) - AsNumber(b)) < 0.00005;
    case db::ColumnKind::Float: {
      const double x = AsNumber(a), y = AsNumber(b);
      return x == y || std::fabs(x - y) <= 1e-12 * std::max(std::fabs(x), std::fabs(y));
    }
    default: return a.IsText() && b.IsText() ? a.Text() == b.Text() : Show(a) == Show(b);
  }
}


// The first differences found, one a line; "" when the tables agree.
std::string Differences(const std::map<std::string, Table>& lite, const std::map<std::string, Table>& pg) {
  std::string out;
  int shown = 0;
  for (const auto& [name, t] : lite) {
    const auto it = pg.find(name);
    if (it == pg.end()) {
      out += name + ": missing on PostgreSQL\n";
      continue;
    }
    if (t.rows.size() != it->second.rows.size()) {
      out += name + ": " + std::to_string(t.rows.size()) + " rows on SQLite, " +
             std::to_string(it->second.rows.size()) + " on PostgreSQL\n";
      continue;
    }
    for (std::size_t r = 0; r < t.rows.size(); ++r)
      for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (!Same(t.rows[r][c], it->second.rows[r][c], t.columns[c].type) && ++shown <= 20)
          out += name + "." + t.columns[c].name + " row " + std::to_string(r + 1) + ": SQLite " + Show(t.rows[r][c]) +
                 ", PostgreSQL " + Show(it->second.rows[r][c]) + "\n";
  }
  if (shown > 20) out += std::to_string(shown - 20) + " more\n";
  return out;
}

class BackendsAgree : public ::testing::TestWithParam<Site> {
 protected:
  static void SetUpTestSuite() { sample_.Make("qv-e2e-backends", kSampleOrders, kSeed); }
  static void TearDownTestSuite() { sample_.Remove(); }
  static SuiteSample sample_;
};

SuiteSample BackendsAgree::sample_;

TEST_P(BackendsAgree, EveryColumnOfEveryTable) {
  QUORVANE_REQUIRE_PG();
  const Site& site = GetParam();
  ScratchDir dir("qv-e2e-backends-site");
  const fs::path file = dir / "site.db";
  fs::copy_file(sample_.File(), file);
  {
    auto lite = db::OpenDatabase(db::SqliteUri(file.string()), db::OpenMode::ReadWrite);
    lite->Exec(std::string("UPDATE \"System\" SET \"Serial\" = '") + site.serial + "'");
  }
  PgTestDatabase pg;
  ASSERT_NO_FATAL_FAILURE(CopyToServer(file, pg, dir.Path()));
  // The copy leaves its tables as the server's upkeep would: vacuumed and analysed.
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT count(*) FILTER (WHERE last_vacuum IS NOT NULL AND last_analyze IS NOT NULL) "
                              "= count(*) AND count(*) > 20 FROM pg_stat_user_tables WHERE schemaname = current_schema()"),
            db::Value(1));

  std::vector<ProcessResult> runs;
  for (const std::string& database : {file.string(), pg.Uri()})
    runs.push_back(RunProgram({kQuorvane, "--database", database, "--today-far", "--today", kToday, "--ui", "none"},
                              dir.Path()));
  ASSERT_TRUE(runs[0].code == 0 || runs[0].code == 3) << runs[0].out << runs[0].err;
  EXPECT_EQ(runs[1].code, runs[0].code) << runs[1].out << runs[1].err;
  EXPECT_EQ(PassCounts(runs[1].out), PassCounts(runs[0].out));

  // Every table of the file after the run: the conventions' and the one the run makes.
  auto lite = db::OpenDatabase(db::SqliteUri(file.string()), db::OpenMode::ReadOnly);
  const std::vector<std::string> tables = db::Catalog(*lite).TableNames();
  std::string error;
  auto server = db::OpenDatabase(*db::ParseDatabaseUri(pg.Uri(), "", &error), db::OpenMode::ReadOnly);
  const auto liteRows = ReadAll(*lite, tables);
  EXPECT_GT(liteRows.at("OrderRolls").rows.size(), 1000u);
  EXPECT_EQ(Differences(liteRows, ReadAll(*server, tables)), "");
}

INSTANTIATE_TEST_SUITE_P(Sites, BackendsAgree, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<Site>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::testing
