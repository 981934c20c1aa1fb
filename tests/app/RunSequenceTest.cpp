// The run sequence of the window: the site tests read System afresh, the per-order
// guard, skipped orders and the bar, an error outside the guard, and one run at a time.
#include "db/DatabaseFactory.h"
#include <gtest/gtest.h>

#include <set>

#include <functional>
#include <string>
#include <vector>

#include "app/Summary.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {
using testing::Fixture;

// Records what the run shows; ON_SHOW lets a case act while the run processes messages.
class RecordingView final : public ui::ProgressView {
 public:
  void PassStarted(std::string_view pass) override { passes.emplace_back(pass); }
  void Show(int position, int max) override {
    if (passes.size() == 1) lastOrderShow = {position, max};
    if (onShow) onShow();
  }
  void ShowRun(const ui::RunProgress& progress) override {
    fractions.push_back(progress.Fraction());
    runPasses.push_back(progress.Pass());
  }
  void SetBusy(bool) override {}
  void Beep() override {}
  void Finish() override {}

  std::vector<std::string> passes;
  std::vector<double> fractions;   // every ShowRun, in order
  std::vector<std::string> runPasses;
  std::pair<int, int> lastOrderShow{-1, -1};
  std::function<void()> onShow;
};

struct RunSetup {
  explicit RunSetup(Fixture& db) {
    env.database = db::SqliteUri(db.Path());
    env.today = *db::ParseIsoDate("2024-03-14");
    env.view = &view;
    env.report = &report;
  }
  RunEnvironment env;
  RecordingView view;
  RunReport report;
};

TEST(RunSequence, SiteTestsReadSystemAfreshAtEveryCall) {
  Fixture db;
  RunSetup run(db);
  const SiteIdentifiers& ids = run.env.sites;
  TFrmQuorvane frm(run.env);
  frm.RuzuConnection.SetDatabasePath(db.Path());
  frm.RuzuConnection.Connect();
  frm.TblSys.Open();

  EXPECT_EQ(frm.InstallationId(), "");  // empty table: no profile
  EXPECT_FALSE(frm.IsFamilyA());

  db.Insert("System", {{"Serial", nullptr}, {"Company", "02"}});
  EXPECT_EQ(frm.InstallationId(), "");  // null serial
  EXPECT_EQ(frm.CompanyCode(), "02");

  db.Exec("UPDATE \"System\" SET \"Serial\" = '" + ids.Of(SiteProfile::SiteA1) + "  '");
  EXPECT_TRUE(frm.IsSite(SiteProfile::SiteA1));
  EXPECT_TRUE(frm.IsFamilyA());
  EXPECT_TRUE(frm.BeginsWithSiteA1());
  EXPECT_FALSE(frm.IsSite(SiteProfile::SiteA));

  db.Exec("UPDATE \"System\" SET \"Serial\" = '" + ids.Of(SiteProfile::SiteB) + "'");
  EXPECT_TRUE(frm.IsSite(SiteProfile::SiteB));
  EXPECT_FALSE(frm.IsFamilyA());
}

TEST(RunSequence, AnEmptyDatabaseRunsEveryPassAndCloses) {
  Fixture db;
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  frm.FormActivate();
  EXPECT_TRUE(frm.Closed());
  EXPECT_FALSE(frm.RuzuConnection.IsConnected());
  EXPECT_EQ(run.view.passes, (std::vector<std::string>{"orders", "customers", "raw materials"}));
  EXPECT_EQ(run.view.lastOrderShow.first, -1);  // no order, no message processing in the walk
  ASSERT_EQ(run.report.Passes().size(), 3u);
  EXPECT_EQ(run.report.Passes()[0].done, 0);
  EXPECT_FALSE(run.report.HasFailures());
}

