// The customer pass run by the real window on small databases: aging buckets by site,
// YTD/MTD figures, open credits, payment days, last sale and payment, the NULL fixes,
// the balance identity, and the per-customer order values by site profile.
#include "db/DatabaseFactory.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/RunReport.h"
#include "app/SiteProfiles.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/Date.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {

using testing::Fixture;

const db::Date kToday = *db::ParseIsoDate("2024-03-14");

std::string DaysAgo(int days) { return (kToday - days).ToIso(); }

const char* const kBuckets[] = {"Current", "Over30", "Over45", "Over60", "Over90", "Over120"};

class CustomerPassTest : public testing::BackendTest {
 protected:
  // System.Serial for the run: PROFILE's identifier, plus SUFFIX.
  void SetSite(SiteProfile profile, const std::string& suffix = "") {
    db.Insert("System", {{"Serial", SiteIdentifiers().Of(profile) + suffix}});
  }

  // The customer pass on its own, as the run calls it after the order walk: the
  // connection is up and System and Customer are open. The order pass is left out so
  // that the order figures a case sets are the ones the pass values.
  TFrmQuorvane& RunCustomerPass() {
    RunCustomerPassCountingWaits();
    return *frm;
  }
  // The same; returns how often the pass waited for a database server.
  std::int64_t RunCustomerPassCountingWaits() {
    RunEnvironment env;
    env.database = db.Uri();
    env.today = kToday;
    env.view = &view;
    env.report = &report;
    frm = std::make_unique<TFrmQuorvane>(env);
    frm->RuzuConnection.SetDatabase(db.Uri());
    frm->RuzuConnection.Connect();
    frm->TblSys.Open();
    frm->TblCustomer.Open();
    const std::int64_t before = frm->RuzuConnection.Database().RoundTrips();
    frm->CustIntNew();
    const std::int64_t waits = frm->RuzuConnection.Database().RoundTrips() - before;
    frm->RuzuConnection.Disconnect();
    return waits;
  }

  db::Value Column(const char* column, int code) {
    return db.Scalar(std::string("SELECT \"") + column + "\" FROM Customer WHERE Code = " +
                     std::to_string(code));
  }
  double Number(const char* column, int code) { return Column(column, code).Number(); }

  void Invoice(int code, const std::string& date, double balance, double sub = 0, double total = 0,
               int invoice = 0) {
    db.Insert("InHead", {{"Code", code}, {"Date", date}, {"Balance", balance}, {"Sub", sub},
                         {"Total", total}, {"Paid", 0.0}, {"Invoice", invoice}});
  }

  Fixture db;
  ui::NoneView view;
  RunReport report;
  std::unique_ptr<TFrmQuorvane> frm;
};

QUORVANE_ON_BOTH_BACKENDS(CustomerPassTest);

// ---- aging -------------------------------------------------------------------

struct AgeCase {
  int age;               // today minus the invoice date, in days
  const char* oneBucket;  // where the balance lands with one 31-60 bucket
  const char* split;      // ... with the 45-day split
};

const AgeCase kAgeCases[] = {
    {0, "Current", "Current"},   {30, "Current", "Current"}, {31, "Over30", "Over30"},
    {45, "Over30", "Over30"},    {46, "Over30", "Over45"},   {60, "Over30", "Over45"},
    {61, "Over60", "Over60"},    {90, "Over60", "Over60"},   {91, "Over90", "Over90"},
    {120, "Over90", "Over90"},   {121, "Over120", "Over120"}, {400, "Over120", "Over120"},
};

TEST_P(CustomerPassTest, EachAgeLandsInItsBucket) {
  for (const bool split : {false, true}) {
    db.Exec("DELETE FROM System; DELETE FROM Customer; DELETE FROM InHead");
    if (split) SetSite(SiteProfile::SiteA);
    for (size_t i = 0; i < std::size(kAgeCases); ++i) {
      db.Insert("Customer", {{"Code", static_cast<int>(i + 1)}});
      Invoice(static_cast<int>(i + 1), DaysAgo(kAgeCases[i].age), 100.0 + static_cast<double>(i));
    }
    TFrmQuorvane& run = RunCustomerPass();
    EXPECT_EQ(run.bar.Max(), 20);
    EXPECT_EQ(run.bar.Position(), 19);

    for (size_t i = 0; i < std::size(kAgeCases); ++i) {
      const int code = static_cast<int>(i + 1);
      const std::string expected = split ? kAgeCases[i].split : kAgeCases[i].oneBucket;
      for (const char* bucket : kBuckets)
        EXPECT_DOUBLE_EQ(Number(bucket, code), bucket == expected ? 100.0 + static_cast<double>(i) : 0.0)
            << "age " << kAgeCases[i].age << ", " << bucket << (split ? ", split" : ", one bucket");
      EXPECT_DOUBLE_EQ(Number("Balance", code), 100.0 + static_cast<double>(i));
    }
  }
}

