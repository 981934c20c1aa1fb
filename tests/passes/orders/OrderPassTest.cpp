// The order walk on small databases, running the real window: production from the
// rolls, billed and shipped sums, product and finished-stock figures, the closing
// marks, the stock band and the per-order guard.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/RunReport.h"
#include "app/SiteProfiles.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/DatabaseFactory.h"
#include "db/Date.h"
#include "passes/orders/RollQuery.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {

using db::Value;
using testing::Fixture;
using testing::Row;

const Value kNull{};
constexpr const char* kOrdinarySite = "ORDINARY-SITE-000";

// One database and the runs made on it.
class OrderDb {
 public:
  // The System row: the site's identifier, its company code and the stock start.
  explicit OrderDb(std::optional<SiteProfile> site = std::nullopt, std::string company = "01",
                   Value stockstart = kNull) {
    const SiteIdentifiers sites;
    db.Insert("System", {{"Serial", site ? sites.Of(*site) : std::string(kOrdinarySite)},
                         {"Company", company},
                         {"Stockstart", stockstart}});
  }

  void Order(Row row) { db.Insert("Order", row); }
  void Roll(int order, const char* type, Row more) {
    more.push_back({"Order", order});
    more.push_back({"Type", type});
    db.Insert("OrderRolls", more);
  }
  // A bill-of-lading line of ORDER on bill BOL, with its header marked SHIPPED (no
  // header when SHIPPED is null).
  void Shipment(int order, double quantity, int bol, Value shipped, Row more = {}) {
    more.push_back({"ORDER", order});
    more.push_back({"QUANTITY", quantity});
    more.push_back({"BOL", bol});
    db.Insert("Btran", more);
    if (!shipped.IsNull() && headers_.insert(bol).second) db.Insert("BlHead", {{"BOL", bol}, {"SHIPPED", shipped}});
  }

  void Run() {
    RunEnvironment env;
    env.database = db.Uri();
    env.today = *db::ParseIsoDate("2024-03-14");
    env.view = &view;
    env.report = &report;
    TFrmQuorvane frm(env);
    frm.BtnRunIntNewClick();
  }

  Value Get(int order, const std::string& column) {
    return db.Scalar("SELECT \"" + column + "\" FROM \"Order\" WHERE \"Order\" = " + std::to_string(order));
  }
  double Num(int order, const std::string& column) { return Get(order, column).Number(); }
  std::vector<std::string> FailedRecords() const {
    std::vector<std::string> out;
    for (const auto& f : report.Failures()) out.push_back(f.record);
    return out;
  }

  Fixture db;
  RunReport report;
  ui::NoneView view;

 private:
  std::set<int> headers_;
};

// Every case runs on each backend.
class OrderPass : public testing::BackendTest {};
QUORVANE_ON_BOTH_BACKENDS(OrderPass);

// --- process type -----------------------------------------------------------------

// One roll of every step's type, each with its own power of two of impressions, so
// that Totproduct names the step whose rolls were counted.
void RollOfEveryType(OrderDb& d, int order) {
  const std::vector<std::pair<const char*, int>> types = {
      {"P", 1}, {"G", 2}, {"L1", 4}, {"L2", 8}, {"L3", 16}, {"S", 32}, {"C", 64}, {"B", 128}};
  for (const auto& [type, imp] : types) d.Roll(order, type, {{"Roll", 1}, {"Imp", imp}});
}