TEST(RunSequence, TheGuardListsAFailedOrderAndTheWalkGoesOn) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE"}});
  db.Insert("Customer", {{"Code", 1}});
  // Order 1's feet cannot be shared out with no rolls across; order 2 is ordinary.
  db.Insert("Order", {{"Order", 1}, {"Code", 1}, {"Slitting", true}, {"Unit", "Feet"}, {"Across", 0},
                      {"Quantity", 100.0}, {"Totproduct", 55.0}});
  db.Insert("Order", {{"Order", 2}, {"Code", 1}, {"Slitting", true}, {"Unit", "Feet"}, {"Across", 2},
                      {"Quantity", 100.0}, {"Totproduct", 55.0}});
  db.Insert("OrderRolls", {{"Order", 1}, {"Type", "S"}, {"Roll", 1}, {"Feet", 50.0}});
  db.Insert("OrderRolls", {{"Order", 2}, {"Type", "S"}, {"Roll", 1}, {"Feet", 50.0}});
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  frm.FormActivate();

  EXPECT_TRUE(frm.Closed());
  ASSERT_EQ(run.report.Failures().size(), 1u);
  EXPECT_EQ(run.report.Failures()[0].pass, "orders");
  EXPECT_EQ(run.report.Failures()[0].record, "order 1");
  EXPECT_FALSE(run.report.Failures()[0].reason.empty());
  EXPECT_EQ(run.report.Passes()[0].done, 1);
  EXPECT_EQ(run.report.Passes()[0].failed, 1);
  // What the failed order got before the error (its reset) was saved by the move on.
  EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\" WHERE \"Order\" = 1").Number(), 0.0);
  EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\" WHERE \"Order\" = 2").Number(), 25.0);
  EXPECT_EQ(run.view.lastOrderShow, std::make_pair(2, 2));
}

// The whole run's progress, as the terminal and plain views receive it: from near 0 to
// exactly 1, never back, moving within each pass (also through the customer loop and
// the raw materials, where the run's own bar does not move), and no pass's share
// reached before that pass.
TEST(RunSequence, TheWholeRunsProgressNeverGoesBack) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE"}});
  db.Insert("SysOptions", {{"Plant", false}});
  for (int code = 1; code <= 4; ++code) db.Insert("Customer", {{"Code", code}});
  for (int order = 1; order <= 30; ++order)
    db.Insert("Order", {{"Order", order}, {"Code", 1 + order % 4}, {"Unit", "Imp"}, {"Quantity", 10.0}});
  for (const char* desc : {"FILM", "INK", "PAPER"}) db.Insert("Raw", {{"Desc", desc}, {"Lbs", 5.0}});
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  frm.FormActivate();
  ASSERT_TRUE(frm.Closed());

  const auto& f = run.view.fractions;
  ASSERT_GT(f.size(), 40u);
  EXPECT_LT(f.front(), 0.05);
  EXPECT_EQ(f.back(), 1.0);
  for (size_t i = 1; i < f.size(); ++i) ASSERT_GE(f[i], f[i - 1]) << "at show " << i;
  const auto shares = ui::RunProgress::kMeasuredShares;
  // Per pass: it moved, and it stayed within its share of the bar.
  const std::pair<const char*, std::pair<double, double>> passes[] = {
      {"orders", {0, shares[0]}},
      {"customers", {shares[0], shares[0] + shares[1]}},
      {"raw materials", {shares[0] + shares[1], 1.0}}};
  for (const auto& [pass, range] : passes) {
    SCOPED_TRACE(pass);
    std::vector<double> in;
    for (size_t i = 0; i < f.size(); ++i)
      if (run.view.runPasses[i] == pass) in.push_back(f[i]);
    ASSERT_GT(in.size(), 3u);
    EXPECT_GT(std::set<double>(in.begin(), in.end()).size(), 3u) << "the bar stood still";
    EXPECT_GE(in.front(), range.first - 1e-9);
    EXPECT_LE(in.back(), range.second + 1e-9);
  }
}