TEST_P(CustomerPassTest, SplitSitesAndOthers) {
  struct Case {
    SiteProfile profile;
    const char* suffix;
    bool split;
  };
  const Case cases[] = {
      {SiteProfile::SiteA, "", true},     {SiteProfile::SiteA4, "", true},
      {SiteProfile::SiteD, "", true},     {SiteProfile::SiteE, "", true},
      {SiteProfile::SiteA1, "", true},    {SiteProfile::SiteA1, "XY", true},
      {SiteProfile::SiteA2, "", false},   {SiteProfile::SiteB, "", false},
      {SiteProfile::SiteA, "Q", false},   {SiteProfile::SiteDx, "", false},
  };
  for (const Case& c : cases) {
    db.Exec("DELETE FROM System; DELETE FROM Customer; DELETE FROM InHead");
    SetSite(c.profile, c.suffix);
    db.Insert("Customer", {{"Code", 1}});
    Invoice(1, DaysAgo(50), 10.0);
    RunCustomerPass();
    const std::string where = std::string(ProfileName(c.profile)) + c.suffix;
    EXPECT_DOUBLE_EQ(Number("Over45", 1), c.split ? 10.0 : 0.0) << where;
    EXPECT_DOUBLE_EQ(Number("Over30", 1), c.split ? 0.0 : 10.0) << where;
  }
}

TEST_P(CustomerPassTest, FoldSitesAgeNoFurtherThanNinetyDays) {
  for (SiteProfile fold : {SiteProfile::SiteDx, SiteProfile::SiteEx}) {
    db.Exec("DELETE FROM System; DELETE FROM Customer; DELETE FROM InHead");
    SetSite(fold);
    db.Insert("Customer", {{"Code", 1}});
    db.Insert("Customer", {{"Code", 2}});
    Invoice(1, DaysAgo(120), 7.0);
    Invoice(1, DaysAgo(121), 5.0);
    Invoice(1, DaysAgo(95), 1.0);
    TFrmQuorvane& run = RunCustomerPass();
    EXPECT_EQ(run.bar.Position(), 20);
    EXPECT_DOUBLE_EQ(Number("Over90", 1), 13.0) << ProfileName(fold);
    EXPECT_DOUBLE_EQ(Number("Over120", 1), 0.0);
    // A customer without invoices ends at 0 here as everywhere.
    EXPECT_FALSE(Column("Over120", 2).IsNull());
    EXPECT_DOUBLE_EQ(Number("Over90", 2), 0.0);
  }
}

TEST_P(CustomerPassTest, YearAndMonthFigures) {
  db.Insert("Customer", {{"Code", 1}});
  Invoice(1, "2023-12-31", 1.0, 1000.0);   // last year: neither
  Invoice(1, "2024-01-01", 2.0, 200.0);    // year to date
  Invoice(1, "2024-03-01", 4.0, 40.0);     // year and month to date
  Invoice(1, "2024-03-14", 8.0, 8.0);      // today
  Invoice(1, "2024-03-31", 16.0, 1.5);     // later this month: month only
  Invoice(1, "2024-04-01", 32.0, 0.25);    // next month: nothing
  RunCustomerPass();
  EXPECT_EQ(Column("YtdInv", 1).Number(), 3);
  EXPECT_DOUBLE_EQ(Number("YtdDol", 1), 248.0);
  EXPECT_EQ(Column("MtdInv", 1).Number(), 3);
  EXPECT_DOUBLE_EQ(Number("MtdDol", 1), 49.5);
  // Invoices dated after today count in no bucket and not in the balance.
  EXPECT_DOUBLE_EQ(Number("Balance", 1), 15.0);
  EXPECT_DOUBLE_EQ(Number("Current", 1), 12.0);
  // 31 December and 1 January are 74 and 73 days back.
  EXPECT_DOUBLE_EQ(Number("Over60", 1), 3.0);
  EXPECT_DOUBLE_EQ(Number("Over30", 1), 0.0);
}

TEST_P(CustomerPassTest, CustomerWithoutInvoicesOrReceipts) {
  db.Insert("Customer", {{"Code", 9}, {"Balance", 55.0}, {"Current", 5.0}, {"Over30", 1.0},
                         {"Over45", 2.0}, {"Over60", 3.0}, {"Over90", 4.0}, {"Over120", 6.0},
                         {"Opencr", 7.0}, {"YtdInv", 4}, {"Avepaydays", 12.0},
                         {"Lsdate", "2020-01-01"}, {"Lpdate", "2020-01-01"}, {"Lsamount", 9.5}});
  RunCustomerPass();
  for (const char* zero : {"Balance", "Current", "Over30", "Over45", "Over60", "Over90", "Over120", "Opencr"}) {
    EXPECT_FALSE(Column(zero, 9).IsNull()) << zero;
    EXPECT_DOUBLE_EQ(Number(zero, 9), 0.0) << zero;
  }
  for (const char* null : {"YtdInv", "YtdDol", "MtdInv", "MtdDol", "Lsdate", "Lpdate", "Avepaydays"})
    EXPECT_TRUE(Column(null, 9).IsNull()) << null;
  // No invoice to take it from: the last sale amount stays as it was.
  EXPECT_DOUBLE_EQ(Number("Lsamount", 9), 9.5);
}