TEST_P(OrderPass, ProcessTypeChoosesTheCountedRolls) {
  struct Case {
    const char* name;
    Row order;
    Row ext;  // OrderExt, none when empty
    Row lam;  // OrdLam, none when empty
    double expected;
  };
  const std::vector<Case> cases = {
      {"no process", {}, {}, {}, 0},
      {"printing", {{"Colors", 2}}, {}, {}, 1},
      {"printing bought out", {{"Colors", 2}, {"Printing", 1}}, {}, {}, 0},
      {"reprint counts nothing", {{"Colors", 2}}, {{"Reprint", 1}}, {}, 0},
      {"first lamination", {{"Colors", 2}}, {}, {{"Sub2", "PET"}}, 4},
      {"second lamination", {}, {}, {{"Sub2", "PET"}, {"Sub3", "PE"}}, 8},
      {"third lamination", {}, {}, {{"Sub4", "FOIL"}}, 16},
      {"slitting after laminations", {{"Slitting", 1}}, {}, {{"Sub2", "PET"}, {"Sub3", "PE"}}, 32},
      // Crimped orders count the crimping rolls, then the bag rolls, which win when they
      // carry impressions (as here).
      {"crimped in lower case", {{"Crimped", "yes"}, {"Slitting", 1}}, {}, {}, 128},
      {"crimped but converted", {{"Crimped", "YES"}, {"Converting", 1}}, {}, {}, 0},
      {"bag converting replaces crimping", {{"Crimped", "YES"}}, {{"Converting", 1}}, {}, 128},
      {"bag converting alone", {}, {{"Converting", 1}}, {}, 128},
      {"bag converting, order converted", {{"Converting", 1}, {"Slitting", 1}}, {{"Converting", 1}}, {}, 32},
  };
  for (const auto& c : cases) {
    OrderDb d;
    Row order = c.order;
    order.push_back({"Order", 7});
    order.push_back({"Totproduct", 999});
    d.Order(order);
    if (!c.ext.empty()) {
      Row ext = c.ext;
      ext.push_back({"Order", 7});
      d.db.Insert("OrderExt", ext);
    }
    if (!c.lam.empty()) {
      Row lam = c.lam;
      lam.push_back({"Order", 7});
      d.db.Insert("OrdLam", lam);
    }
    RollOfEveryType(d, 7);
    d.Run();
    EXPECT_EQ(d.Num(7, "Totproduct"), c.expected) << c.name;
    EXPECT_TRUE(d.report.Failures().empty()) << c.name;
  }
}

TEST_P(OrderPass, RollsOnHoldAndSpecialRollsAreNotCounted) {
  OrderDb d;
  d.Order({{"Order", 7}, {"Slitting", 1}});
  d.Roll(7, "S", {{"Roll", 1}, {"Imp", 1}, {"Hold", 0}});
  d.Roll(7, "S", {{"Roll", 2}, {"Imp", 2}, {"Hold", 1}});
  d.Roll(7, "S", {{"Roll", 3}, {"Imp", 4}});  // Hold null
  d.Roll(7, "S", {{"Roll", 0}, {"Imp", 8}});
  d.Roll(7, "S", {{"Roll", 11111}, {"Imp", 16}});
  d.Roll(7, "S", {{"Roll", 55555}, {"Imp", 32}});
  d.Roll(7, "S", {{"Roll", kRollFinished}, {"Imp", 64}});
  d.Roll(7, "S", {{"Roll", 22222}, {"Imp", 128}});  // counted here
  d.Roll(7, "S", {{"Imp", 256}});                   // Roll null: no number to exclude, no match
  d.Roll(8, "S", {{"Roll", 1}, {"Imp", 512}});      // another order
  d.Roll(7, "L1", {{"Roll", 1}, {"Imp", 1024}});    // another step
  d.Run();
  EXPECT_EQ(d.Num(7, "Totproduct"), 1 + 4 + 128);
}

TEST_P(OrderPass, UnitRule) {
  struct Case {
    const char* name;
    Row order;
    std::vector<Row> rolls;  // of type "S"
    double expected;
  };
  const std::vector<Case> cases = {
      {"feet per across, unrounded", {{"Unit", "Feet"}, {"Across", 3}},
       {{{"Feet", 600}, {"Imp", 5}}, {{"Feet", 400}}}, 1000.0 / 3.0},
      {"pounds half down", {{"Unit", "Lbs."}}, {{{"Lb", 600}}, {{"Lb", 634.5}, {"Imp", 5}}}, 1234},
      {"pounds half up", {{"Unit", "Lbs."}}, {{{"Lb", 600}}, {{"Lb", 635.5}, {"Imp", 5}}}, 1236},
      {"pounds without pounds take impressions", {{"Unit", "Lbs."}}, {{{"Feet", 70}, {"Imp", 5}}}, 5},
      {"lower-case feet takes impressions", {{"Unit", "feet"}, {"Across", 3}}, {{{"Feet", 900}, {"Imp", 5}}}, 5},
      {"rolls take the feet sum", {{"Unit", "Rolls"}}, {{{"Feet", 900}, {"Imp", 5}}, {{"Feet", 100}}}, 1000},
      {"other unit takes impressions", {{"Unit", "M"}}, {{{"Feet", 900}, {"Lb", 3}, {"Imp", 2.5}}}, 2},
      {"no rolls", {{"Unit", "Feet"}, {"Across", 2}}, {}, 0},
  };
  for (const auto& c : cases) {
    OrderDb d;
    Row order = c.order;
    order.push_back({"Order", 7});
    order.push_back({"Slitting", 1});
    d.Order(order);
    int roll = 1;
    for (Row r : c.rolls) {
      r.push_back({"Roll", roll++});
      d.Roll(7, "S", r);
    }
    d.Run();
    EXPECT_DOUBLE_EQ(d.Num(7, "Totproduct"), c.expected) << c.name;
  }
}

