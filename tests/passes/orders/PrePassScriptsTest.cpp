// The two scripts run before the order walk, through the real window: the stock flags
// of the bill-of-lading lines, each order's net stock movement (Instock2), and the
// schedule's shipped and billed quantities and closed mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunReport.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/Date.h"
#include "tests/support/Fixture.h"
#include "tests/support/TestWindow.h"

namespace quorvane {
namespace {

using db::Value;
using testing::Fixture;

const Value kNull{};

void RunWindow(Fixture& db) { testing::TestWindow(db).Run(); }

void Line(Fixture& db, int order, double quantity, int bol, Value forStock, Value fromStock,
          Value outSourced = kNull, Value release = kNull) {
  db.Insert("Btran", {{"ORDER", order}, {"QUANTITY", quantity}, {"BOL", bol}, {"ForStock", forStock},
                      {"FromStock", fromStock}, {"OutSourced", outSourced}, {"ReleaseNo", release}});
}

// Every case runs on each backend.
class PrePassScripts : public testing::BackendTest {};
QUORVANE_ON_BOTH_BACKENDS(PrePassScripts);

TEST_P(PrePassScripts, StockFlagsAndNetStockMovement) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE-000"}});
  db.Insert("BlHead", {{"BOL", 1}, {"SHIPPED", "YES"}});
  db.Insert("BlHead", {{"BOL", 2}, {"SHIPPED", "yes"}});
  db.Insert("BlHead", {{"BOL", 3}, {"SHIPPED", "NO"}});
  struct Case {
    int order;
    Value instock;  // Order.Instock before the run
    Value expectedInstock2;
  };
  const std::vector<Case> cases = {
      {1, 5.0, 10.0 - 4.0},  // for stock adds, from stock takes away, lower-case yes ships
      {2, 5.0, 3.0},         // both flags: for stock
      {3, 5.0, 0.0},         // lines on shipped bills without flags
      {4, 5.0, kNull},       // only lines on an unshipped bill or without a header
      {5, kNull, 0.0},       // no lines, Instock null
      {6, 5.0, kNull},       // no lines
      {7, kNull, 0.0},       // Instock null wins over a sum
  };
  for (const auto& c : cases) db.Insert("Order", {{"Order", c.order}, {"Instock", c.instock}, {"Instock2", 77}});
  Line(db, 1, 10, 1, 1, 0);
  Line(db, 1, 4, 2, kNull, 1);
  Line(db, 1, 100, 3, 1, 0);  // unshipped bill
  Line(db, 2, 3, 1, 1, 1);
  Line(db, 3, 8, 1, kNull, kNull);
  Line(db, 3, 9, 2, 0, 0);
  Line(db, 4, 6, 3, 1, 0);
  Line(db, 4, 6, 9, 1, 0);  // no header
  Line(db, 7, 6, 1, 1, 0);

  RunWindow(db);

  for (const auto& c : cases) {
    const Value got =
        db.Scalar("SELECT Instock2 FROM \"Order\" WHERE \"Order\" = " + std::to_string(c.order));
    EXPECT_EQ(got.IsNull(), c.expectedInstock2.IsNull()) << "order " << c.order;
    EXPECT_DOUBLE_EQ(got.Number(), c.expectedInstock2.Number()) << "order " << c.order;
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM Btran WHERE ForStock IS NULL OR FromStock IS NULL").Number(), 0);
  // Flags already set are kept.
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM Btran WHERE ForStock = 1").Number(), 6);
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM Btran WHERE FromStock = 1").Number(), 2);
}

TEST_P(PrePassScripts, ScheduleShippedBilledAndClosed) {
  Fixture db;
  db.Insert("System", {{"Serial", "ORDINARY-SITE-000"}});
  db.Insert("BlHead", {{"BOL", 1}, {"SHIPPED", "Yes"}});
  db.Insert("BlHead", {{"BOL", 2}, {"SHIPPED", "NO"}});
  struct Case {
    int order, release;
    double qty;
    Value closedBefore;
    Value expectedShipped, expectedBilled;
    bool expectedClosed;
  };
  const std::vector<Case> cases = {
      {1, 1, 100, kNull, 91.0, 50.0, true},   // beyond 90 %
      {1, 2, 100, 0, 90.0, kNull, false},     // exactly 90 %: not closed
      {2, 1, 0, kNull, 5.0, kNull, false},    // no quantity: never closed
      {3, 1, 100, 1, kNull, kNull, true},     // nothing shipped: stays closed
      {4, 1, 10, kNull, kNull, 3.0, false},   // only excluded lines
      {5, 0, 10, kNull, kNull, kNull, false},  // release 0 here: ReleaseNo null, matches nothing
  };
  for (const auto& c : cases)  // release 0 stands for a null ReleaseNo
    db.Insert("OrSched", {{"Order", c.order}, {"ReleaseNo", c.release == 0 ? kNull : Value(c.release)},
                          {"Qty", c.qty}, {"Closed", c.closedBefore}, {"Shipped", 1234}, {"Billed", 1234}});
  Line(db, 1, 60, 1, kNull, kNull, kNull, 1);
  Line(db, 1, 31, 1, 0, 0, 0, 1);
  Line(db, 1, 90, 1, 0, 0, 0, 2);
  Line(db, 1, 7, 2, 0, 0, 0, 1);      // unshipped bill
  Line(db, 2, 5, 1, 0, 0, kNull, 1);
  Line(db, 4, 11, 1, 1, 0, 0, 1);     // for stock
  Line(db, 4, 12, 1, 0, 1, 0, 1);     // from stock
  Line(db, 4, 13, 1, 0, 0, 1, 1);     // outsourced
  Line(db, 5, 14, 1, 0, 0, 0, kNull);
  db.Insert("InTran", {{"Order", 1}, {"ReleaseNo", 1}, {"Quantity", 20}});
  db.Insert("InTran", {{"Order", 1}, {"ReleaseNo", 1}, {"Quantity", 30}});
  db.Insert("InTran", {{"Order", 4}, {"ReleaseNo", 1}, {"Quantity", 3}});
  db.Insert("InTran", {{"Order", 5}, {"Quantity", 3}});

  RunWindow(db);

  for (const auto& c : cases) {
    const std::string where = " FROM OrSched WHERE \"Order\" = " + std::to_string(c.order) +
                              (c.release == 0 ? " AND ReleaseNo IS NULL"
                                              : " AND ReleaseNo = " + std::to_string(c.release));
    const Value shipped = db.Scalar("SELECT Shipped" + where);
    const Value billed = db.Scalar("SELECT Billed" + where);
    const std::string name = "order " + std::to_string(c.order) + " release " + std::to_string(c.release);
    EXPECT_EQ(shipped.IsNull(), c.expectedShipped.IsNull()) << name;
    EXPECT_DOUBLE_EQ(shipped.Number(), c.expectedShipped.Number()) << name;
    EXPECT_EQ(billed.IsNull(), c.expectedBilled.IsNull()) << name;
    EXPECT_DOUBLE_EQ(billed.Number(), c.expectedBilled.Number()) << name;
    EXPECT_EQ(db.Scalar("SELECT Closed" + where).Number() == 1, c.expectedClosed) << name;
  }
}

}  // namespace
}  // namespace quorvane