TEST_P(CustomerPassTest, FailingStatementStopsThePassAndKeepsWhatRan) {
  db.Insert("Customer", {{"Code", 1}, {"Opencr", 8.0}});
  Invoice(1, DaysAgo(100), 40.0);
  db.Db().Exec("DROP TABLE \"Cash\"");
  RunEnvironment env;
  env.today = kToday;
  env.view = &view;
  env.report = &report;
  TFrmQuorvane run(env);
  run.RuzuConnection.SetDatabase(db.Uri());
  run.RuzuConnection.Connect();
  run.TblSys.Open();
  run.TblCustomer.Open();
  EXPECT_THROW(run.CustIntNew(), db::DatabaseError);
  EXPECT_EQ(run.Position().step, "open credits");
  run.RuzuConnection.Disconnect();
  // The aging ran and stays stored; the open credits never ran.
  EXPECT_DOUBLE_EQ(Number("Balance", 1), 40.0);
  EXPECT_DOUBLE_EQ(Number("Over90", 1), 40.0);
  EXPECT_DOUBLE_EQ(Number("Opencr", 1), 0.0);
  EXPECT_DOUBLE_EQ(Number("Current", 1), 0.0);
}

// ---- open credits, payment days, last sale and payment ---------------------------

TEST_P(CustomerPassTest, OpenCreditsComeOffTheBalanceOnly) {
  db.Insert("Customer", {{"Code", 1}});
  Invoice(1, DaysAgo(10), 100.0);
  Invoice(1, DaysAgo(40), 50.0);
  db.Insert("Cash", {{"Code", 1}, {"Check", "OPENCR"}, {"Date", DaysAgo(3)}, {"Amount", 30.25}, {"Total", 30.25}});
  db.Insert("Cash", {{"Code", 1}, {"Check", "OPENCR"}, {"Date", DaysAgo(0)}, {"Amount", 4.0}, {"Total", 4.0}});
  // Dated after today: not an open credit yet, but the latest receipt.
  db.Insert("Cash", {{"Code", 1}, {"Check", "OPENCR"}, {"Date", DaysAgo(-2)}, {"Amount", 500.0}, {"Total", 77.0}});
  db.Insert("Cash", {{"Code", 1}, {"Check", "1234"}, {"Date", DaysAgo(5)}, {"Amount", 60.0}, {"Total", 60.0}});
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("Opencr", 1), 34.25);
  EXPECT_DOUBLE_EQ(Number("Balance", 1), 150.0 - 34.25);
  EXPECT_DOUBLE_EQ(Number("Current", 1), 100.0);
  EXPECT_DOUBLE_EQ(Number("Over30", 1), 50.0);
  EXPECT_EQ(Column("Lpdate", 1).Text(), DaysAgo(-2));
  EXPECT_DOUBLE_EQ(Number("Lpamount", 1), 77.0);
}

TEST_P(CustomerPassTest, AverageDaysToPay) {
  for (int code : {1, 2, 3}) db.Insert("Customer", {{"Code", code}});
  // 1: one receipt 30 days after its invoice, one open invoice without receipts, and a
  //    paid invoice older than a year that is left out: (30 + 1) / 2 rounds to 16.
  Invoice(1, DaysAgo(40), 0.0, 0, 0, 101);
  db.Insert("Cash", {{"Code", 1}, {"Invoice", 101}, {"Date", DaysAgo(9)}, {"Amount", 5.0}});
  Invoice(1, DaysAgo(20), 80.0, 0, 0, 102);
  db.Insert("Cash", {{"Code", 1}, {"Invoice", 102}, {"Date", DaysAgo(20)}, {"Amount", 5.0}});
  Invoice(1, DaysAgo(400), 0.0, 0, 0, 103);
  db.Insert("Cash", {{"Code", 1}, {"Invoice", 103}, {"Date", DaysAgo(300)}, {"Amount", 5.0}});
  // 2: invoices but no receipts: no days to average.
  Invoice(2, DaysAgo(40), 10.0, 0, 0, 201);
  // 3: an old paid invoice only: no qualifying invoice.
  Invoice(3, DaysAgo(366), 0.0, 0, 0, 301);
  db.Insert("Cash", {{"Code", 3}, {"Invoice", 301}, {"Date", DaysAgo(360)}, {"Amount", 5.0}});
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("Avepaydays", 1), 16.0);
  EXPECT_TRUE(Column("Avepaydays", 2).IsNull());
  EXPECT_TRUE(Column("Avepaydays", 3).IsNull());
}

