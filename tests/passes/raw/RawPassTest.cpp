// The raw-material pass, run through the whole window on small databases: purchase
// order closing, stock positions overall and per plant, the purchase needs, and the
// quantity to purchase.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/RunReport.h"
#include "app/UnQuorvane.h"
#include "app/ui/NoneView.h"
#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/Date.h"
#include "tests/support/Fixture.h"
#include "tests/support/TestWindow.h"

namespace quorvane {
namespace {

using testing::Fixture;
using testing::Row;

// One description serves as the purchase item number, the receipt description and the rolls' raw
// material, so a single raw material ties all the tables together.
constexpr const char* kFilm = "7/3/POLYETHYLENE";

// Runs the whole window on DB, as the program does.
void RunWindow(Fixture& db) {
  // TestWindow runs every pass of the window on this database, the way the program does.
  testing::TestWindow w(db);
  w.Run();
  // After a complete run the progress bar is expected back at position 0.
  EXPECT_EQ(w.frm.bar.Position(), 0);
}

// The rows every run needs: the system record (with the raw-material inventory start)
// and the options record.
void AddSystem(Fixture& db, bool plantOption = false, const char* rawStart = "2020-01-01") {
  // A null RawStart is what NoInventoryStartCountsNothing passes with nullptr; every other test
  // gets a start date, so its rolls can be counted.
  db.Insert("System", {{"Serial", "TESTSITE"}, {"RawStart", rawStart ? db::Value(rawStart) : db::Value()}});
  // The plant option is off unless a test asks for it; only the per-plant tests turn it on.
  db.Insert("SysOptions", {{"Plant", plantOption}});
}

// BASE with the columns of CHANGES replaced or added.
Row With(Row base, const Row& changes) {
  // Each change overwrites every base column of the same name, or is appended when none matches;
  // for example, With({{"Desc","A"}}, {{"Desc","B"},{"Lbs",1}}) gives Desc B and Lbs 1.
  for (const auto& [column, value] : changes) {
    bool replaced = false;
    for (auto& [name, v] : base)
      if (name == column) v = value, replaced = true;
    if (!replaced) base.push_back({column, value});
  }
  return base;
}

void AddRaw(Fixture& db, const std::string& desc, const Row& extra = {}) {
  db.Insert("Raw", With({{"Desc", desc}}, extra));
}

// A stock roll of raw material DESC.
void AddStockRoll(Fixture& db, const std::string& desc, double lbs, const Row& extra = {}) {
  // By default a stock roll is type ST, dated 2023-01-01 and belongs to no order (0); EXTRA
  // overrides any of these, as with Type P or Order 12 below.
  db.Insert("OrderRolls", With({{"Type", "ST"}, {"RawDesc", desc}, {"LbsAvailable", lbs},
                                {"Date", "2023-01-01"}, {"Order", 0}},
                               extra));
}

// Reads the first cell of SQL as a number.
double Real(Fixture& db, const std::string& sql) { return db.Scalar(sql).Number(); }

std::string RawFigure(const char* column, const std::string& desc) {
  std::string quoted;
  // Doubling single quotes lets descriptions such as O'NEIL 2 MIL be matched; the column name is
  // quoted as an identifier.
  for (char c : desc) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return std::string("SELECT \"") + column + "\" FROM Raw WHERE \"Desc\" = '" + quoted + "'";
}

// Every case runs on each backend.
class RawPass : public testing::BackendTest {};
QUORVANE_ON_BOTH_BACKENDS(RawPass);

// --- purchase-order closing ---------------------------------------------------

TEST_P(RawPass, ReceivedQuantityByUnitOfMeasure) {
  // The receipt carries Feet 1, Lbs 2, Imp 3, MSI 4 and Rolls 5, so the expected figure names the
  // column chosen. Case is ignored; empty and blank units count as pounds; SQ and FT take feet; IM
  // and BAG take impressions; null falls to rolls, like any unknown unit.
  struct Case {
    const char* name;
    db::Value um;
    double expected;  // the line's received quantity
  };
  // One receipt carries a distinct figure in every column, so the one summed shows.
  const Case cases[] = {
      {"LBS", "LBS", 2}, {"lbs", "lbs", 2}, {"Lb", "Lb", 2}, {"empty", "", 2}, {"blanks", "   ", 2},
      {"null", db::Value(), 5}, {"SQ", "sq", 1}, {"FT", "Ft", 1}, {"IM", "im", 3},
      {"BAG", "Bag", 3}, {"MSI", "msi", 4}, {"other", "EA", 5},
  };
  // A fresh database for each case keeps receipts from piling up on one line.
  for (const Case& c : cases) {
    Fixture db;
    AddSystem(db);
    db.Insert("PoHead", {{"PO", 1}, {"Date", "2023-01-01"}});
    db.Insert("PoTran", {{"PO", 1}, {"Item", 1}, {"ITEMNO", kFilm}, {"Um", c.um},
                         {"Quantity", 1000.0}, {"Package", 0.0}});
    db.Insert("OrdRaw", {{"PO", 1}, {"Item", 1}, {"DESC", kFilm}, {"RawDesc", kFilm},
                         {"Feet", 1.0}, {"Lbs", 2.0}, {"Imp", 3.0}, {"MSI", 4.0}, {"Rolls", 5.0}});
    RunWindow(db);
    // Package starts at 0, so after the run it holds only the summed receipt column.
    EXPECT_EQ(Real(db, "SELECT Package FROM PoTran"), c.expected) << c.name;
  }
}

TEST_P(RawPass, ClosesPurchaseOrdersOverNinetyPercent) {
  struct Case {
    const char* name;
    std::vector<double> received;  // one receipt per value; none: the line keeps Package
    double storedPackage;
    bool tagged;
  };
  // The line orders 100 lbs. Receipts of 50 + 40 make exactly 90 and the order stays open, so
  // closing needs strictly more than 90 %. With no receipts, the stored Package of 95 is what gets
  // compared.
  const Case cases[] = {
      {"exactly 90 % stays open", {50, 40}, 0, false},
      {"just over 90 % closes", {90.5}, 0, true},
      {"over 100 % closes", {120}, 0, true},
      {"nothing received stays open", {}, 0, false},
      {"no receipts: the stored received quantity counts", {}, 95, true},
  };
  for (const Case& c : cases) {
    Fixture db;
    AddSystem(db);
    db.Insert("PoHead", {{"PO", 7}, {"Date", "2023-01-01"}});
    db.Insert("PoTran", {{"PO", 7}, {"Item", 1}, {"ITEMNO", kFilm}, {"Um", "LBS"},
                         {"Quantity", 100.0}, {"Package", c.storedPackage}});
    for (double lbs : c.received)
      db.Insert("OrdRaw", {{"PO", 7}, {"Item", 1}, {"DESC", kFilm}, {"RawDesc", kFilm}, {"Lbs", lbs}});
    RunWindow(db);
    // Comparing with 1 makes a null tag and a 0 tag both read as not closed.
    EXPECT_EQ(db.Scalar("SELECT Tag FROM PoHead WHERE PO = 7") == db::Value(1), c.tagged) << c.name;
  }
}

TEST_P(RawPass, ReceiptWithoutItemNumberCountsForItsLine) {
  Fixture db;
  AddSystem(db);
  db.Insert("PoHead", {{"PO", 3}, {"Date", "2023-01-01"}});
  db.Insert("PoTran", {{"PO", 3}, {"Item", 2}, {"ITEMNO", kFilm}, {"Um", "LBS"}, {"Quantity", 100.0}});
  db.Insert("OrdRaw", {{"PO", 3}, {"DESC", kFilm}, {"RawDesc", kFilm}, {"Lbs", 95.0}});
  // A receipt whose item number is set is left as it is.
  db.Insert("OrdRaw", {{"PO", 3}, {"Item", 9}, {"DESC", kFilm}, {"RawDesc", kFilm}, {"Lbs", 1.0}});
  RunWindow(db);
  // The receipt without an item number took item 2 of its PO, so its 95 lbs count for that line;
  // the 1 lb receipt on item 9 matches no line.
  EXPECT_EQ(Real(db, "SELECT Package FROM PoTran"), 95);
  // The item numbers are 2 (given to the receipt) + 9 (left as it was) = 11.
  EXPECT_EQ(Real(db, "SELECT SUM(Item) FROM OrdRaw"), 11);
  // 95 of 100 is over 90 %, so the order is tagged closed.
  EXPECT_EQ(Real(db, "SELECT Tag FROM PoHead"), 1);
}

// --- stock positions ------------------------------------------------------------

TEST_P(RawPass, StockPositionsFromCountedRolls) {
  // With the inventory start at 2023-01-01, a roll dated on that day counts and one dated the day
  // before does not; production rolls (type P) are left out.
  Fixture db;
  AddSystem(db, false, "2023-01-01");
  AddRaw(db, kFilm, {{"TypeFilm", "POLY"}, {"Lbs", 1.0}, {"Inactive", false}});
  db.Insert("FilmCost", {{"TypeFilm", "POLY"}, {"Cost", 2.0}});
  AddStockRoll(db, kFilm, 100, {{"Date", "2023-01-01"}, {"Cost", 0.5}});       // on the start date
  AddStockRoll(db, kFilm, 1000, {{"Date", "2022-12-31"}, {"Cost", 0.5}});      // before it
  AddStockRoll(db, kFilm, 40, {{"Order", 12}, {"Cost", 0.0}, {"Hold", true}});  // film-type cost
  AddStockRoll(db, kFilm, 10.6, {{"Type", "R"}, {"Hold", true}});              // no cost: no value
  AddStockRoll(db, kFilm, 0, {});                                              // used up: locked
  AddStockRoll(db, kFilm, 500, {{"Type", "P"}});                               // a production roll
  db.Insert("PoHead", {{"PO", 1}, {"Date", "2023-02-01"}, {"Order", 0}});
  db.Insert("PoTran", {{"PO", 1}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 300.0}, {"Package", 100.0}});
  db.Insert("PoHead", {{"PO", 2}, {"Date", "2023-02-01"}, {"Canceled", true}});
  db.Insert("PoTran", {{"PO", 2}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 300.0}});
  db.Insert("PoHead", {{"PO", 3}, {"Date", "2023-02-01"}, {"Order", 55}});
  db.Insert("PoTran", {{"PO", 3}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 300.0}});
  RunWindow(db);
  // 100 + 40 + 10.6 + 0 from the counted rolls; the 1000 lb roll before the start and the 500 lb
  // production roll are not included.
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("Lbs", kFilm)), 150.6);
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("LbsOrders", kFilm)), 40);
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("LbsAvailable", kFilm)), 110.6);
  // Hold rounds each held roll before summing: 40 + round(10.6) = 51, where the unrounded sum
  // would give 50.6.
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("Hold", kFilm)), 51);  // 40 + 11, each roll rounded
  // Only PO 1 counts, 300 ordered less 100 received; PO 2 is canceled and PO 3 is bought for order
  // 55.
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("OnOrder", kFilm)), 200);
  // A roll cost of 0 takes the film type's cost of 2.0; the type R roll has no cost and adds no
  // value.
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("Stock", kFilm)), 100 * 0.5 + 40 * 2.0);
  // Only the used-up 0 lb stock roll is locked.
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM OrderRolls WHERE \"Lock\" = 1"), 1);
}

