// The whole program on a PostgreSQL database that other programs use at the same
// time: their writes during the run stay, a row they hold locked longer than the lock
// wait fails one order, a table they hold ends the run; a run killed or cut off from
// the server mid-run, and the runs after it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/DatabaseFactory.h"
#include "db/postgres/PostgresDatabase.h"
#include "tests/e2e/Process.h"
#include "tests/e2e/SuiteSample.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
constexpr int kSampleOrders = 150;
constexpr const char* kToday = "2025-03-01";
// The run's lock wait, short so that a held row fails its order quickly.
constexpr const char* kShortLockWait = "%20-clock_timeout%3D300";

std::vector<std::string> RunArgs(const std::string& uri) {
  return {kQuorvane, "--database", uri, "--today-far", "--today", kToday, "--ui", "plain", "--verbose"};
}

// A generated database copied into a schema of its own on the test cluster.
class PgRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sample_.Make("qv-e2e-pgrun", kSampleOrders, "9"); }
  static void TearDownTestSuite() { sample_.Remove(); }
  void SetUp() override {
    QUORVANE_REQUIRE_PG();
    pg_ = std::make_unique<PgTestDatabase>();
    ASSERT_NO_FATAL_FAILURE(CopyToServer(sample_.File(), *pg_, sample_.Folder()));
    lastOrder_ = ScalarOf(pg_->Db(), "SELECT max(\"Order\") FROM \"Order\"").Integer();
  }

  static SuiteSample sample_;
  std::unique_ptr<PgTestDatabase> pg_;
  std::int64_t lastOrder_ = 0;
};

SuiteSample PgRun::sample_;

// Another program changes a column of an order the run does not write and adds a
// customer while the run goes: the run completes, its figures are written beside
// that change, and the new customer gets its figures too.
TEST_F(PgRun, AnotherProgramsWritesDuringTheRunStay) {
  const std::string order = std::to_string(lastOrder_);
  pg_->Db().Exec("UPDATE \"Order\" SET \"Shipped\" = -777 WHERE \"Order\" = " + order);
  db::PostgresDatabase other(pg_->Uri());
  const SignalledResult r = RunAndAct(RunArgs(pg_->Uri()), sample_.Folder(), "quorvane: orders pass", [&](pid_t) {
    other.Exec("UPDATE \"Order\" SET \"Desc\" = 'changed by another program' WHERE \"Order\" = " + order);
    other.Exec("INSERT INTO \"Customer\" (\"Code\", \"Name\", \"Balance\") VALUES (990001, 'New', -777)");
  });
  ASSERT_TRUE(r.signalled) << r.result.err;
  ASSERT_TRUE(r.result.code == 0 || r.result.code == 3) << r.result.out << r.result.err;
  EXPECT_EQ(ScalarOf(pg_->Db(), "SELECT \"Desc\" FROM \"Order\" WHERE \"Order\" = " + order),
            db::Value("changed by another program"));
  EXPECT_NE(ScalarOf(pg_->Db(), "SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = " + order), db::Value(-777.0));
  EXPECT_EQ(ScalarOf(pg_->Db(), "SELECT \"Name\" FROM \"Customer\" WHERE \"Code\" = 990001"), db::Value("New"));
  EXPECT_NE(ScalarOf(pg_->Db(), "SELECT \"Balance\"::float8 FROM \"Customer\" WHERE \"Code\" = 990001"),
            db::Value(-777.0));
}

// Another program holds an order's row through the whole run: that order fails under
// its guard with the lock wait as the reason, every other order is done, exit 3.
TEST_F(PgRun, ARowHeldLongerThanTheLockWaitFailsItsOrderAlone) {
  const std::string order = std::to_string(lastOrder_);
  // A figure the run must write, so that the order's post meets the lock.
  pg_->Db().Exec("UPDATE \"Order\" SET \"Shipped\" = -777 WHERE \"Order\" = " + order);
  db::PostgresDatabase other(pg_->Uri());
  other.Exec("BEGIN; SELECT * FROM \"Order\" WHERE \"Order\" = " + order + " FOR UPDATE");
  const ProcessResult r = RunProgram(RunArgs(pg_->Uri() + kShortLockWait), sample_.Folder());
  other.Exec("COMMIT");
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("order " + order), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("lock timeout"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("stopped on an error"), std::string::npos) << r.err;
  EXPECT_EQ(ScalarOf(pg_->Db(), "SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = " + order), db::Value(-777.0));
  EXPECT_EQ(ScalarOf(pg_->Db(), "SELECT count(*) FROM \"Order\" WHERE \"Shipped\" = -777"), db::Value(1));
}