TEST_P(CustomerPassTest, LastSaleAndLastPayment) {
  db.Insert("Customer", {{"Code", 1}, {"Lpamount", 3.0}});
  Invoice(1, DaysAgo(30), 0, 0, 11.0);
  Invoice(1, DaysAgo(-5), 0, 0, 22.0);  // dated after today, still the last sale
  Invoice(1, DaysAgo(60), 0, 0, 33.0);
  RunCustomerPass();
  EXPECT_EQ(Column("Lsdate", 1).Text(), DaysAgo(-5));
  EXPECT_DOUBLE_EQ(Number("Lsamount", 1), 22.0);
  EXPECT_TRUE(Column("Lpdate", 1).IsNull());
  EXPECT_DOUBLE_EQ(Number("Lpamount", 1), 3.0);
}

TEST_P(CustomerPassTest, BalanceIdentityHoldsForEveryCustomer) {
  for (SiteProfile site : {SiteProfile::SiteC, SiteProfile::SiteA, SiteProfile::SiteEx}) {
    db.Exec("DELETE FROM System; DELETE FROM Customer; DELETE FROM InHead; DELETE FROM Cash");
    SetSite(site);
    for (int code = 1; code <= 8; ++code) {
      db.Insert("Customer", {{"Code", code}});
      for (int k = 0; k < code; ++k) Invoice(code, DaysAgo(k * 23 - 5), 10.1 * k + 0.07 * code);
      if (code % 3 == 0)
        db.Insert("Cash", {{"Code", code}, {"Check", "OPENCR"}, {"Date", DaysAgo(code)}, {"Amount", 3.33 * code}});
    }
    RunCustomerPass();
    const auto rows = db.Rows(
        "SELECT Code, \"Current\" + Over30 + Over45 + Over60 + Over90 + Over120, Balance + Opencr, Opencr "
        "FROM Customer");
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& r : rows) EXPECT_NEAR(r[1].Number(), r[2].Number(), 1e-6) << "customer " << r[0].Number();
    EXPECT_GT(db.Scalar("SELECT SUM(Opencr) FROM Customer").Number(), 0.0);
  }
}

// ---- order values ---------------------------------------------------------------

// ROW with the columns of MORE set (replaced when ROW has them already).
testing::Row With(testing::Row row, const testing::Row& more) {
  for (const auto& [column, value] : more) {
    auto it = std::find_if(row.begin(), row.end(), [&](const auto& c) { return c.first == column; });
    if (it != row.end())
      it->second = value;
    else
      row.emplace_back(column, value);
  }
  return row;
}

// An open order of customer CODE with the columns the value scripts filter on; a case
// sets the rest.
testing::Row OrderRow(int order, int code, const testing::Row& more) {
  return With({{"Order", order}, {"Code", code}, {"TypeofOrder", "REGULAR"}, {"Lipat", ""},
               {"CommPaid", false}, {"Unit", "Feet"}},
              more);
}

TEST_P(CustomerPassTest, StoredOpenOrderScriptAtOrdinarySites) {
  for (int code : {1, 2}) db.Insert("Customer", {{"Code", code}, {"OpenOrders", 99.0}});
  // price 0.5 each: 400 to produce + 100 in stock - 100 billed not shipped = 200.
  db.Insert("Order", OrderRow(1, 1, {{"Quantity", 1000.0}, {"TotalPrice", 500.0}, {"Totproduct", 600.0},
                                     {"Instock", 100.0}, {"Billed", 300.0}, {"Shipped", 200.0}}));
  // Quantity exactly 1 counts here: 10.
  db.Insert("Order", OrderRow(2, 1, {{"Quantity", 1.0}, {"TotalPrice", 10.0}, {"Totproduct", 0.0},
                                     {"Instock", 0.0}, {"Billed", 0.0}, {"Shipped", 0.0}}));
  // Overproduced, negative stock, shipped beyond billing: every term floors at 0.
  db.Insert("Order", OrderRow(3, 1, {{"Quantity", 10.0}, {"TotalPrice", 20.0}, {"Totproduct", 15.0},
                                     {"Instock", -3.0}, {"Billed", 1.0}, {"Shipped", 4.0}}));
  // Commission paid: left out.
  db.Insert("Order", OrderRow(4, 1, {{"Quantity", 10.0}, {"TotalPrice", 20.0}, {"Totproduct", 0.0},
                                     {"Instock", 0.0}, {"Billed", 0.0}, {"Shipped", 0.0}, {"CommPaid", true}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 1), 210.0);
  EXPECT_FALSE(Column("OpenOrders", 2).IsNull());
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 2), 0.0);
}