// A figure that overflows (a film cost near the largest number) is never stored as
// infinity: the stock-value statement fails inside its TRY and leaves the stored value
// as it was, and the run lists it as a figure it could not compute (exit code 3); the
// other positions are computed as usual.
TEST_P(RawPass, AnInfiniteStockValueIsNotStored) {
  Fixture db;
  AddSystem(db, false, "2023-01-01");
  AddRaw(db, kFilm, {{"TypeFilm", "POLY"}, {"Lbs", 1.0}, {"Inactive", false}, {"Stock", 7.0}});
  // A cost a money column holds on every backend, at a weight near the largest number.
  db.Insert("FilmCost", {{"TypeFilm", "POLY"}, {"Cost", 1e10}});
  // A cost of 0 sends the roll to the film-type cost of 1e10, and 1e300 * 1e10 exceeds the largest
  // double.
  AddStockRoll(db, kFilm, 1e300, {{"Cost", 0.0}});
  testing::TestWindow w(db);
  w.Run();
  // The failed statement leaves the stored 7.0 in place, while Lbs, computed by another statement,
  // is still updated.
  EXPECT_EQ(Real(db, RawFigure("Stock", kFilm)), 7.0);
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("Lbs", kFilm)), 1e300);
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM Raw WHERE abs(Stock) > 1e308 OR abs(Lbs) > 1e308"), 0);
  // The run counts at least one failed TRY but lists exactly one figure, named by pass and
  // statement.
  EXPECT_GE(w.report.tryFailures, 1);
  ASSERT_EQ(w.report.Failures().size(), 1u);
  EXPECT_EQ(w.report.Failures()[0].pass, "raw materials");
  EXPECT_EQ(w.report.Failures()[0].record, "QryGetValue");
  // SQLite's arithmetic gives infinity, which the store refuses; the server refuses the
  // product itself.
  const char* reason = GetParam() == testing::Backend::Postgres ? "out of range" : "not a finite number";
  EXPECT_NE(w.report.Failures()[0].reason.find(reason), std::string::npos) << w.report.Failures()[0].reason;
}