// Another program holds the customer table against writers: the first customer the
// run writes waits in a statement no guard covers, so the run stops with exit 1 and
// the error report; the orders pass before it is stored.
TEST_F(PgRun, AnUnguardedStatementThatWaitsTooLongEndsTheRun) {
  pg_->Db().Exec("UPDATE \"Customer\" SET \"Balance\" = -777; UPDATE \"Order\" SET \"Shipped\" = -777");
  db::PostgresDatabase other(pg_->Uri());
  other.Exec("BEGIN; LOCK TABLE \"Customer\" IN EXCLUSIVE MODE");
  const ProcessResult r = RunProgram(RunArgs(pg_->Uri() + kShortLockWait), sample_.Folder());
  other.Exec("COMMIT");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("the run stopped on an error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("lock timeout"), std::string::npos) << r.err;
  // The groups committed before the stop stay (the last group, at most a second's
  // work, is undone and recomputed by the next run); no customer was written.
  EXPECT_LT(ScalarOf(pg_->Db(), "SELECT count(*) FROM \"Order\" WHERE \"Shipped\" = -777").Integer(),
            ScalarOf(pg_->Db(), "SELECT count(*) FROM \"Order\"").Integer() / 2);
  EXPECT_EQ(ScalarOf(pg_->Db(), "SELECT count(*) FROM \"Customer\" WHERE \"Balance\" <> -777"), db::Value(0));
}

// Every row of the tables the run writes, as text in row-identity order.
std::string Tables(db::Database& db) {
  std::string out;
  for (const char* table : {"Order", "Customer", "Raw", "OrSched", "PoTran", "PoHead", "RawPlant", "OrderExt",
                            "Btran"}) {
    auto st = db.Prepare(std::string("SELECT t::text FROM \"") + table + "\" t ORDER BY qv_row_id");
    out += std::string(table) + "\n";
    while (st->Step()) out += st->Column(0).Text() + "\n";
  }
  return out;
}

// A run after one that was cut off may start while the server has not yet ended the
// cut run's session, whose run lock then still stands (exit 4): it is started again.
ProcessResult RunAfterCut(const std::string& uri, const fs::path& dir) {
  ProcessResult r;
  for (int i = 0; i < 200; ++i) {
    r = RunProgram(RunArgs(uri), dir);
    if (r.code != 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return r;
}

// A run cut off mid-run by CUT (called with the run's process while the customers
// pass goes), then two more runs, give the tables that two whole runs give.
void CutRunConverges(PgTestDatabase& cut, const fs::path& dir, const std::string& cutUri,
                     const std::function<void(pid_t)>& act, int expectedCode) {
  PgTestDatabase whole;
  ASSERT_NO_FATAL_FAILURE(CopyToServer(dir / "sample.db", whole, dir));
  for (int i = 0; i < 2; ++i) ASSERT_LE(RunProgram(RunArgs(whole.Uri()), dir).code, 3);

  const SignalledResult first = RunAndAct(RunArgs(cutUri), dir, "quorvane: customers pass", act);
  ASSERT_TRUE(first.signalled) << first.result.err;
  EXPECT_EQ(first.result.code, expectedCode) << first.result.out << first.result.err;
  if (expectedCode == 1) {
    EXPECT_NE(first.result.err.find("the run stopped on an error"), std::string::npos);
  }
  for (int i = 0; i < 2; ++i) {
    const ProcessResult next = RunAfterCut(cut.Uri(), dir);
    ASSERT_LE(next.code, 3) << next.out << next.err;
  }
  EXPECT_TRUE(Tables(whole.Db()) == Tables(cut.Db()));
}

TEST_F(PgRun, AKilledRunThenTwoRunsGiveWhatTwoWholeRunsGive) {
  CutRunConverges(*pg_, sample_.Folder(), pg_->Uri(), [](pid_t run) { kill(run, SIGKILL); }, -1);
}

// The server ends the run's session (as when it restarts): exit 1 with the error
// report; the runs after it complete.
TEST_F(PgRun, TheServerGoingAwayEndsTheRunAndTheNextRunsComplete) {
  const std::string name = "qv_cut_" + pg_->Schema();
  const std::string uri = pg_->Uri() + "&application_name=" + name;
  CutRunConverges(*pg_, sample_.Folder(), uri,
                  [&](pid_t) {
                    ScalarOf(pg_->Db(), "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                        "WHERE application_name = '" + name + "'");
                  },
                  1);
}

}  // namespace
}  // namespace quorvane::testing