TEST_P(OrderPass, CrimpedAndConvertedOrdersQueryBothSteps) {
  struct Case {
    const char* name;
    bool bagConverting;      // OrderExt.Converting (type "B"), else crimped (type "C")
    std::vector<Row> rolls;  // with their Type
    double expected;
  };
  const std::vector<Case> cases = {
      {"C rolls without impressions", false,
       {{{"Type", "C"}, {"Feet", 500}, {"Lb", 70}}}, 0},
      {"C rolls only", false, {{{"Type", "C"}, {"Imp", 10}, {"Lb", 70}}}, 70},
      {"B rolls replace C rolls", false,
       {{{"Type", "C"}, {"Imp", 10}, {"Lb", 70}}, {{"Type", "B"}, {"Imp", 20}, {"Lb", 90}}}, 90},
      {"B rolls without impressions keep C", true,
       {{{"Type", "C"}, {"Imp", 10}, {"Lb", 70}}, {{"Type", "B"}, {"Lb", 90}}}, 70},
      {"B order with C rolls only", true, {{{"Type", "C"}, {"Imp", 10}, {"Lb", 70}}}, 70},
  };
  for (const auto& c : cases) {
    OrderDb d;
    d.Order({{"Order", 7}, {"Unit", "Lbs."}, {"Crimped", c.bagConverting ? "NO" : "Yes"}});
    if (c.bagConverting) d.db.Insert("OrderExt", {{"Order", 7}, {"Converting", 1}});
    int roll = 1;
    for (const Row& r : c.rolls) {
      Row more(r.begin() + 1, r.end());
      more.push_back({"Roll", roll++});
      d.Roll(7, r[0].second.Text().c_str(), more);
    }
    d.Run();
    EXPECT_EQ(d.Num(7, "Totproduct"), c.expected) << c.name;
  }
}

// --- product and finished stock ------------------------------------------------------

TEST_P(OrderPass, ProductTotalsAtTheProductSites) {
  struct Case {
    const char* name;
    std::optional<SiteProfile> site;
    std::vector<Value> productTotals;  // in row order
    double expected;
  };
  // The rolls give 1000/3 feet per across = 333.33...
  const double rolls = 1000.0 / 3.0;
  const std::vector<Case> cases = {
      {"first total 0 adds to the roll figure", SiteProfile::SiteA, {0.0, 10.5, 4.0}, 333 + 10 + 4},
      {"first total replaces the roll figure", SiteProfile::SiteC, {7.0, 10.5}, 7 + 10},
      {"first total rounds to 0", SiteProfile::SiteA3, {0.5, 11.5}, 333 + 0 + 12},
      {"null totals", SiteProfile::SiteA, {kNull, kNull}, 333},
      {"no product rows", SiteProfile::SiteA, {}, rolls},
      {"not a product site", SiteProfile::SiteA1, {7.0, 10.5}, rolls},
      {"ordinary site", std::nullopt, {7.0}, rolls},
  };
  for (const auto& c : cases) {
    OrderDb d(c.site);
    d.Order({{"Order", 7}, {"Unit", "Feet"}, {"Across", 3}, {"Slitting", 1}});
    d.Roll(7, "S", {{"Roll", 1}, {"Feet", 1000}});
    for (const Value& total : c.productTotals) d.db.Insert("Product", {{"Order", 7}, {"Total", total}});
    d.db.Insert("Product", {{"Order", 8}, {"Total", 100000}});
    d.Run();
    EXPECT_DOUBLE_EQ(d.Num(7, "Totproduct"), c.expected) << c.name;
  }
}