// The defaults the scripts compare with: a null takes 0 or false, a value already
// there is kept, column by column (a row with one null keeps its other values).
TEST_P(RawPass, DefaultsFillOnlyTheNullColumns) {
  Fixture db;
  AddSystem(db);
  AddRaw(db, kFilm, {{"MinStock", 7}, {"Inactive", true}});
  AddRaw(db, "OTHER", {{"MinStock2", 5}, {"MinStock3", 9}});
  db.Insert("OrderExt", {{"Order", 1}, {"CustFilm2", true}, {"UseStock3", true}, {"UseStock4", false}});
  // Rolls: Hold and Lock as stored, and whether the roll is a used-up stock roll.
  db.Insert("OrderRolls", {{"Roll", 1}, {"Type", "ST"}, {"LbsAvailable", 0.0}});
  // The expected string below shows that a stored Hold and Lock are kept. This type R roll at -1
  // lbs reads 1/1 after the run, the ST roll at 0 lbs gets Lock 1, and the production roll at 0
  // lbs and the ST roll with null pounds keep a null Lock.
  db.Insert("OrderRolls", {{"Roll", 2}, {"Type", "R"}, {"LbsAvailable", -1.0}, {"Hold", true}, {"Lock", false}});
  db.Insert("OrderRolls", {{"Roll", 3}, {"Type", "ST"}, {"LbsAvailable", 5.0}});
  db.Insert("OrderRolls", {{"Roll", 4}, {"Type", "P"}, {"LbsAvailable", 0.0}, {"Hold", false}});
  db.Insert("OrderRolls", {{"Roll", 5}, {"Type", "ST"}, {"Hold", true}});
  db.Insert("OrderExt", {{"Order", 2}, {"CustFilm1", true}, {"CustFilm3", true}, {"CustFilm4", true},
                         {"UseStock1", true}, {"UseStock2", true}});
  RunWindow(db);
  struct Expect {
    const char* sql;
    double value;
  };
  // OTHER's null MinStock and Inactive become 0 while its 5 and 9 stay. The inactive film keeps
  // MinStock 7 and gets zeros for the other two. In OrderExt, order 1's true flags weigh 10 and
  // 100, and order 2 has five flags set.
  const Expect cases[] = {
      {"SELECT MinStock FROM Raw WHERE \"Desc\" = 'OTHER'", 0},
      {"SELECT MinStock2 FROM Raw WHERE \"Desc\" = 'OTHER'", 5},
      {"SELECT MinStock3 FROM Raw WHERE \"Desc\" = 'OTHER'", 9},
      {"SELECT Inactive FROM Raw WHERE \"Desc\" = 'OTHER'", 0},
      {"SELECT MinStock FROM Raw WHERE Inactive = 1", 7},
      {"SELECT MinStock2 + MinStock3 FROM Raw WHERE Inactive = 1", 0},
      {"SELECT CustFilm1 + CustFilm3 + CustFilm4 + UseStock1 + UseStock2 FROM OrderExt WHERE \"ORDER\" = 1", 0},
      {"SELECT CustFilm2 * 10 + UseStock3 * 100 + UseStock4 FROM OrderExt WHERE \"ORDER\" = 1", 110},
      {"SELECT CustFilm1 + CustFilm3 + CustFilm4 + UseStock1 + UseStock2 FROM OrderExt WHERE \"ORDER\" = 2", 5},
      {"SELECT CustFilm2 + UseStock3 + UseStock4 FROM OrderExt WHERE \"ORDER\" = 2", 0},
  };
  for (const Expect& c : cases) EXPECT_EQ(Real(db, c.sql), c.value) << c.sql;
  // Roll by roll: Hold (null is read as -1) and Lock (null is read as -1).
  std::string rolls;
  for (const auto& r : db.Rows("SELECT Roll, Hold, \"Lock\" FROM OrderRolls ORDER BY Roll")) {
    // A null prints as -1, so a Lock that was never set reads differently from a Lock of 0.
    auto flag = [](const db::Value& v) { return v.IsNull() ? std::string("-1") : std::to_string(v.Integer()); };
    // Builds "roll:hold/lock" entries in roll order, separated by single spaces.
    rolls += (rolls.empty() ? "" : " ") + std::to_string(static_cast<int>(r[0].Number())) + ":" + flag(r[1]) + "/" +
             flag(r[2]);
  }
  // Hold is defaulted to 0 on every roll where it was null, but Lock stays null unless the roll
  // was a used-up stock roll.
  EXPECT_EQ(rolls, "1:0/1 2:1/1 3:0/-1 4:0/-1 5:1/-1");
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM Raw WHERE MinStock IS NULL OR MinStock2 IS NULL OR "
                     "MinStock3 IS NULL OR Inactive IS NULL"),
            0);
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM OrderExt WHERE CustFilm1 IS NULL OR CustFilm2 IS NULL OR "
                     "CustFilm3 IS NULL OR CustFilm4 IS NULL OR UseStock1 IS NULL OR UseStock2 IS NULL OR "
                     "UseStock3 IS NULL OR UseStock4 IS NULL"),
            0);
}