// On a server the walk's next customers and the installation identifier are read once
// per group of customers, and so are both figures of the group's customers (one
// statement each), which are saved in one write that goes with the next request that
// waits: from 40 to 120 customers (the pass's fixed statements cancel out) the loop
// waits a few times per group, well under one wait a customer, where its own two reads
// and a save would make three. The figures are the per-customer scripts', a customer without orders
// included.
TEST_P(CustomerPassTest, TheLoopWaitsForTheFiguresAndSavesOnly) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "SQLite makes no round trips";
  const auto loop = [this](int customers) {
    db.Exec("DELETE FROM System; DELETE FROM Customer; DELETE FROM \"Order\"");
    SetSite(SiteProfile::SiteA);
    for (int code = 1; code <= customers; ++code) {
      db.Insert("Customer", {{"Code", code}, {"OpenOrders", 99.0}, {"StockOrders", 99.0}});
      if (code % 7 == 0) continue;
      // 0.20 * code each: 10 to produce, code % 5 in stock.
      db.Insert("Order", OrderRow(code, code, {{"Quantity", 10.0}, {"TotalPrice", 2.0 * code}, {"Totproduct", 0.0},
                                               {"Instock", static_cast<double>(code % 5)}, {"Billed", 0.0},
                                               {"Shipped", 0.0}}));
    }
    const std::int64_t trips = RunCustomerPassCountingWaits();
    for (int code = 1; code <= customers; ++code) {
      const double each = code % 7 == 0 ? 0.0 : 0.2 * code;
      EXPECT_NEAR(Number("OpenOrders", code), each * (10 + code % 5), 1e-9) << "customer " << code;
      EXPECT_NEAR(Number("StockOrders", code), each * (code % 5), 1e-9) << "customer " << code;
    }
    EXPECT_FALSE(report.HasFailures());
    return trips;
  };
  const std::int64_t perEighty = loop(120) - loop(40);
  EXPECT_LT(perEighty, 80 / 2) << perEighty << " waits for 80 customers";
}

// On a server a customer's save goes ahead. One the server refuses after the loop has
// gone on stops the pass with the server's reason at that customer, as a save that
// waited does: the customers before it keep their new figures, the rest their old.
TEST_P(CustomerPassTest, ASaveRefusedAfterTheLoopWentOnStopsThePassAtItsCustomer) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "only a server answers a save later";
  SetSite(SiteProfile::SiteA);
  constexpr int kCustomers = 30, kRefused = 17;
  for (int code = 1; code <= kCustomers; ++code) {
    db.Insert("Customer", {{"Code", code}, {"OpenOrders", 99.0}, {"StockOrders", 99.0}});
    db.Insert("Order", OrderRow(code, code, {{"Quantity", 10.0}, {"TotalPrice", 2.0 * code}, {"Totproduct", 0.0},
                                             {"Instock", 0.0}, {"Billed", 0.0}, {"Shipped", 0.0}}));
  }
  db.Db().Exec("ALTER TABLE \"Customer\" ADD CONSTRAINT qv_test_refuse CHECK (\"Code\" <> " +
               std::to_string(kRefused) + " OR \"OpenOrders\" = 99)");
  std::string error;
  try {
    RunCustomerPass();
  } catch (const db::DatabaseError& e) {
    error = e.what();
    EXPECT_FALSE(e.SentAheadLost());
  }
  EXPECT_NE(error.find("qv_test_refuse"), std::string::npos) << error;
  // The refused edit is still open: closing would post it again.
  frm->TblCustomer.Cancel();
  frm->RuzuConnection.Disconnect();
  for (int code = 1; code <= kCustomers; ++code)
    EXPECT_NEAR(Number("OpenOrders", code), code < kRefused ? 0.2 * code * 10 : 99.0, 1e-9) << "customer " << code;
}

// One customer's stock value divides by zero among many: the grouped read fails as a
// whole, and only that customer fails, with the reason it has alone, keeping its
// previous figure; every other customer gets its figures.
TEST_P(CustomerPassTest, AFailingFigureAmongManyFailsAlone) {
  SetSite(SiteProfile::SiteA);
  constexpr int kCustomers = 30, kFailing = 17;
  for (int code = 1; code <= kCustomers; ++code) {
    db.Insert("Customer", {{"Code", code}, {"OpenOrders", 99.0}, {"StockOrders", 12.5}});
    db.Insert("Order", OrderRow(code, code, {{"Quantity", 10.0}, {"TotalPrice", 1.0 * code}, {"Totproduct", 0.0},
                                             {"Instock", 5.0}, {"Billed", 0.0}, {"Shipped", 0.0}}));
  }
  // Rolls with neither BagRoll nor AmtPerCart: the unit price divides by zero.
  db.Insert("Order", OrderRow(100, kFailing, {{"Unit", "Rolls"}, {"BagRoll", 0.0}, {"AmtPerCart", 0.0},
                                              {"Quantity", 10.0}, {"TotalPrice", 100.0}, {"Instock", 5.0},
                                              {"CommPaid", true}}));
  RunCustomerPass();
  for (int code = 1; code <= kCustomers; ++code) {
    // 0.10 * code each: 10 to produce and 5 in stock.
    EXPECT_DOUBLE_EQ(Number("OpenOrders", code), 1.5 * code) << "customer " << code;
    EXPECT_DOUBLE_EQ(Number("StockOrders", code), code == kFailing ? 12.5 : 0.5 * code) << "customer " << code;
  }
  ASSERT_EQ(report.Failures().size(), 1u);
  EXPECT_EQ(report.Failures()[0].record, "customer 17 (StockOrders)");
  EXPECT_EQ(report.Failures()[0].reason, "order 100: Rolls order with BagRoll 0 and AmtPerCart 0");
}