TEST_P(OrderPass, FinishedStockAfterTheSystemStockstart) {
  struct Case {
    const char* name;
    Value systemStart;
    std::vector<std::pair<Value, double>> finished;  // Date, Total
    double expected;
  };
  const std::vector<Case> cases = {
      {"on the start date is not later", "2024-01-10", {{"2024-01-10", 5}}, 0},
      {"the day after counts", "2024-01-10", {{"2024-01-11", 5}, {"2024-01-09", 7}}, 5},
      {"null row date never counts", "2024-01-10", {{kNull, 5}}, 0},
      {"null start: every dated row counts", kNull, {{"1990-01-01", 5}, {"2024-01-01", 2.5}}, 7.5},
      {"null start, null row date", kNull, {{kNull, 5}}, 0},
  };
  for (const auto& c : cases) {
    OrderDb d(std::nullopt, "01", c.systemStart);
    d.Order({{"Order", 7}});
    for (const auto& [date, total] : c.finished)
      d.db.Insert("OrdFinish", {{"Order", 7}, {"Date", date}, {"Total", total}});
    d.db.Insert("OrdFinish", {{"Order", 8}, {"Date", "2030-01-01"}, {"Total", 1000}});
    d.Run();
    EXPECT_DOUBLE_EQ(d.Num(7, "Totproduct"), c.expected) << c.name;
  }
}

// SiteA's commission rule compares the finished stock since the customer's Stockstart
// (strictly later) with the shipped sum. An order whose customer does not exist takes
// the Stockstart of the customer the previous order found.
TEST_P(OrderPass, CustomerStockstart) {
  struct Case {
    const char* name;
    int secondOrdersCode;
    const char* customer5Start;
    bool commPaid;  // true: the finished row is not after the Stockstart used
  };
  const std::vector<Case> cases = {
      {"unknown code keeps customer 5", 99, "2024-06-01", true},
      {"customer 1 has no start: everything is later", 1, "2024-06-01", false},
      {"finished on the customer's start date", 5, "2024-03-01", true},
      {"finished the day after the customer's start", 5, "2024-02-29", false},
  };
  for (const auto& c : cases) {
    OrderDb d(SiteProfile::SiteA, "01", "2024-01-01");
    d.db.Insert("Customer", {{"Code", 1}});
    d.db.Insert("Customer", {{"Code", 5}, {"Stockstart", c.customer5Start}});
    d.Order({{"Order", 1}, {"Code", 5}});
    d.Order({{"Order", 2}, {"Code", c.secondOrdersCode}, {"Quantity", 1000}, {"Shipped", 50}});
    d.db.Insert("OrdFinish", {{"Order", 2}, {"Date", "2024-03-01"}, {"Total", 50}});
    d.Run();
    EXPECT_EQ(d.Get(2, "CommPaid").Number() == 1, c.commPaid) << c.name;
  }
}

// --- billed and shipped --------------------------------------------------------------

TEST_P(OrderPass, BilledLines) {
  OrderDb d;
  d.Order({{"Order", 7}});
  const std::vector<Row> lines = {
      {{"Desc", "Artwork & Plates"}, {"Price", 5}, {"Quantity", 100}},
      {{"Desc", "artwork & plates"}, {"Price", 5}, {"Quantity", 10}},
      {{"Desc", "Bags"}, {"Price", 0}, {"Quantity", 1000}},
      {{"Desc", "Bags"}, {"Quantity", 2000}},
      {{"Desc", "Bags"}, {"Price", 0.0001}, {"Quantity", 3}},
      {{"Price", -2}, {"Quantity", 0.5}},
  };
  for (Row r : lines) {
    r.push_back({"Order", 7});
    d.db.Insert("InTran", r);
  }
  d.db.Insert("InTran", {{"Order", 8}, {"Price", 1}, {"Quantity", 40000}});
  d.Run();
  EXPECT_DOUBLE_EQ(d.Num(7, "Billed"), 13.5);
}