// Each default is a guarded statement of its own: a site whose OrderExt lacks one of the
// flag columns still gets the other seven defaulted.
TEST_P(RawPass, AMissingFlagColumnLeavesTheOtherDefaultsDone) {
  // The schema is cut from the UseStock2 column name through the end of its line, so the fixture's
  // OrderExt lacks that column.
  std::string schema = Fixture::SchemaText();
  const std::string column = "\"UseStock2\"";
  const auto at = schema.find(column);
  ASSERT_NE(at, std::string::npos);
  const auto end = schema.find('\n', at);
  schema.erase(at, end - at + 1);
  Fixture db(schema);
  AddSystem(db);
  db.Insert("OrderExt", {{"Order", 1}});
  // The run itself refuses such a database before it writes anything; the script's
  // own traps still keep one missing column from stopping the other defaults.
  testing::TestWindow w(db);
  // The run stops at its database check with a DatabaseError, before the raw pass writes anything.
  EXPECT_THROW(w.Run(), db::DatabaseError);
  EXPECT_EQ(w.frm.Position().step, "check the database");
  // The missing column's check ran first, so order 1's flags are all still null.
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM OrderExt WHERE CustFilm1 IS NULL"), 1);
  // Runs the window's QryGetValue statement by hand on its own connection; the check below expects
  // the seven columns that exist set to 0.
  w.frm.RuzuConnection.SetDatabase(db.Uri());
  w.frm.RuzuConnection.Connect();
  w.frm.QryGetValue.ExecSQL();
  w.frm.RuzuConnection.Disconnect();
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM OrderExt WHERE CustFilm1 = 0 AND CustFilm2 = 0 AND CustFilm3 = 0 "
                     "AND CustFilm4 = 0 AND UseStock1 = 0 AND UseStock3 = 0 AND UseStock4 = 0"),
            1);
}

// With no inventory start, no roll counts: the 100 lb roll adds nothing, and the stored 80, 5 and
// 12 are replaced.
TEST_P(RawPass, NoInventoryStartCountsNothing) {
  Fixture db;
  AddSystem(db, false, nullptr);
  AddRaw(db, kFilm, {{"Lbs", 80.0}, {"LbsOrders", 5.0}, {"Stock", 12.0}, {"Inactive", false}});
  AddStockRoll(db, kFilm, 100, {{"Cost", 1.0}});
  RunWindow(db);
  // The stored 80 is overwritten with 0, not kept.
  EXPECT_EQ(Real(db, RawFigure("Lbs", kFilm)), 0);
  EXPECT_EQ(Real(db, RawFigure("LbsOrders", kFilm)), 0);
  EXPECT_EQ(Real(db, RawFigure("LbsAvailable", kFilm)), 0);
  // The stock value becomes null, not 0, since no roll was valued.
  EXPECT_TRUE(db.Scalar(RawFigure("Stock", kFilm)).IsNull());
}

// A second System row with another RawStart makes the start date ambiguous; the run throws from
// QryGetValue in the raw-material pass.
TEST_P(RawPass, TwoInventoryStartDatesEndThePass) {
  Fixture db;
  AddSystem(db, false, "2020-01-01");
  db.Insert("System", {{"Serial", "TESTSITE"}, {"RawStart", "2021-01-01"}});
  AddRaw(db, kFilm, {{"NeedOrder", 100}, {"Inactive", true}});
  testing::TestWindow w(db);
  try {
    w.Run();
    ADD_FAILURE() << "the run went on with two inventory start dates";
  } catch (const db::DatabaseError& e) {
    // The error's position names the pass and the statement that failed, and its statement text
    // mentions RawStart.
    EXPECT_EQ(w.frm.Position().pass, "raw materials");
    EXPECT_EQ(w.frm.Position().step, "QryGetValue");
    EXPECT_NE(e.Statement().find("RawStart"), std::string::npos) << e.what();
  }
  // The pass ended before its loop.
  EXPECT_TRUE(db.Scalar(RawFigure("ToPurchase", kFilm)).IsNull());
}

// Each P1 roll is rounded before summing (10.4 gives 10), so InStock is 20. The roll at no plant
// is counted only in the overall figure, and the inactive raw material gets no RawPlant row.
TEST_P(RawPass, PerPlantPositionsRoundEachRollAndLeaveOutOverReceivedLines) {
  Fixture db;
  AddSystem(db, true);
  AddRaw(db, kFilm, {{"Inactive", false}});
  AddRaw(db, "OLD FILM", {{"Inactive", true}});
  db.Insert("Plant", {{"Plant", "P1"}, {"ID", 1}});
  db.Insert("Plant", {{"Plant", "P2"}, {"ID", 2}});
  AddStockRoll(db, kFilm, 10.4, {{"Plant", "P1"}});
  AddStockRoll(db, kFilm, 10.4, {{"Plant", "P1"}, {"Order", 4}, {"Hold", true}});
  AddStockRoll(db, kFilm, 7, {});  // at no plant
  db.Insert("PoHead", {{"PO", 1}, {"Date", "2023-01-01"}, {"Plant", "P1"}});
  db.Insert("PoTran", {{"PO", 1}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 100.0}, {"Package", 150.0}});
  db.Insert("PoTran", {{"PO", 1}, {"Item", 2}, {"ITEMNO", kFilm}, {"Quantity", 100.0}, {"Package", 20.0}});
  RunWindow(db);
  const std::string p1 = "FROM RawPlant WHERE Plant = 'P1' AND RawDesc = '" + std::string(kFilm) + "'";
  EXPECT_EQ(Real(db, "SELECT InStock " + p1), 20);
  EXPECT_EQ(Real(db, "SELECT Designated " + p1), 10);
  EXPECT_EQ(Real(db, "SELECT OnHold " + p1), 10);
  EXPECT_EQ(Real(db, "SELECT OpenPo " + p1), 80);
  EXPECT_EQ(Real(db, "SELECT Id " + p1), 1);
  // The overall figure is not rounded: 10.4 + 10.4 + 7.
  EXPECT_DOUBLE_EQ(Real(db, RawFigure("Lbs", kFilm)), 27.8);
  EXPECT_EQ(Real(db, RawFigure("OnOrder", kFilm)), 30);  // -50 + 80
  // One row per plant and active raw material.
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM RawPlant"), 2);
  // P2 has no rolls, yet it still gets a row, with InStock 0.
  EXPECT_EQ(Real(db, "SELECT InStock FROM RawPlant WHERE Plant = 'P2'"), 0);
}