TEST_P(CustomerPassTest, StockValueAtEverySite) {
  db.Insert("Customer", {{"Code", 1}, {"StockOrders", 99.0}});
  db.Insert("Customer", {{"Code", 2}, {"StockOrders", 99.0}});
  // Rolls of 50 bags: 2.00 a bag, 30 in stock.
  db.Insert("Order", OrderRow(1, 1, {{"Unit", "Rolls"}, {"BagRoll", 50.0}, {"Quantity", 10.0},
                                     {"TotalPrice", 1000.0}, {"Instock", 30.0}}));
  // Cases without BagRoll count AmtPerCart: 2.00 each, 10 in stock.
  db.Insert("Order", OrderRow(2, 1, {{"Unit", "Cases"}, {"BagRoll", 0.0}, {"AmtPerCart", 20.0},
                                     {"Quantity", 5.0}, {"TotalPrice", 200.0}, {"Instock", 10.0}}));
  // Any other unit counts itself: 0.50 each, 40 in stock.
  db.Insert("Order", OrderRow(3, 1, {{"Quantity", 100.0}, {"TotalPrice", 50.0}, {"Instock", 40.0}}));
  // Left out: hidden, quantity 1, cancelled, nothing in stock.
  db.Insert("Order", OrderRow(4, 1, {{"Quantity", 100.0}, {"TotalPrice", 50.0}, {"Instock", 40.0}, {"HideOrder", true}}));
  db.Insert("Order", OrderRow(5, 1, {{"Quantity", 1.0}, {"TotalPrice", 50.0}, {"Instock", 1.0}}));
  db.Insert("Order", OrderRow(6, 1, {{"Quantity", 100.0}, {"TotalPrice", 50.0}, {"Instock", 40.0}, {"TypeofOrder", "CANCELED"}}));
  db.Insert("Order", OrderRow(7, 1, {{"Quantity", 100.0}, {"TotalPrice", 50.0}, {"Instock", 0.0}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("StockOrders", 1), 100.0);
  EXPECT_FALSE(Column("StockOrders", 2).IsNull());
  EXPECT_DOUBLE_EQ(Number("StockOrders", 2), 0.0);
  EXPECT_FALSE(report.HasFailures());
}

TEST_P(CustomerPassTest, FailedStockValueKeepsTheFigureAndIsReported) {
  db.Insert("Customer", {{"Code", 5}, {"StockOrders", 12.5}});
  db.Insert("Customer", {{"Code", 6}, {"StockOrders", 1.0}});
  // Rolls with neither BagRoll nor AmtPerCart: the unit price divides by zero.
  db.Insert("Order", OrderRow(1, 5, {{"Unit", "Rolls"}, {"BagRoll", 0.0}, {"AmtPerCart", 0.0}, {"Quantity", 10.0},
                                     {"TotalPrice", 100.0}, {"Instock", 5.0}, {"CommPaid", true}}));
  db.Insert("Order", OrderRow(2, 6, {{"Quantity", 10.0}, {"TotalPrice", 100.0}, {"Instock", 5.0}, {"CommPaid", true}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("StockOrders", 5), 12.5);
  EXPECT_DOUBLE_EQ(Number("StockOrders", 6), 50.0);
  ASSERT_EQ(report.Failures().size(), 1u);
  EXPECT_EQ(report.Failures()[0].pass, "customers");
  EXPECT_EQ(report.Failures()[0].record, "customer 5 (StockOrders)");
  // The reason names the order to fix and its fields, not the script.
  EXPECT_EQ(report.Failures()[0].reason, "order 1: Rolls order with BagRoll 0 and AmtPerCart 0");
}

// The diagnosis names every order of the customer that the script divides by zero, tells
// an empty BagRoll from a 0, and leaves out orders the script does not read.
TEST_P(CustomerPassTest, FailedStockValueNamesTheOrdersBehindIt) {
  db.Insert("Customer", {{"Code", 5}, {"StockOrders", 12.5}});
  const auto zeroUnits = [](int order, db::Value bagRoll, const testing::Row& more) {
    return OrderRow(order, 5, With({{"Unit", "Cases"}, {"BagRoll", bagRoll}, {"AmtPerCart", 0.0}, {"Quantity", 10.0},
                                    {"TotalPrice", 100.0}, {"Instock", 5.0}},
                                   more));
  };
  db.Insert("Order", zeroUnits(11, db::Value(), {}));
  db.Insert("Order", zeroUnits(12, db::Value(), {}));
  db.Insert("Order", zeroUnits(13, 0.0, {}));
  db.Insert("Order", zeroUnits(14, db::Value(), {{"Instock", 0.0}}));           // not in stock: not read
  db.Insert("Order", zeroUnits(15, db::Value(), {{"TypeofOrder", "CANCELED"}}));  // not read
  RunCustomerPass();
  ASSERT_EQ(report.Failures().size(), 1u);
  EXPECT_EQ(report.Failures()[0].reason,
            "orders 11, 12: Cases order with BagRoll empty and AmtPerCart 0; order 13: Cases order with BagRoll 0 "
            "and AmtPerCart 0");
  EXPECT_EQ(report.Failures()[0].group,
            "value of stock orders not computed: Cases order with BagRoll empty and AmtPerCart 0; Cases order with "
            "BagRoll 0 and AmtPerCart 0 (its unit count is 0)");
}

TEST_P(CustomerPassTest, SiteA1RepairsOrdersAndValuesWhatIsLeftToShip) {
  SetSite(SiteProfile::SiteA1);
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Customer", {{"Code", 2}});
  // Rolls with AmtPerCart 0 (repaired to 1) and Shipped null (repaired to 0): 10 a unit, 10 units.
  db.Insert("Order", OrderRow(1, 1, {{"Unit", "Rolls"}, {"BagRoll", 0.0}, {"AmtPerCart", 0.0}, {"Quantity", 10.0},
                                     {"TotalPrice", 100.0}}));
  // 0.50 a foot, 60 feet left.
  db.Insert("Order", OrderRow(2, 1, {{"Quantity", 100.0}, {"TotalPrice", 50.0}, {"Shipped", 40.0}}));
  // 50 bags at 2.00, 3 shipped: counts while Shipped is below Quantity.
  db.Insert("Order", OrderRow(3, 1, {{"Unit", "Rolls"}, {"BagRoll", 10.0}, {"Quantity", 5.0},
                                     {"TotalPrice", 100.0}, {"Shipped", 3.0}}));
  // Left out: Shipped not below Quantity though below the bag count; quantity 1;
  // closed (but still repaired); on hold.
  db.Insert("Order", OrderRow(4, 1, {{"Unit", "Rolls"}, {"BagRoll", 10.0}, {"Quantity", 5.0},
                                     {"TotalPrice", 100.0}, {"Shipped", 20.0}}));
  db.Insert("Order", OrderRow(5, 1, {{"Quantity", 1.0}, {"TotalPrice", 100.0}, {"Shipped", 0.0}}));
  db.Insert("Order", OrderRow(6, 1, {{"Quantity", 10.0}, {"TotalPrice", 100.0}, {"Lipat", "CLOSE"}, {"AmtPerCart", 0.0}}));
  db.Insert("Order", OrderRow(7, 1, {{"Quantity", 10.0}, {"TotalPrice", 100.0}, {"TypeofOrder", "ON HOLD"}, {"Shipped", 0.0}}));
  // An order of no customer is not repaired.
  db.Insert("Order", OrderRow(8, 99, {{"Quantity", 10.0}, {"TotalPrice", 100.0}, {"AmtPerCart", 0.0}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 1), 224.0);
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 2), 0.0);
  EXPECT_FALSE(report.HasFailures());
  const auto repaired = db.Rows("SELECT \"Order\", AmtPerCart, Shipped FROM \"Order\" WHERE \"Order\" IN (1, 6, 8) ORDER BY 1");
  ASSERT_EQ(repaired.size(), 3u);
  EXPECT_EQ(repaired[0][1].Number(), 1.0);
  EXPECT_FALSE(repaired[0][2].IsNull());
  EXPECT_EQ(repaired[0][2].Number(), 0.0);
  EXPECT_EQ(repaired[1][1].Number(), 1.0);
  EXPECT_EQ(repaired[1][2].Number(), 0.0);
  EXPECT_EQ(repaired[2][1].Number(), 0.0);
  EXPECT_TRUE(repaired[2][2].IsNull());
}

TEST_P(CustomerPassTest, LongerThanSiteA1UsesTheStoredScript) {
  SetSite(SiteProfile::SiteA1, "Z");
  db.Insert("Customer", {{"Code", 1}});
  db.Insert("Order", OrderRow(1, 1, {{"Quantity", 10.0}, {"TotalPrice", 100.0}, {"Totproduct", 4.0},
                                     {"Instock", 0.0}, {"Billed", 0.0}, {"Shipped", 0.0}, {"AmtPerCart", 0.0}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 1), 60.0);
  EXPECT_EQ(db.Scalar("SELECT AmtPerCart FROM \"Order\"").Number(), 0.0);
}

TEST_P(CustomerPassTest, SiteBValuesByProductionProgress) {
  SetSite(SiteProfile::SiteB);
  db.Insert("Customer", {{"Code", 1}, {"OpenOrders", 5.0}});
  db.Insert("Customer", {{"Code", 2}, {"OpenOrders", 5.0}});
  // 1: printed, closed, 20.00 a thousand. Counted: P 3000, RR 1000 and P 100 impressions;
  //    shipped 1500. In stock 2600 - billed not shipped 500 = 2100 at 0.02 = 42.
  db.Insert("Order", OrderRow(1, 1, {{"Unit", "Bags"}, {"Unitm", "M"}, {"Price", 20.0}, {"Quantity", 10000.0},
                                     {"Billed", 2000.0}, {"Colors", 2.0}, {"TotalPrice", 200.0}, {"Lipat", "CLOSE"}}));
  db.Insert("OrderExt", {{"Order", 1}, {"Converting", false}, {"Reprint", false}});
  const testing::Row roll = {{"Order", 1}, {"Category", "FG"}, {"Hold", false}};
  auto Roll = [&](double number, const char* type, double imp, const testing::Row& more) {
    db.Insert("OrderRolls", With(With(roll, {{"Roll", number}, {"Type", type}, {"Imp", imp}}), more));
  };
  Roll(1, "P", 3000, {});
  Roll(2, "RR", 1000, {});
  Roll(99999, "P", 500, {});                    // special roll number
  Roll(3, "P", 700, {{"Hold", true}});          // on hold
  Roll(4, "P", 900, {{"Category", "WIP"}});     // not finished goods
  Roll(5, "S", 800, {});                        // not the final step
  Roll(6, "P", 100, {{"Hold", db::Value()}});   // no hold flag counts
  db.Insert("BlHead", {{"Bol", 10.0}, {"Shipped", "yes"}});
  db.Insert("BlHead", {{"Bol", 11.0}, {"Shipped", "NO"}});
  db.Insert("Btran", {{"Bol", 10.0}, {"Order", 1.0}, {"Quantity", 1500.0}});
  db.Insert("Btran", {{"Bol", 11.0}, {"Order", 1.0}, {"Quantity", 400.0}});
  db.Insert("Btran", {{"Bol", 10.0}, {"Order", 1.0}, {"Quantity", 300.0}, {"ForStock", true}});
  // 2: converting, sold by the pound at 1.50; closed: nothing to produce, 100 lb in stock.
  db.Insert("Order", OrderRow(2, 1, {{"Unit", "Lbs."}, {"Unitm", "Lb."}, {"Price", 1.5}, {"Quantity", 300.0},
                                     {"TotalPrice", 450.0}, {"Lipat", "CLOSE"}, {"Colors", 1.0}}));
  db.Insert("OrderExt", {{"Order", 2}, {"Converting", true}});
  db.Insert("OrderRolls", {{"Order", 2}, {"Roll", 1.0}, {"Type", "B"}, {"Category", "FG"}, {"Lb", 100.0}});
  db.Insert("OrderRolls", {{"Order", 2}, {"Roll", 2.0}, {"Type", "P"}, {"Category", "FG"}, {"Lb", 50.0}});
  // 3: a lot, worth its whole price.
  db.Insert("Order", OrderRow(3, 1, {{"Unitm", "Lot"}, {"Price", 75.0}, {"Quantity", 1.0}, {"TotalPrice", 75.0}}));
  // 4: shipped beyond what was counted: a negative value, left out.
  db.Insert("Order", OrderRow(4, 1, {{"Unitm", "M"}, {"Price", 10.0}, {"Quantity", 1000.0}, {"TotalPrice", 10.0},
                                     {"Lipat", "CLOSE"}}));
  db.Insert("OrderExt", {{"Order", 4}});
  db.Insert("BlHead", {{"Bol", 12.0}, {"Shipped", "YES"}});
  db.Insert("Btran", {{"Bol", 12.0}, {"Order", 4.0}, {"Quantity", 200.0}});
  // 6: open, nothing made or shipped: 5000 to produce at 0.02 = 100. 7: no Lipat, nothing
  //    to produce: 0.
  db.Insert("Order", OrderRow(6, 1, {{"Unitm", "M"}, {"Price", 20.0}, {"Quantity", 5000.0}, {"TotalPrice", 100.0},
                                     {"Lipat", "OPEN"}}));
  db.Insert("Order", OrderRow(7, 1, {{"Unitm", "M"}, {"Price", 20.0}, {"Quantity", 5000.0}, {"TotalPrice", 100.0},
                                     {"Lipat", db::Value()}}));
  // 5: commission paid, left out.
  db.Insert("Order", OrderRow(5, 1, {{"Unitm", "Lot"}, {"Price", 1000.0}, {"Quantity", 1.0}, {"TotalPrice", 1000.0},
                                     {"CommPaid", true}}));
  RunCustomerPass();
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 1), 42.0 + 150.0 + 75.0 + 100.0);
  EXPECT_DOUBLE_EQ(Number("OpenOrders", 2), 0.0);
  EXPECT_FALSE(Column("OpenOrders", 2).IsNull());
}

}  // namespace
}  // namespace quorvane