TEST_P(OrderPass, ShippedLinesPerSite) {
  struct Case {
    const char* name;
    std::optional<SiteProfile> site;
    const char* company;
    double expected;
  };
  // Lines: 1 on a bill shipped "yes", 2 on a bill not shipped, 4 without a header,
  // 8 from stock on a shipped bill; 16 for stock and 32 outsourced are never counted.
  const std::vector<Case> cases = {
      {"ordinary site: every line", std::nullopt, "01", 1 + 2 + 4 + 8},
      {"SiteB company 02: every line", SiteProfile::SiteB, "02", 1 + 2 + 4 + 8},
      {"SiteB other company: shipped bills", SiteProfile::SiteB, "01", 1 + 8},
      {"SiteC: shipped bills", SiteProfile::SiteC, "02", 1 + 8},
      {"SiteA2: shipped bills", SiteProfile::SiteA2, "01", 1 + 8},
      {"SiteA: every line", SiteProfile::SiteA, "01", 1 + 2 + 4 + 8},
  };
  for (const auto& c : cases) {
    OrderDb d(c.site, c.company);
    d.Order({{"Order", 7}, {"Quantity", 1000000}});
    d.Shipment(7, 1, 100, "yes");
    d.Shipment(7, 2, 101, "NO");
    d.Shipment(7, 4, 102, kNull);
    d.Shipment(7, 8, 100, "yes", {{"FromStock", 1}});
    d.Shipment(7, 16, 100, "yes", {{"ForStock", 1}});
    d.Shipment(7, 32, 100, "yes", {{"OutSourced", 1}});
    d.Shipment(8, 64, 100, "yes");
    d.Run();
    EXPECT_DOUBLE_EQ(d.Num(7, "Shipped"), c.expected) << c.name;
    EXPECT_DOUBLE_EQ(d.Num(7, "Instock"), -c.expected) << c.name;
  }
}

// --- closing and final figures ----------------------------------------------------------

TEST_P(OrderPass, ClosingMarksPerSite) {
  struct Case {
    const char* name;
    std::optional<SiteProfile> site;
    double quantity, storedShipped;
    bool commPaid;
    const char* lipat;
  };
  const std::vector<Case> cases = {
      {"beyond 90 %", std::nullopt, 100, 91, true, "CLOSE"},
      {"exactly 90 %", std::nullopt, 100, 90, false, "OPEN"},
      {"quantity 0", std::nullopt, 0, 1, true, "CLOSE"},
      {"SiteA closes without commission", SiteProfile::SiteA, 100, 91, false, "CLOSE"},
      {"SiteD never marks", SiteProfile::SiteD, 100, 500, false, "OPEN"},
      {"SiteB", SiteProfile::SiteB, 100, 91, true, "CLOSE"},
  };
  for (const auto& c : cases) {
    OrderDb d(c.site);
    d.Order({{"Order", 7}, {"Quantity", c.quantity}, {"Shipped", c.storedShipped}, {"Lipat", "OPEN"}});
    d.Run();
    EXPECT_EQ(d.Get(7, "CommPaid").Number() == 1, c.commPaid) << c.name;
    EXPECT_EQ(d.Get(7, "Lipat").Text(), c.lipat) << c.name;
    EXPECT_EQ(d.Num(7, "Shipped"), 0) << c.name;  // no lines: replaced by this run's sum
  }
}

TEST_P(OrderPass, ShipmentsCloseAnOrderOnTheNextRun) {
  OrderDb d;
  d.Order({{"Order", 7}, {"Quantity", 100}, {"Lipat", ""}});
  d.Shipment(7, 95, 100, "YES");
  d.Run();
  EXPECT_EQ(d.Num(7, "Shipped"), 95);
  EXPECT_EQ(d.Get(7, "Lipat").Text() == "CLOSE", false);
  d.Run();
  EXPECT_EQ(d.Get(7, "Lipat").Text(), "CLOSE");
  EXPECT_EQ(d.Num(7, "CommPaid"), 1);
}

TEST_P(OrderPass, FamilyAClosesOnProduction) {
  struct Case {
    const char* name;
    std::optional<SiteProfile> site;
    double imp;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"SiteA4 beyond 90 %", SiteProfile::SiteA4, 91, true},
      {"SiteA4 exactly 90 %", SiteProfile::SiteA4, 90, false},
      {"ordinary site", std::nullopt, 91, false},
  };
  for (const auto& c : cases) {
    OrderDb d(c.site);
    d.Order({{"Order", 7}, {"Quantity", 100}, {"Slitting", 1}});
    d.Roll(7, "S", {{"Roll", 1}, {"Imp", c.imp}});
    d.Run();
    EXPECT_EQ(d.Get(7, "Lipat").IsText() && d.Get(7, "Lipat").Text() == "CLOSE", c.closed) << c.name;
  }
}