// The database undoes the group when order 3 is saved (a trigger of another program
// rolls the transaction back, as SQLite does itself on a full disk): the guard must not
// take that for one failed order and go on, or orders 1 and 2 would pass for stored.
TEST(RunSequence, WorkTheDatabaseUndidStopsTheRunAndIsNotCountedAsDone) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE"}});
  db.Insert("Customer", {{"Code", 1}});
  for (int order : {1, 2, 3, 4}) db.Insert("Order", {{"Order", order}, {"Code", 1}, {"Totproduct", 55.0}});
  db.Exec(R"(CREATE TRIGGER "undo" BEFORE UPDATE OF "Totproduct" ON "Order" WHEN NEW."Order" = 3
             BEGIN SELECT RAISE(ROLLBACK, 'rolled back'); END;)");
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  try {
    frm.FormActivate();
    FAIL() << "the run went on";
  } catch (const db::DatabaseError& e) {
    EXPECT_TRUE(e.Fatal()) << e.what();
  }
  EXPECT_EQ(frm.Position().record, "order 3");
  EXPECT_TRUE(run.report.Failures().empty());
  EXPECT_TRUE(frm.RuzuConnection.WorkUndone());
  EXPECT_EQ(frm.StoredUpTo(), nullptr);  // nothing was committed before
  frm.CountOnlyStoredWork();
  EXPECT_EQ(run.report.Passes()[0].done, 0);
  EXPECT_EQ(db.Scalar("SELECT count(*) FROM \"Order\" WHERE \"Totproduct\" = 55").Integer(), 4);
}

// A stop request (a signal, the window closed) ends the run before the next record;
// the orders done before it are stored, the others are left as they were.
TEST(RunSequence, AStopRequestEndsTheRunBeforeTheNextRecord) {
  for (StopCause cause : {StopCause::kInterrupted, StopCause::kClosedByUser}) {
    Fixture db;
    db.Insert("System", {{"Serial", "ORDINARY-SITE"}});
    db.Insert("Customer", {{"Code", 1}});
    for (int order : {1, 2, 3, 4}) db.Insert("Order", {{"Order", order}, {"Code", 1}, {"Totproduct", 55.0}});
    RunSetup run(db);
    StopRequest stop;
    run.env.stop = &stop;
    run.view.onShow = [&] {
      if (run.view.lastOrderShow.first == 2) stop.Request(cause);
    };
    TFrmQuorvane frm(run.env);
    try {
      frm.FormActivate();
      ADD_FAILURE() << "the run went on";
    } catch (const RunStopRequested& e) {
      EXPECT_EQ(e.Cause(), cause);
    }
    EXPECT_EQ(frm.Position().record, "order 3");
    EXPECT_EQ(run.report.Passes().size(), 1u);
    EXPECT_EQ(run.report.Passes()[0].done, 2);
    frm.RuzuConnection.Disconnect();  // what main does with the pending group: store it
    EXPECT_EQ(db.Scalar("SELECT group_concat(\"Totproduct\") FROM \"Order\" ORDER BY \"Order\"").Text(),
              "0.0,0.0,55.0,55.0");
  }
}

// An empty date (no date at all to the scripts, day 0 to a careless reader) is listed
// with where it is, and the order whose figure would be computed from it fails
// instead of storing that figure.
TEST(RunSequence, AValueNotOfItsKindIsListedAndTheRecordReadingItFails) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE"}, {"Stockstart", "2024-01-01"}});
  db.Insert("Customer", {{"Code", 1}});
  for (int order : {1, 2}) db.Insert("Order", {{"Order", order}, {"Code", 1}, {"Totproduct", 55.0}});
  db.Insert("OrdFinish", {{"Order", 1}, {"Date", ""}, {"Total", 500.0}});
  db.Insert("OrdFinish", {{"Order", 2}, {"Date", "2024-02-01"}, {"Total", 500.0}});
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  frm.FormActivate();
  ASSERT_EQ(run.report.invalidValues.count, 1);
  const db::InvalidValue& v = run.report.invalidValues.listed.at(0);
  EXPECT_EQ(v.table + " " + std::to_string(v.row.Number()) + " " + v.column + " " + v.value, "OrdFinish 1 Date ''");
  ASSERT_EQ(run.report.Failures().size(), 1u);
  EXPECT_EQ(run.report.Failures()[0].record, "order 1");
  EXPECT_EQ(CompletedExitCode(run.report), kExitSomeFailed);
  EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\" WHERE \"Order\" = 2").Number(), 500.0);
  EXPECT_NE(db.Scalar("SELECT \"Totproduct\" FROM \"Order\" WHERE \"Order\" = 1").Number(), 500.0);
}