// With the plant option off, the stored RawPlant row and its InStock and OpenPo are kept; only the
// need columns are recomputed from the open order.
TEST_P(RawPass, PlantOptionOffKeepsRawPlantButUpdatesTheNeedColumns) {
  Fixture db;
  AddSystem(db, false);
  AddRaw(db, kFilm, {{"Inactive", false}});
  db.Insert("RawPlant", {{"Plant", "P1"}, {"RawDesc", kFilm}, {"InStock", 300.0}, {"OpenPo", 100.0},
                         {"Designated", 0.0}, {"Id", 1}});
  db.Insert("Order", {{"Order", 1}, {"RawDesc", kFilm}, {"TypeFilm", "POLY"}, {"Colors", 2.0},
                      {"Total", 500.0}, {"Quantity", 10.0}, {"Lipat", ""}, {"TypeofOrder", "NEW"},
                      {"Date", "2023-01-01"}, {"Plant", "P1"}});
  db.Insert("OrdLam", {{"Order", 1}});
  db.Insert("OrderExt", {{"Order", 1}});
  RunWindow(db);
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM RawPlant"), 1);
  EXPECT_EQ(Real(db, "SELECT OpenOrders FROM RawPlant"), 500);
  EXPECT_EQ(Real(db, "SELECT Available FROM RawPlant"), 300);
  // 500 open orders - 100 on purchase - 300 in stock + a minimum stock of 0 = 100, and Available
  // is 300 - 0 designated.
  EXPECT_EQ(Real(db, "SELECT NeedPurchase FROM RawPlant"), 100);
}

// --- purchase needs --------------------------------------------------------------

// The twelve need columns of SetTemp, in table order.
using Needs = std::array<int, 12>;
// The order matches Needs, so NeedsOf's index i reads the column at place i.
constexpr const char* kNeedColumns =
    "PrintNeeded, Lam1Needed, Lam2Needed, Lam3Needed, SlitNeeded, BagNeeded, "
    "StockPrintNeeded, StockLam1Needed, StockLam2Needed, StockLam3Needed, StockSlitNeeded, "
    "StockBagNeeded";

// The fields are in the order that NeedRules' brace lists fill them. By default the order's own
// raw material is OTHER, so the film enters only through the layers a case names.
struct OrderShape {
  const char* rawDesc = "OTHER";
  const char* typeFilm = "POLY";
  double colors = 0;
  bool slitting = false;
  // OrdLam
  const char* sub = "";
  const char* sub2 = "";
  const char* sub3 = "";
  const char* sub4 = "";
  // OrderExt
  std::array<bool, 4> useStock{};
  std::array<bool, 4> custFilm{};
  bool converting = false;
};

// An open order of the raw material's user, with a purchase line bought for it so that
// the need script keeps its row whatever it needs.
void AddNeedOrder(Fixture& db, int order, const OrderShape& s, bool keepRow = true) {
  // The order total of 1000 and the layer totals of 100, 200, 300 and 400 differ from one another,
  // so each need figure shows which total it was taken from.
  db.Insert("Order", {{"Order", order}, {"RawDesc", s.rawDesc}, {"TypeFilm", s.typeFilm},
                      {"Colors", s.colors}, {"Slitting", s.slitting}, {"Total", 1000.0},
                      {"Quantity", 10.0}, {"Lipat", ""}, {"TypeofOrder", "NEW"},
                      {"Date", "2023-01-01"}, {"Plant", "P1"}});
  db.Insert("OrdLam", {{"Order", order}, {"Sub", s.sub}, {"Sub2", s.sub2}, {"Sub3", s.sub3},
                       {"Sub4", s.sub4}, {"Total", 100.0}, {"Total2", 200.0}, {"Total3", 300.0},
                       {"Total4", 400.0}});
  db.Insert("OrderExt", {{"Order", order}, {"UseStock1", s.useStock[0]}, {"UseStock2", s.useStock[1]},
                         {"UseStock3", s.useStock[2]}, {"UseStock4", s.useStock[3]},
                         {"CustFilm1", s.custFilm[0]}, {"CustFilm2", s.custFilm[1]},
                         {"CustFilm3", s.custFilm[2]}, {"CustFilm4", s.custFilm[3]},
                         {"Converting", s.converting}});
  // An untagged PO line bought for the order keeps its row in SetTemp, where
  // FinishedAndReceivedOrdersAreDropped shows that an order using only stock film with nothing on
  // order would be dropped.
  if (keepRow) {
    db.Insert("PoHead", {{"PO", 1000 + order}, {"Date", "2023-01-01"}, {"Order", order}, {"Tag", false}});
    db.Insert("PoTran", {{"PO", 1000 + order}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 1.0}});
  }
}

// Reads one order's twelve need figures from SetTemp.
Needs NeedsOf(Fixture& db, int order) {
  const auto rows = db.Rows(std::string("SELECT ") + kNeedColumns + " FROM SetTemp WHERE OrderNo = " +
                            std::to_string(order));
  Needs needs{};
  // Every figure is -1 unless exactly one row is found, so a missing or duplicated row fails the
  // comparison instead of reading as zero needs.
  needs.fill(-1);
  if (rows.size() != 1) return needs;
  for (size_t i = 0; i < needs.size(); ++i) needs[i] = static_cast<int>(rows[0][i].Number());
  return needs;
}