TEST_P(OrderPass, InstockBand) {
  struct Case {
    double shipped;
    double expected;  // production is 10 impressions
  };
  const std::vector<Case> cases = {{8.6, 0}, {8.5, 1.5}, {11.4, 0}, {11.5, -1.5},
                                   {7.5, 2.5}, {9, 0}, {200, -190}};
  for (const auto& c : cases) {
    OrderDb d;
    d.Order({{"Order", 7}, {"Slitting", 1}, {"Quantity", 1000}});
    d.Roll(7, "S", {{"Roll", 1}, {"Imp", 10}});
    d.Shipment(7, c.shipped, 100, "YES");
    d.Run();
    EXPECT_DOUBLE_EQ(d.Num(7, "Instock"), c.expected) << "shipped " << c.shipped;
  }
}

// --- selection and the guard -----------------------------------------------------------

TEST_P(OrderPass, SiteA1LeavesClosedShippedOrders) {
  struct Case {
    const char* name;
    std::optional<SiteProfile> site;
    const char* lipat;
    double storedShipped;
    bool processed;
  };
  const std::vector<Case> cases = {
      {"closed and shipped", SiteProfile::SiteA1, "CLOSE", 3, false},
      {"closed, shipped 1.5 reads 2", SiteProfile::SiteA1, "CLOSE", 1.5, false},
      {"closed, shipped 0.5 reads 0", SiteProfile::SiteA1, "CLOSE", 0.5, true},
      {"open and shipped", SiteProfile::SiteA1, "", 3, true},
      {"closed and shipped, other site", SiteProfile::SiteA, "CLOSE", 3, true},
  };
  for (const auto& c : cases) {
    OrderDb d(c.site);
    d.Order({{"Order", 7}, {"Lipat", c.lipat}, {"Shipped", c.storedShipped}, {"Totproduct", 42}});
    d.Run();
    EXPECT_EQ(d.Num(7, "Totproduct") == 0, c.processed) << c.name;
    EXPECT_EQ(d.report.Pass("orders").skipped, c.processed ? 0 : 1) << c.name;
  }
}

TEST_P(OrderPass, FeetOrderWithoutAcrossFailsAloneAndKeepsTotproductZero) {
  OrderDb d;
  d.Order({{"Order", 1}, {"Unit", "Feet"}, {"Across", 0}, {"Slitting", 1}, {"Totproduct", 55},
           {"Shipped", 3}, {"Instock", 52}});
  d.Order({{"Order", 2}, {"Unit", "Feet"}, {"Across", 2}, {"Slitting", 1}});
  d.Roll(1, "S", {{"Roll", 1}, {"Feet", 100}});
  d.Roll(2, "S", {{"Roll", 1}, {"Feet", 100}});
  d.Shipment(1, 9, 100, "YES");
  d.Run();
  EXPECT_EQ(d.Num(1, "Totproduct"), 0);
  EXPECT_EQ(d.Num(1, "Shipped"), 3);  // the later steps did not run
  EXPECT_EQ(d.Num(1, "Instock"), 52);
  EXPECT_EQ(d.Num(2, "Totproduct"), 50);
  EXPECT_EQ(d.FailedRecords(), std::vector<std::string>{"order 1"});
}

// The reason tells an empty Across from a 0, since the operator fixes them differently.
TEST_P(OrderPass, FeetOrderReasonTellsEmptyAcrossFromZero) {
  OrderDb d;
  d.Order({{"Order", 1}, {"Unit", "Feet"}, {"Across", 0}, {"Slitting", 1}});
  d.Order({{"Order", 2}, {"Unit", "Feet"}, {"Slitting", 1}});
  d.Roll(1, "S", {{"Roll", 1}, {"Feet", 100}});
  d.Roll(2, "S", {{"Roll", 1}, {"Feet", 100}});
  d.Run();
  ASSERT_EQ(d.report.Failures().size(), 2u);
  EXPECT_EQ(d.report.Failures()[0].reason, "Feet order with Across 0");
  EXPECT_EQ(d.report.Failures()[1].reason, "Feet order with Across empty");
}

TEST_P(OrderPass, OrderWithoutNumberDoesNotTakeOrderZerosRolls) {
  OrderDb d;
  d.Order({{"Slitting", 1}, {"Totproduct", 55}});
  d.Roll(0, "S", {{"Roll", 1}, {"Imp", 40}});
  d.Run();
  EXPECT_EQ(d.db.Scalar("SELECT Totproduct FROM \"Order\"").Number(), 0);
  EXPECT_EQ(d.report.Failures().size(), 1u);
}


