// A new run on the same window after a run that stopped on an error, as the desktop
// window offers it: the window keeps its connection and datasets from the failed run,
// and the new run starts from the beginning and completes once the cause is gone.
#include <gtest/gtest.h>

#include "tests/support/TestWindow.h"

namespace quorvane::testing {
namespace {

TEST(RunAgain, AfterAnErrorANewRunStartsFromTheBeginningAndCompletes) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY"}});
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Order", {{"Order", 5}, {"Code", 1}, {"Totproduct", 55}, {"Quantity", 10}});
  db.Insert("Raw", {{"Desc", "FILM"}, {"Inactive", 0}});
  // Another program's rule that the customer pass's first statement breaks.
  db.Exec(R"(CREATE TRIGGER "refuse" BEFORE UPDATE ON "Customer"
             BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;)");

  TestWindow w(db);
  EXPECT_ANY_THROW(w.frm.FormActivate());
  EXPECT_EQ(w.frm.Position().pass, "customers");
  EXPECT_TRUE(w.frm.RuzuConnection.IsConnected()) << "the failed run keeps its connection";
  EXPECT_FALSE(w.frm.Closed());

  // The person removes the cause and asks for a new run.
  db.Exec("DROP TRIGGER \"refuse\"");
  db.Exec("UPDATE \"Order\" SET \"Totproduct\" = 77");
  w.report = RunReport{};
  w.frm.FormActivate();
  EXPECT_TRUE(w.frm.Closed());
  EXPECT_FALSE(w.frm.RuzuConnection.IsConnected());
  EXPECT_EQ(w.report.Pass("orders").done, 1) << "the order walk ran again from the first order";
  EXPECT_EQ(db.Scalar("SELECT \"Totproduct\" FROM \"Order\"").Real(), 0.0);
  EXPECT_EQ(w.report.Passes().size(), 3u);
}

}  // namespace
}  // namespace quorvane::testing