TEST_P(RawPass, NeedRules) {
  const bool T = true, F = false;
  struct Case {
    const char* name;
    OrderShape shape;
    Needs needs;  // PLam1..3 S B, then the same from stock
  };
  // Layer totals map to columns: a printed first layer goes to Print, and an unprinted one to
  // Lam1, where the second layer also goes. The third and fourth go to Lam2 and Lam3. A laminated
  // film type counts only its layers. For an unprinted first layer the flags at index 1 apply.
  // Slitting and converting both take the order total, and from stock they fill both sets of
  // columns.
  const Case cases[] = {
      {"own film printed", {kFilm, "POLY", 2}, {1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"own film printed from stock", {kFilm, "POLY", 2, F, "", "", "", "", {T, F, F, F}},
       {0, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 0}},
      {"laminated film: only its layers", {kFilm, "Laminated Films", 2, T, kFilm},
       {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first layer printed", {"OTHER", "POLY", 2, F, kFilm}, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first layer printed, customer's film", {"OTHER", "POLY", 2, F, kFilm, "", "", "", {}, {T, F, F, F}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first layer printed from stock", {"OTHER", "POLY", 2, F, kFilm, "", "", "", {T, F, F, F}},
       {0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0}},
      {"first layer unprinted", {"OTHER", "POLY", 0, F, kFilm}, {0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first layer unprinted, customer's film",
       {"OTHER", "POLY", 0, F, kFilm, "", "", "", {}, {F, T, F, F}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"first layer unprinted from stock", {"OTHER", "POLY", 0, F, kFilm, "", "", "", {F, T, F, F}},
       {0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0}},
      {"second layer", {"OTHER", "POLY", 2, F, "", kFilm}, {0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"second layer from stock", {"OTHER", "POLY", 2, F, "", kFilm, "", "", {F, T, F, F}},
       {0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0}},
      {"third layer", {"OTHER", "POLY", 2, F, "", "", kFilm}, {0, 0, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"third layer, customer's film", {"OTHER", "POLY", 2, F, "", "", kFilm, "", {}, {F, F, T, F}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"third layer from stock", {"OTHER", "POLY", 2, F, "", "", kFilm, "", {F, F, T, F}},
       {0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 0, 0}},
      {"fourth layer", {"OTHER", "POLY", 2, F, "", "", "", kFilm}, {0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"fourth layer from stock", {"OTHER", "POLY", 2, F, "", "", "", kFilm, {F, F, F, T}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 400, 0, 0}},
      {"own film unprinted, slit and bags", {kFilm, "POLY", 0, T, "", "", "", "", {}, {}, T},
       {0, 0, 0, 0, 1000, 1000, 0, 0, 0, 0, 0, 0}},
      {"own film unprinted, neither", {kFilm, "POLY", 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"own film unprinted from stock, slit and bags",
       {kFilm, "POLY", 0, T, "", "", "", "", {T, F, F, F}, {}, T},
       {0, 0, 0, 0, 1000, 1000, 0, 0, 0, 0, 1000, 1000}},
  };
  Fixture db;
  AddSystem(db);
  AddRaw(db, kFilm, {{"Inactive", false}});
  int order = 1;
  // All cases share one database as orders 1, 2, ..., so each order number stands for its case.
  for (const Case& c : cases) AddNeedOrder(db, order++, c.shape);
  RunWindow(db);
  order = 1;
  for (const Case& c : cases) EXPECT_EQ(NeedsOf(db, order++), c.needs) << c.name;
}

TEST_P(RawPass, OrdersThatDoNotEnterTheNeeds) {
  struct Case {
    const char* name;
    Row orderChange;
    bool ordLam = true, orderExt = true;
  };
  // Each change alone keeps the order out: a closing mark, an excluded or null type, a null
  // closing mark, zero quantity, a date before 1 June 2019, or a missing lamination or extension
  // record.
  const Case cases[] = {
      {"closed", {{"Lipat", "CLOSE"}}},
      {"on hold", {{"TypeofOrder", "ON HOLD"}}},
      {"cancelled", {{"TypeofOrder", "CANCELED"}}},
      {"destroyed", {{"TypeofOrder", "DESTROYED"}}},
      {"null type", {{"TypeofOrder", db::Value()}}},
      {"null closing mark", {{"Lipat", db::Value()}}},
      {"no quantity", {{"Quantity", 0.0}}},
      {"before June 2019", {{"Date", "2019-05-31"}}},
      {"no lamination record", {}, false, true},
      {"no extension record", {}, true, false},
  };
  for (const Case& c : cases) {
    Fixture db;
    AddSystem(db);
    AddRaw(db, kFilm, {{"Inactive", false}});
    db.Insert("Order", With({{"Order", 1}, {"RawDesc", kFilm}, {"TypeFilm", "POLY"}, {"Colors", 2.0},
                             {"Total", 1000.0}, {"Quantity", 10.0}, {"Lipat", ""},
                             {"TypeofOrder", "NEW"}, {"Date", "2019-06-01"}},
                            c.orderChange));
    if (c.ordLam) db.Insert("OrdLam", {{"Order", 1}});
    if (c.orderExt) db.Insert("OrderExt", {{"Order", 1}});
    RunWindow(db);
    // An order left out of the needs leaves the raw material's need at 0.
    EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM SetTemp"), 0) << c.name;
    EXPECT_EQ(Real(db, RawFigure("NeedOrder", kFilm)), 0) << c.name;
  }
  // The same order as it stands enters (dated exactly 1 June 2019).
  Fixture db;
  // The unchanged order below, dated exactly 1 June 2019, does enter, so each case above fails on
  // its change alone.
  AddSystem(db);
  AddRaw(db, kFilm, {{"Inactive", false}});
  db.Insert("Order", {{"Order", 1}, {"RawDesc", kFilm}, {"TypeFilm", "POLY"}, {"Colors", 2.0},
                      {"Total", 1000.0}, {"Quantity", 10.0}, {"Lipat", ""}, {"TypeofOrder", "NEW"},
                      {"Date", "2019-06-01"}});
  db.Insert("OrdLam", {{"Order", 1}});
  db.Insert("OrderExt", {{"Order", 1}});
  RunWindow(db);
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", kFilm)), 1000);
}

// No PO is bought for the order, and the row still stays, since the film is not taken only from
// stock.
TEST_P(RawPass, ConsumptionDesignationAndReceipts) {
  Fixture db;
  AddSystem(db);
  AddRaw(db, kFilm, {{"Inactive", false}});
  AddNeedOrder(db, 1, {kFilm, "POLY", 2}, false);
  auto trans = [&](const char* type, db::Value run, db::Value setup, const char* tag, const char* inv) {
    db.Insert("OrderTrans", {{"OrderNo", 1}, {"MaterialCode", kFilm}, {"TransType", type},
                             {"InvType", inv}, {"TagNumber", tag}, {"RunLbs", run}, {"SetupWasteLbs", setup}});
  };
  // Printing consumption of a stock-tagged roll adds run plus setup waste: 300 + 50 = 350
  // produced.
  trans("P", 300.0, 50.0, "ST123", "C");
  trans("P", 1000.0, db::Value(), "ST124", "C");  // no setup figure: adds nothing
  trans("P", 1000.0, 0.0, "XX125", "C");          // not a stock tag
  trans("P", 1000.0, 0.0, "ST126", "X");          // not a consumption
  trans("S", 1000.0, 0.0, "ST127", "C");          // another step
  AddStockRoll(db, kFilm, 100, {{"Order", 1}});
  AddStockRoll(db, kFilm, 25, {{"Order", 1}, {"Lock", true}});
  RunWindow(db);
  // The expectations below show PrintNeeded = 1000 - 350 produced = 650, with the 100 lbs
  // designated not subtracted. Slitting's 1000 lbs appear only as SlitProduced, and of the two
  // rolls only the unlocked one is designated.
  const auto row = db.Rows("SELECT PrintNeeded, PProduced, SlitProduced, Designated FROM SetTemp");
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0][0].Number(), 650);
  EXPECT_EQ(row[0][1].Number(), 350);
  EXPECT_EQ(row[0][2].Number(), 1000);
  EXPECT_EQ(row[0][3].Number(), 100);
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", kFilm)), 650);
}

TEST_P(RawPass, FinishedAndReceivedOrdersAreDropped) {
  struct Case {
    const char* name;
    OrderShape shape;
    bool withPurchase;          // a purchase line bought for the order
    const char* finishedType;   // a roll 99999 of this type, or nullptr
    const char* typeOfOrder;
    double received;            // pounds received for the order
    bool stays;
  };
  // Finishing, as a roll 99999 of type P, or using only stock film drops an order unless a PO line
  // is bought for it. An order of type P is dropped once more than 90 of its 100 bought lbs are
  // received; exactly 90, or another order type, keeps it.
  const Case cases[] = {
      {"only stock film, nothing on order", {kFilm, "POLY", 2, false, "", "", "", "", {true}}, false,
       nullptr, "NEW", 0, false},
      {"printing finished", {kFilm, "POLY", 2}, false, "P", "NEW", 0, false},
      {"another step finished", {kFilm, "POLY", 2}, false, "S", "NEW", 0, true},
      {"printing finished, on order", {kFilm, "POLY", 2}, true, "P", "NEW", 0, true},
      {"type P received over 90 %", {kFilm, "POLY", 2}, true, nullptr, "P", 91, false},
      {"type P received exactly 90 %", {kFilm, "POLY", 2}, true, nullptr, "P", 90, true},
      {"other type received over 90 %", {kFilm, "POLY", 2}, true, nullptr, "NEW", 91, true},
  };
  for (const Case& c : cases) {
    Fixture db;
    AddSystem(db);
    AddRaw(db, kFilm, {{"Inactive", false}});
    AddNeedOrder(db, 1, c.shape, false);
    // AddNeedOrder stored NEW, so the case's type replaces it here.
    db.Exec(std::string("UPDATE \"Order\" SET TypeofOrder = '") + c.typeOfOrder + "'");
    if (c.withPurchase) {
      db.Insert("PoHead", {{"PO", 9}, {"Date", "2023-01-01"}, {"Order", 1}, {"Tag", false}});
      db.Insert("PoTran", {{"PO", 9}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 100.0}});
    }
    if (c.finishedType)
      db.Insert("OrderRolls", {{"Order", 1}, {"Type", c.finishedType}, {"Roll", 99999.0}});
    // Received pounds are receipts marked Received for the order.
    if (c.received > 0)
      db.Insert("OrdRaw", {{"Order", 1}, {"DESC", kFilm}, {"Ref", "Received"}, {"Lbs", c.received}});
    RunWindow(db);
    EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM SetTemp"), c.stays ? 1 : 0) << c.name;
  }
}

TEST_P(RawPass, OnOrderAddsWhatIsBoughtForOrders) {
  Fixture db;
  AddSystem(db);
  AddRaw(db, kFilm, {{"Inactive", false}});
  AddNeedOrder(db, 1, {kFilm, "POLY", 2}, false);
  db.Insert("PoHead", {{"PO", 9}, {"Date", "2023-01-01"}, {"Order", 1}, {"Tag", false}});
  db.Insert("PoTran", {{"PO", 9}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 400.0}});
  // Only the PO with an explicit false tag counts; the 5000 lbs here would show if a null tag were
  // counted.
  db.Insert("PoHead", {{"PO", 10}, {"Date", "2023-01-01"}, {"Order", 1}});  // null tag: not counted
  db.Insert("PoTran", {{"PO", 10}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 5000.0}});
  db.Insert("OrdRaw", {{"Order", 1}, {"DESC", kFilm}, {"Ref", "Received"}, {"Lbs", 150.0}});
  RunWindow(db);
  EXPECT_EQ(Real(db, "SELECT OnPo FROM SetTemp"), 400);
  // OnOrder is the 400 bought less the 150 received.
  EXPECT_EQ(Real(db, RawFigure("OnOrder", kFilm)), 250);
  // 1000 needed - 250 on order - 0 in stock
  EXPECT_EQ(Real(db, RawFigure("ToPurchase", kFilm)), 750);
}

TEST_P(RawPass, NeedPurchasePerPlant) {
  struct Case {
    const char* name;
    double inStock;
    db::Value plantId;
    double expected;
  };
  // OpenOrders 500, OpenPo 100; minimum stock 50 (plant 2: 20, plant 3: 30).
  const Case cases[] = {
      {"shortfall plus minimum", 300, 1, 150},
      {"enough in stock", 500, 1, 0},
      {"plant 2 minimum", 300, 2, 120},
      {"plant 3 minimum", 300, 3, 130},
      {"no plant number", 300, db::Value(), 150},
  };
  // Takes 500 - 100 - 300 = 100 short, then adds the minimum chosen by plant Id: 50 by default, 20
  // for plant 2 and 30 for plant 3. With 500 in stock, 500 - 100 - 500 + 50 = -50 ends at 0.
  for (const Case& c : cases) {
    Fixture db;
    AddSystem(db, true);
    AddRaw(db, kFilm, {{"Inactive", false}, {"MinStock", 50}, {"MinStock2", 20}, {"MinStock3", 30}});
    db.Insert("Plant", {{"Plant", "P1"}, {"ID", c.plantId}});
    AddStockRoll(db, kFilm, c.inStock, {{"Plant", "P1"}});
    db.Insert("PoHead", {{"PO", 1}, {"Date", "2023-01-01"}, {"Plant", "P1"}});
    db.Insert("PoTran", {{"PO", 1}, {"Item", 1}, {"ITEMNO", kFilm}, {"Quantity", 100.0}, {"Package", 0.0}});
    db.Insert("Order", {{"Order", 1}, {"RawDesc", kFilm}, {"TypeFilm", "POLY"}, {"Colors", 2.0},
                        {"Total", 500.0}, {"Quantity", 10.0}, {"Lipat", ""}, {"TypeofOrder", "NEW"},
                        {"Date", "2023-01-01"}, {"Plant", "P1"}});
    db.Insert("OrdLam", {{"Order", 1}});
    db.Insert("OrderExt", {{"Order", 1}});
    RunWindow(db);
    EXPECT_EQ(Real(db, "SELECT OpenOrders FROM RawPlant"), 500) << c.name;
    EXPECT_EQ(Real(db, "SELECT NeedPurchase FROM RawPlant"), c.expected) << c.name;
  }
}

// --- the loop: pounds available and quantity to purchase -----------------------

TEST_P(RawPass, PurchaseQuantityOfEveryRawMaterial) {
  // Inactive raw materials keep their stored figures, so the loop's rule shows alone.
  struct Case {
    // Each raw material is inactive and starts with ToPurchase 999, so the loop's overwrite shows.
    const char* desc;
    Row figures;
    double available, toPurchase;
  };
  // A's available is 20.5 - 0.5 = 20, while its purchase uses Lbs, 100 - 30 - 20.5 = 49.5, rounded
  // to 50. F's null figures all read as 0.
  const Case cases[] = {
      {"A", {{"NeedOrder", 100}, {"OnOrder", 30}, {"Lbs", 20.5}, {"LbsOrders", 0.5}}, 20, 50},
      {"B", {{"NeedOrder", 100}, {"OnOrder", 30}, {"Lbs", 21.5}}, 21.5, 48},
      {"C", {{"NeedOrder", 0}, {"OnOrder", 0}, {"Lbs", 0.0}, {"MinStock", 25}}, 0, 25},
      {"D", {{"NeedOrder", 10}, {"OnOrder", 0}, {"Lbs", 100.0}, {"MinStock", 25}}, 100, 0},
      {"E", {{"NeedOrder", 40}, {"OnOrder", 0}, {"Lbs", 0.0}, {"MinStock", 25}}, 0, 65},
      {"F", {}, 0, 0},  // every figure null
  };
  Fixture db;
  AddSystem(db);
  for (const Case& c : cases) {
    Row row = c.figures;
    row.push_back({"Inactive", true});
    row.push_back({"ToPurchase", 999});
    AddRaw(db, c.desc, row);
  }
  RunWindow(db);
  for (const Case& c : cases) {
    // Lbs and LbsOrders are kept for inactive raw materials, so available is their stored
    // difference.
    EXPECT_DOUBLE_EQ(Real(db, RawFigure("LbsAvailable", c.desc)), c.available) << c.desc;
    EXPECT_EQ(Real(db, RawFigure("ToPurchase", c.desc)), c.toPurchase) << c.desc;
  }
}

// Three active raw materials, one with a quote and one with comment marks, each get their own need
// total; the last active one in description order leaves its rows in SetTemp.
TEST_P(RawPass, EveryActiveRawMaterialGetsItsNeeds) {
  Fixture db;
  AddSystem(db);
  const std::string quoted = "O'NEIL 2 MIL";
  // Comment marks inside a description are part of it.
  const char* aFilm = "A //FILM -- 2";
  AddRaw(db, "B FILM", {{"Inactive", false}});
  AddRaw(db, quoted, {{"Inactive", false}});
  AddRaw(db, aFilm, {{"Inactive", false}});
  AddRaw(db, "Z FILM", {{"Inactive", true}, {"NeedOrder", 7}});
  AddNeedOrder(db, 1, {aFilm, "POLY", 2}, false);
  // Order 2's first layer is the comment-marked film, unprinted, so it needs its layer total of
  // 100 of that film.
  AddNeedOrder(db, 2, {"B FILM", "POLY", 0, false, aFilm}, false);
  AddNeedOrder(db, 3, {quoted.c_str(), "POLY", 2}, false);
  // Only orders 1 to 3 exist yet, so their totals become 10, 20 and 30; the lamination totals stay
  // 100 to 400.
  db.Exec("UPDATE \"Order\" SET Total = 10 * \"Order\"");
  // Added after the update, order 4 keeps a total of 1000, but its film is inactive.
  AddNeedOrder(db, 4, {"Z FILM", "POLY", 2}, false);
  RunWindow(db);
  // 10 from order 1's own printed film plus 100 from order 2's first layer.
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", aFilm)), 10 + 100);
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", "B FILM")), 0);  // unprinted, neither slit nor bags
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", quoted)), 30);
  EXPECT_EQ(Real(db, RawFigure("ToPurchase", quoted)), 30);
  EXPECT_EQ(Real(db, RawFigure("NeedOrder", "Z FILM")), 7);  // inactive: not recomputed
  // SetTemp holds the rows of the last active raw material in description order.
  EXPECT_EQ(Real(db, "SELECT COUNT(*) FROM SetTemp"), 1);
  // Sorted, A //FILM, B FILM and O'NEIL come before the inactive Z FILM, so O'NEIL's single order
  // 3 is what remains in SetTemp.
  EXPECT_EQ(Real(db, "SELECT OrderNo FROM SetTemp"), 3);
}

TEST_P(RawPass, RawMaterialWithoutDescriptionGetsNoNeeds) {
  Fixture db;
  AddSystem(db);
  AddRaw(db, "", {{"Inactive", false}, {"NeedOrder", 5}});
  // An order whose lamination layers are all empty.
  AddNeedOrder(db, 1, {"OTHER", "POLY", 2}, false);
  // The empty layers of the order would match an empty description, and the stored need of 5 shows
  // the empty-described raw material was skipped.
  RunWindow(db);
  EXPECT_EQ(Real(db, "SELECT NeedOrder FROM Raw"), 5);
  // With nothing on order or in stock, the purchase follows the kept need: 5.
  EXPECT_EQ(Real(db, "SELECT ToPurchase FROM Raw"), 5);
}

TEST_P(RawPass, EmptyRawTable) {
  Fixture db;
  AddSystem(db);
  db.Insert("Order", {{"Order", 1}, {"RawDesc", ""}, {"TypeFilm", "POLY"}, {"Colors", 2.0},
                      {"Total", 500.0}, {"Quantity", 10.0}, {"Lipat", ""}, {"TypeofOrder", "NEW"},
                      {"Date", "2023-01-01"}});
  db.Insert("OrdLam", {{"Order", 1}});
  db.Insert("OrderExt", {{"Order", 1}});
  // The only order names an empty raw material, and the Raw table holds no rows.
  RunWindow(db);
  // With no active raw material the need script does not run: no work table is made.
  EXPECT_EQ(db::Catalog(db.Db()).FindTable("SetTemp"), nullptr);
}

}  // namespace
}  // namespace quorvane