// On a server the rolls of the next orders are read together: the roll query costs
// no wait per order. Each order still waits for its own save; between 40 and 80
// orders (the run's fixed waits, the catalogue's and the pre-pass scripts', cancel
// out) each order adds well under the two waits a roll query each would make.
TEST_P(OrderPass, RollTotalsCostNoWaitPerOrder) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "SQLite makes no round trips";
  const auto walk = [](int orders) {
    OrderDb d;
    for (int order = 1; order <= orders; ++order) {
      d.Order({{"Order", order}, {"Slitting", 1}, {"Unit", "Rolls"}});
      d.Roll(order, "S", {{"Roll", 1}, {"Feet", order}});
    }
    d.Run();
    for (int order = 1; order <= orders; ++order) EXPECT_EQ(d.Num(order, "Totproduct"), order);
    return d.report.Pass("orders").roundTrips;
  };
  const std::int64_t perForty = walk(80) - walk(40);
  EXPECT_LT(perForty, 40 * 3 / 2);
}

// On a server an order's save goes with the next request that waits: forty more
// orders add a few waits (the reads of the next orders' details, the group's
// commit), well under one each.
TEST_P(OrderPass, SavesCostNoWaitPerOrder) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "SQLite makes no round trips";
  const auto walk = [](int orders) {
    OrderDb d;
    for (int order = 1; order <= orders; ++order) d.Order({{"Order", order}, {"Unit", "Rolls"}, {"Shipped", -1}});
    d.Run();
    for (int order = 1; order <= orders; ++order) EXPECT_EQ(d.Num(order, "Shipped"), 0) << order;
    return d.report.Pass("orders").roundTrips;
  };
  const std::int64_t perForty = walk(80) - walk(40);
  EXPECT_LT(perForty, 20);
}

// Eighty orders whose saves go ahead, one of them (the 37th, in the middle of a
// group) refused by the server after the walk has gone on: the group is done again,
// that order fails alone with the server's reason, and every other order is stored.
// A refusal that is a conflict with another session (twice, then the save goes
// through) gets the order done again and stored, like every other.
TEST_P(OrderPass, ASaveRefusedAfterTheWalkWentOnFailsOrRedoesItsOrderAlone) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "only a server answers a save later";
  struct Case {
    const char* name;
    const char* refusal;  // set up on the server
    bool fails;           // the order fails (else it is done again and stored)
  };
  const std::vector<Case> cases = {
      {"a check", "ALTER TABLE \"Order\" ADD CONSTRAINT qv_test_refuse CHECK (\"Order\" <> 37 OR \"Shipped\" <> 0)",
       true},
      {"a conflict",
       "CREATE SEQUENCE qv_test_calls; "
       "CREATE FUNCTION qv_test_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
       "IF NEW.\"Order\" = 37 AND NEW.\"Shipped\" = 0 THEN IF nextval('qv_test_calls') <= 2 THEN "
       "RAISE EXCEPTION 'could not serialize access' USING ERRCODE = 'serialization_failure'; END IF; END IF; "
       "RETURN NEW; END $$; "
       "CREATE TRIGGER qv_test_refuse BEFORE UPDATE ON \"Order\" FOR EACH ROW EXECUTE FUNCTION qv_test_refuse()",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderDb d;
    for (int order = 1; order <= 80; ++order) d.Order({{"Order", order}, {"Unit", "Rolls"}, {"Shipped", -1}});
    d.db.Db().Exec(c.refusal);
    d.Run();
    for (int order = 1; order <= 80; ++order) {
      if (order == 37 && c.fails) {
        EXPECT_EQ(d.Num(order, "Shipped"), -1);
      } else {
        EXPECT_EQ(d.Num(order, "Shipped"), 0) << order;
      }
    }
    EXPECT_EQ(d.FailedRecords(), c.fails ? std::vector<std::string>{"order 37"} : std::vector<std::string>{});
    if (c.fails) {
      ASSERT_EQ(d.report.Failures().size(), 1U);
      EXPECT_NE(d.report.Failures()[0].reason.find("qv_test_refuse"), std::string::npos)
          << d.report.Failures()[0].reason;
    }
    EXPECT_EQ(d.report.Pass("orders").done, c.fails ? 79 : 80);
  }
}

}  // namespace
}  // namespace quorvane
