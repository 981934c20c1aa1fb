// The whole run on a generated sample database: every customer's figures agree with
// the invoices and receipts behind them, counted here directly in SQLite.
#include "db/DatabaseFactory.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/RunReport.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/DatabaseFactory.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"
#include "tools/SampleData.h"

namespace quorvane {
namespace {

// Order count given to the sample generator; the checks at the end need the resulting data to hold
// at least one customer with open credit and one with debt over 90 days.
constexpr std::int64_t kSampleOrders = 400;
// Money tolerance of half a cent: EXPECT_NEAR passes when the two figures differ by at most 0.005,
// so 10.004 against 10.008 (0.004 apart) agrees.
constexpr double kCent = 0.005;

// Steps the statement to its end and copies every column of every row; a query with no rows gives
// an empty vector.
std::vector<std::vector<db::Value>> Rows(db::SqliteDatabase& database, const std::string& sql) {
  db::SqliteStatement st(database, sql);
  std::vector<std::vector<db::Value>> rows;
  while (st.Step()) {
    rows.emplace_back();
    for (int i = 0; i < st.ColumnCount(); ++i) rows.back().push_back(st.Column(i));
  }
  return rows;
}

// Each test gets its own freshly generated sample file in /tmp, removed again in TearDown.
class CustomerSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the suite on one machine apart; any stale file of
    // that name is removed first so the sample is built from nothing.
    path_ = std::string("/tmp/quorvane-customer-sample-") + std::to_string(::getpid()) + ".db";
    std::remove(path_.c_str());
    tools::SampleOptions options;
    options.orders = kSampleOrders;
    // The sample's base date becomes the run's today, so the invoices and receipts the generator
    // dated are aged against the same day the SQL checks use.
    today_ = tools::CreateSampleDatabase(path_, options, {}).baseDate;
  }
  void TearDown() override {
    // Removes the database together with the side files SQLite may leave beside it and a lock
    // file; removing a file that is not there simply fails and is ignored.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".lock"}) std::remove((path_ + suffix).c_str());
  }

  std::string path_;
  db::Date today_;
};

TEST_F(CustomerSampleTest, FiguresAgreeWithInvoicesAndReceipts) {
  {
    // Scoped so this read-write connection is closed before the application opens the same file.
    db::SqliteDatabase before(path_, db::SqliteDatabase::Mode::ReadWrite);
    // Snapshot of the profit columns by customer Code, kept in a table of its own for the
    // comparison after the run.
    before.Exec("CREATE TABLE keep AS SELECT Code, YtdProf, MtdProf FROM Customer");
  }
  RunEnvironment env;
  env.database = db::SqliteUri(path_);
  env.today = today_;
  ui::NoneView view;
  RunReport report;
  env.view = &view;
  env.report = &report;
  TFrmQuorvane frm(env);
  // Headless run: NoneView shows nothing and RunReport collects any per-record failures.
  frm.BtnRunIntNewClick();
  // The window closes itself only when the run reached its end, so the checks below look at a
  // finished pass.
  ASSERT_TRUE(frm.Closed());

  db::SqliteDatabase check(path_, db::SqliteDatabase::Mode::ReadOnly);
  // Today as a quoted ISO literal, spliced into the SQL below; julianday reads the same ISO form.
  const std::string t = "'" + today_.ToIso() + "'";
  // Per customer: the pass's figures beside the same figures counted from the rows.
  const auto rows = Rows(check,
      "SELECT c.Code, c.\"Current\" + c.Over30 + c.Over45 + c.Over60 + c.Over90 + c.Over120, "
      "       c.Balance + c.Opencr, "
      "       (SELECT IFNULL(SUM(i.Balance), 0) FROM InHead i WHERE i.Code = c.Code AND i.Date <= " + t + "), "
      "       c.Opencr, "
      "       (SELECT IFNULL(SUM(k.Amount), 0) FROM Cash k WHERE k.Code = c.Code AND k.\"Check\" = 'OPENCR' "
      "          AND k.Date <= " + t + "), "
      "       c.Over90 + c.Over120, "
      "       (SELECT IFNULL(SUM(i.Balance), 0) FROM InHead i WHERE i.Code = c.Code "
      "          AND julianday(" + t + ") - julianday(i.Date) > 90), "
      "       c.OpenOrders IS NULL OR c.StockOrders IS NULL "
      "FROM Customer c");
  // With no customers every per-row check would pass without testing anything.
  ASSERT_FALSE(rows.empty());
  int withOpenCredit = 0, aged = 0;
  // Columns pair up: 1 against 2 (bucket sum against Balance + Opencr), 2 against 3 (against
  // invoice balances up to today), 4 against 5 (stored against summed open credits), 6 against 7
  // (over-90 buckets against invoices older than 90 days); 8 is 1 when either order value is null.
  for (const auto& r : rows) {
    const std::string who = "customer " + std::to_string(r[0].Integer());
    EXPECT_NEAR(r[1].Number(), r[2].Number(), kCent) << who << ": buckets against Balance + Opencr";
    EXPECT_NEAR(r[2].Number(), r[3].Number(), kCent) << who << ": Balance + Opencr against invoices";
    EXPECT_NEAR(r[4].Number(), r[5].Number(), kCent) << who << ": Opencr against open credits";
    EXPECT_NEAR(r[6].Number(), r[7].Number(), kCent) << who << ": over 90 days";
    EXPECT_EQ(r[8].Integer(), 0) << who << ": order values stored";
    // Bools add as 0 or 1, counting customers whose open credit and over-90 figures are not zero.
    withOpenCredit += r[4].Number() != 0;
    aged += r[6].Number() != 0;
  }
  // The sample must exercise what is checked.
  EXPECT_GT(withOpenCredit, 0);
  // Without aged debt the over-90 comparison would only ever set zero beside zero.
  EXPECT_GT(aged, 0);
  // Columns the pass never writes.
  EXPECT_EQ(Rows(check, "SELECT COUNT(*) FROM Customer c JOIN keep k ON k.Code IS c.Code "
                         "WHERE k.YtdProf IS NOT c.YtdProf OR k.MtdProf IS NOT c.MtdProf")[0][0].Integer(), 0);
}

}  // namespace
}  // namespace quorvane