TEST(RunSequence, SkippedOrdersDoNotMoveTheBar) {
  Fixture db;
  RunSetup run(db);
  db.Insert("System", {{"Serial", run.env.sites.Of(SiteProfile::SiteA1)}});
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Order", {{"Order", 1}, {"Code", 1}, {"Lipat", "CLOSE"}, {"Shipped", 10.0}, {"Quantity", 10.0}});
  db.Insert("Order", {{"Order", 2}, {"Code", 1}, {"Quantity", 10.0}});
  db.Insert("Order", {{"Order", 3}, {"Code", 1}, {"Lipat", "CLOSE"}, {"Shipped", 4.0}, {"Quantity", 10.0}});
  TFrmQuorvane frm(run.env);
  frm.FormActivate();
  EXPECT_EQ(run.report.Passes()[0].skipped, 2);
  EXPECT_EQ(run.report.Passes()[0].done, 1);
  EXPECT_EQ(run.view.lastOrderShow, std::make_pair(1, 3));
}

TEST(RunSequence, AnErrorOutsideTheGuardStopsTheRunWithTheConnectionOpen) {
  Fixture db;
  // Another program's rule that the customer pass's first statement breaks.
  db.Exec(R"(CREATE TRIGGER "refuse" BEFORE UPDATE ON "Customer"
             BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;)");
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Order", {{"Order", 1}, {"Code", 1}, {"Totproduct", 7.0}});
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  EXPECT_THROW(frm.FormActivate(), db::DatabaseError);
  EXPECT_FALSE(frm.Closed());
  EXPECT_TRUE(frm.RuzuConnection.IsConnected());
  EXPECT_EQ(frm.Position().pass, "customers");
  EXPECT_EQ(frm.Position().step, "reset statement");
  EXPECT_EQ(run.view.passes, (std::vector<std::string>{"orders", "customers"}));
  frm.RuzuConnection.Disconnect();
  EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\"").Number(), 0.0);  // the order pass's work stays
}

// A database without a table or column the run needs (a script's included) is refused
// before anything is written: every problem is named, and the file keeps its format.
TEST(RunSequence, AnIncompleteDatabaseIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* damage;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {R"(DROP TABLE "OrSched")", {"missing table OrSched"}},
      {R"(DROP TABLE "FilmCost"; DROP TABLE "Plant")", {"missing table FilmCost", "missing table Plant"}},
      {R"(ALTER TABLE "OrSched" DROP COLUMN "Shipped")", {"missing column OrSched.Shipped"}},
      {R"(DROP TABLE "Cash"; DROP TABLE "OrderTrans")", {"missing table Cash", "missing table OrderTrans"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Fixture db;
    db.Insert("System", {{"Serial", "ORDINARY-SITE"}});
    db.Insert("Customer", {{"Code", 1}});
    db.Insert("Order", {{"Order", 1}, {"Code", 1}, {"Totproduct", 7.0}});
    db.Exec(c.damage);
    const auto before = db.Rows("PRAGMA journal_mode");
    RunSetup run(db);
    TFrmQuorvane frm(run.env);
    try {
      frm.FormActivate();
      ADD_FAILURE() << "the run went on";
    } catch (const db::DatabaseError& e) {
      for (const std::string& problem : c.named) EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
    }
    EXPECT_FALSE(frm.RuzuConnection.IsConnected());
    EXPECT_TRUE(run.view.passes.empty());
    EXPECT_EQ(db.Rows("PRAGMA journal_mode"), before);  // not switched to write-ahead logging
    EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\"").Number(), 7.0);
  }
}

TEST(RunSequence, AnActivationDuringTheRunIsIgnored) {
  Fixture db;
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Order", {{"Order", 1}, {"Code", 1}});
  db.Insert("Order", {{"Order", 2}, {"Code", 1}});
  RunSetup run(db);
  TFrmQuorvane frm(run.env);
  int nested = 0;
  run.view.onShow = [&] {
    ++nested;
    frm.FormActivate();  // a click or activation while messages are processed
  };
  frm.FormActivate();
  EXPECT_GT(nested, 0);
  EXPECT_EQ(run.view.passes, (std::vector<std::string>{"orders", "customers", "raw materials"}));
  EXPECT_EQ(run.report.Passes()[0].done, 2);
  EXPECT_TRUE(frm.Closed());

  // Once the run is over, a new activation is a new run.
  run.view.onShow = nullptr;
  frm.FormActivate();
  EXPECT_EQ(run.view.passes.size(), 6u);
}

}  // namespace
}  // namespace quorvane
