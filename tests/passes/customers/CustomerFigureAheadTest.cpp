// The customer figures read ahead: the grouped statement derived from a per-customer
// figure script gives each customer exactly the script's value, to the cent (nulls,
// padded texts, customers without orders included), on every backend; scripts of
// another shape are not grouped; and on a server a value is served only within the
// snapshot that read it, and a grouped read that fails leaves its customers to their
// own scripts. Counted in reads and round trips, never timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/AsciiCase.h"
#include "db/Connection.h"
#include "db/Currency.h"
#include "db/Database.h"
#include "db/GuardedUnit.h"
#include "db/Query.h"
#include "db/StoredScripts.h"
#include "passes/customers/CustomerFigureAhead.h"
#include "passes/customers/GroupedFigureScript.h"
#include "passes/customers/OpenOrderScripts.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {

using db::Value;
using testing::Fixture;
using testing::Row;

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

template <size_t N>
std::vector<std::string> Lines(const std::array<std::string, N>& lines) {
  return {lines.begin(), lines.end()};
}

std::vector<std::string> StoredOpenOrderLines() { return Lines(*db::StoredScript("QryUpdOpenOrd")); }
std::vector<std::string> StockLines() { return Lines(StockValueTemplate()); }

// ---- the shape of a script that can be grouped ------------------------------------

std::vector<std::string> Script(const std::string& body) {
  return {std::string(kDeclareSelCode), SelectionLine(1), body};
}

TEST(GroupedFigureScriptShape, TheFigureScriptsOfTheLoopAreGrouped) {
  for (const auto& lines : {StoredOpenOrderLines(), StockLines(), Script("select sum(x) as v from T where selcode = \"Code\"")}) {
    const auto grouped = GroupedFigureScript::From(lines);
    ASSERT_TRUE(grouped.has_value()) << lines.back();
    EXPECT_TRUE(db::AsciiEqualIgnoringCase(grouped->KeyColumn(), "Code"));
  }
  EXPECT_EQ(GroupedFigureScript::From(StockLines())->Table(), "Order");
}

TEST(GroupedFigureScriptShape, OtherScriptsAreLeftToRunPerCustomer) {
  const char* const kNotGrouped[] = {
      // A value that is not null over no rows, or a column outside an aggregate.
      "select count(*) as v from T where \"Code\" = selcode",
      "select sum(x) + 1 as v from T where \"Code\" = selcode",
      "select iif(sum(x) is null, 0, sum(x)) as v from T where \"Code\" = selcode",
      "select x as v from T where \"Code\" = selcode",
      "select sum(x) as v, y from T where \"Code\" = selcode",
      // The customer elsewhere than in one top-level equality with a column.
      "select sum(x + selcode) as v from T where \"Code\" = selcode",
      "select sum(x) as v from T where \"Code\" = selcode or \"Code\" = 0",
      "select sum(x) as v from T where \"Code\" = selcode and y < selcode",
      "select sum(x) as v from T where \"Code\" = selcode + 0",
      "select sum(x) as v from T where y > 0",
      // More than one table, rows already grouped, more than one statement.
      "select sum(x) as v from T inner join U on U.k = T.k where T.\"Code\" = selcode",
      "select sum(x) as v from T where \"Code\" = selcode group by y",
      "select sum(x) as v from T where \"Code\" = selcode; select 1",
      "update T set x = 1 where \"Code\" = selcode",
      "select sum(x) as v from T where \"Code\" = selcode)",  // not even a script
  };
  for (const char* body : kNotGrouped) EXPECT_FALSE(GroupedFigureScript::From(Script(body)).has_value()) << body;
  // SiteA1's script repairs the orders before it sums them.
  std::vector<std::string> siteA1 = Lines(SiteA1OpenOrderTemplate());
  EXPECT_FALSE(GroupedFigureScript::From(siteA1).has_value());
}

// ---- the same values as the per-customer scripts ----------------------------------

class CustomerFigureAheadTest : public testing::BackendTest {
 protected:
  void Connect() {
    run_.SetDatabase(db_.Uri());
    run_.Connect();
  }
  void Order(int order, int code, Row more) {
    more.push_back({"Order", order});
    more.push_back({"Code", code});
    db_.Insert("Order", more);
  }
  // The script's value for CODE run for that customer alone, as the loop reads it.
  db::Currency PerCustomer(const std::vector<std::string>& lines, std::int64_t code) {
    db::Query q(run_, "QryFigure");
    DeclareLike(q, lines);
    for (const auto& line : lines) q.Add(line);
    q.SetLine(kSelectionLineIndex, SelectionLine(code));
    q.Open();
    return q.FieldByName("OpenOrd").AsCurrency();
  }
  // The result field as the window declares it for each script.
  static void DeclareLike(db::Query& q, const std::vector<std::string>& lines) {
    if (lines == StoredOpenOrderLines()) q.DeclareField("OpenOrd", db::ColumnKind::Float);
    else q.DeclareField("OpenOrd", db::ColumnKind::Money, /*strictMoney=*/true);
  }
  std::int64_t Trips() { return run_.Database().RoundTrips(); }

  // Connected, each group of units one snapshot, as the customer loop runs.
  void ConnectInGroups() {
    Connect();
    run_.SetSnapshotGroups(true);
  }
  // The stock value of CODE from `ahead_`, in a customer's guarded unit.
  std::optional<db::Currency> FindStock(std::int64_t code, const std::vector<Value>& next) {
    std::optional<db::Currency> value;
    db::RunGuarded(run_, [&] { value = ahead_.Find(StockLines(), code, [&] { return next; }); });
    return value;
  }

  Fixture db_;
  db::Connection run_;
  CustomerFigureAhead ahead_{run_, "QryUpdOpenStock ahead", "OpenOrd"};
  db::Query stock_{run_, "QryUpdOpenStock"};

 public:
  CustomerFigureAheadTest() {
    DeclareLike(stock_, StockLines());
    ahead_.DeclareFieldsLike(stock_);
  }
};
QUORVANE_ON_BOTH_BACKENDS(CustomerFigureAheadTest);

TEST_P(CustomerFigureAheadTest, TheGroupedStatementGivesEachCustomerTheScriptsValue) {
  const Row open = {{"TypeofOrder", "REGULAR"}, {"Lipat", ""}, {"CommPaid", false}, {"Unit", "Feet"}};
  // OPEN with the columns of MORE set.
  const auto with = [&open](const Row& more) {
    Row row;
    for (const auto& column : open)
      if (std::none_of(more.begin(), more.end(), [&](const auto& m) { return m.first == column.first; }))
        row.push_back(column);
    row.insert(row.end(), more.begin(), more.end());
    return row;
  };
  // 1: thirds of a cent that add up across orders; a padded unit; a null BagRoll.
  Order(1, 1, with({{"Quantity", 3.0}, {"TotalPrice", 10.0}, {"Totproduct", 1.0}, {"Instock", 1.0},
                    {"Billed", 0.0}, {"Shipped", 0.0}}));
  Order(2, 1, with({{"Unit", "Rolls  "}, {"BagRoll", Value()}, {"AmtPerCart", 7.0}, {"Quantity", 3.0},
                    {"TotalPrice", 10.01}, {"Totproduct", 2.0}, {"Instock", 2.0}, {"Billed", 1.0}, {"Shipped", 0.0}}));
  // 2: a null Commpaid and a null HideOrder, a null Instock and Billed.
  Order(3, 2, with({{"CommPaid", Value()}, {"Quantity", 7.0}, {"TotalPrice", 1.0}, {"Instock", 3.0}}));
  Order(4, 2, with({{"HideOrder", Value()}, {"Quantity", 9.0}, {"TotalPrice", 2.0}, {"Totproduct", 0.0},
                    {"Instock", Value()}, {"Billed", Value()}, {"Shipped", 0.0}}));
  // 3 has no orders; 5 only orders both scripts leave out.
  Order(5, 5, with({{"Quantity", 0.0}, {"TotalPrice", 4.0}, {"Instock", 0.0}}));
  Order(6, 5, with({{"Quantity", 1.0}, {"TotalPrice", 0.0}, {"Instock", 2.0}, {"TypeofOrder", "CANCELED"}}));
  // 8: negative figures; 13 at the end of the range; 14 just past it.
  Order(7, 8, with({{"Quantity", 4.0}, {"TotalPrice", -3.0}, {"Totproduct", 1.0}, {"Instock", 5.0},
                    {"Billed", 2.0}, {"Shipped", 1.0}}));
  Order(8, 13, with({{"Quantity", 6.0}, {"TotalPrice", 1e9 / 3}, {"Totproduct", 5.0}, {"Instock", 4.0},
                     {"Billed", 2.0}, {"Shipped", 1.0}}));
  Order(9, 14, with({{"Quantity", 2.0}, {"TotalPrice", 8.0}, {"Instock", 1.0}}));
  Connect();
  for (const auto& lines : {StoredOpenOrderLines(), StockLines()}) {
    SCOPED_TRACE(lines == StockLines() ? "stock value" : "stored open-order value");
    const auto grouped = GroupedFigureScript::From(lines);
    ASSERT_TRUE(grouped.has_value());
    db::Query q(run_, "QryGrouped");
    DeclareLike(q, lines);
    q.SetText(grouped->Text(1, 13));
    q.Open();
    std::map<std::int64_t, db::Currency> values;
    for (; !q.Eof(); q.Next()) values[q.FieldByName(GroupedFigureScript::kCodeColumn).AsInteger()] = q.FieldByName("OpenOrd").AsCurrency();
    q.Close();
    EXPECT_FALSE(values.contains(14)) << "past the range";
    int nonZero = 0;
    for (std::int64_t code = 1; code <= 13; ++code) {
      const db::Currency expected = PerCustomer(lines, code);
      const auto it = values.find(code);
      EXPECT_EQ(it == values.end() ? 0 : it->second.Units(), expected.Units()) << "customer " << code;
      nonZero += expected.Units() != 0;
    }
    EXPECT_GE(nonZero, 3) << "the cases value something";
  }
}

// ---- served within its snapshot only ------------------------------------------------

TEST_P(CustomerFigureAheadTest, OnAServerAReadServesItsSnapshotOnly) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "an embedded database keeps the per-customer path";
  for (int code = 1; code <= 5; ++code)
    Order(code, code, {{"TypeofOrder", "REGULAR"}, {"Unit", "Feet"}, {"Quantity", 10.0}, {"TotalPrice", 1.0 * code},
                       {"Instock", 2.0}});
  ConnectInGroups();
  const std::vector<Value> next = {Value(std::int64_t{2}), Value(std::int64_t{3}), Value(std::int64_t{4}),
                                   Value(std::int64_t{5})};
  const auto find = [&](std::int64_t code) { return FindStock(code, next); };
  EXPECT_EQ(find(1)->Units(), 2000);
  const std::int64_t before = Trips();
  for (std::int64_t code = 2; code <= 5; ++code) EXPECT_EQ(find(code)->Units(), 2000 * code) << code;
  EXPECT_EQ(ahead_.Reads(), 1);
  run_.CommitWork();
  EXPECT_LE(Trips() - before, 1) << "the group's commit only";

  // Another program changes an order between two groups: the next group reads again.
  db_.Exec("UPDATE \"Order\" SET Instock = 4 WHERE \"Order\" = 3");
  EXPECT_EQ(find(3)->Units(), 12000);
  EXPECT_EQ(ahead_.Reads(), 2);
  // The run's own statement writes the orders within the group: read again.
  db::Query update(run_, "QryUpdate");
  update.SetText("UPDATE \"Order\" SET Instock = 1 WHERE \"Order\" = 4");
  update.ExecSQL();
  EXPECT_EQ(find(4)->Units(), 4000);
  EXPECT_EQ(ahead_.Reads(), 3);
  run_.CommitWork();
}

// At SiteB the open-order script runs for each customer between its stock values; it
// writes its own temporary table only, so the stock values read ahead keep serving.
TEST_P(CustomerFigureAheadTest, AScriptWritingOnlyItsTemporaryTableKeepsTheReadServing) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "an embedded database keeps the per-customer path";
  for (int code = 1; code <= 4; ++code)
    Order(code, code, {{"TypeofOrder", "REGULAR"}, {"Unit", "Feet"}, {"Quantity", 10.0}, {"TotalPrice", 1.0 * code},
                       {"Instock", 2.0}, {"Price", 1.0}, {"Unitm", "M"}, {"CommPaid", false}});
  ConnectInGroups();
  db::Query siteB(run_, "QryUpdOpenOrdVrn");
  siteB.SetText(*db::StoredScript("QryUpdOpenOrdVrn"));
  const std::vector<Value> next = {Value(std::int64_t{2}), Value(std::int64_t{3}), Value(std::int64_t{4})};
  for (std::int64_t code = 1; code <= 4; ++code) {
    db::RunGuarded(run_, [&] {
      siteB.Close();
      siteB.SetLine(kSelectionLineIndex, SelectionLine(code));
      siteB.Open();
      EXPECT_EQ(ahead_.Find(StockLines(), code, [&] { return next; })->Units(), 2000 * code) << code;
    });
  }
  EXPECT_EQ(ahead_.Reads(), 1);
  run_.CommitWork();
}

// Customer 2's stock script divides by zero: the grouped read still serves the others
// and leaves customer 2 to its own script, where it fails alone. Customer 5's overflows
// (an error the grouped statement cannot set aside): that read fails as a whole, its
// customers go to their own scripts, and the customers after them are read together
// again.
TEST_P(CustomerFigureAheadTest, ACustomerWhoseScriptFailsIsLeftToItsScript) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "an embedded database keeps the per-customer path";
  for (int code = 1; code <= 8; ++code)
    Order(code, code, {{"TypeofOrder", "REGULAR"}, {"Unit", code == 2 ? "Rolls" : "Feet"}, {"BagRoll", 0.0},
                       {"AmtPerCart", 0.0}, {"Quantity", 10.0}, {"TotalPrice", code == 5 ? 1e14 : 1.0},
                       {"Instock", code == 5 ? 1e300 : 1.0}});
  ConnectInGroups();
  const auto find = [&](std::int64_t code, const std::vector<Value>& next) { return FindStock(code, next); };
  std::vector<Value> codes;
  for (std::int64_t code = 1; code <= 8; ++code) codes.emplace_back(code);
  const auto after = [&](std::int64_t code, std::int64_t last) {
    return std::vector<Value>(codes.begin() + code, codes.begin() + last);
  };
  EXPECT_EQ(find(1, after(1, 3))->Units(), 1000);
  EXPECT_FALSE(find(2, after(2, 3)).has_value());
  EXPECT_EQ(find(3, after(3, 3))->Units(), 1000);
  EXPECT_EQ(ahead_.Reads(), 1);
  EXPECT_EQ(ahead_.FailedReads(), 0);
  EXPECT_THROW(db::RunGuarded(run_, [&] { (void)PerCustomer(StockLines(), 2); }), db::DatabaseError);

  EXPECT_FALSE(find(4, after(4, 6)).has_value());
  EXPECT_FALSE(find(5, after(5, 6)).has_value());
  EXPECT_FALSE(find(6, after(6, 6)).has_value());
  EXPECT_EQ(ahead_.FailedReads(), 1);
  EXPECT_EQ(find(7, after(7, 8))->Units(), 1000);
  EXPECT_EQ(find(8, {})->Units(), 1000);
  EXPECT_EQ(ahead_.Reads(), 2);
  EXPECT_THROW(db::RunGuarded(run_, [&] { (void)PerCustomer(StockLines(), 5); }), db::DatabaseError);
  EXPECT_EQ(PerCustomer(StockLines(), 6).Units(), 1000);
  run_.CommitWork();
}

// An embedded database answers within the process: nothing is read ahead.
TEST_P(CustomerFigureAheadTest, NothingIsReadAheadOnAnEmbeddedDatabase) {
  if (GetParam() != testing::Backend::Sqlite) GTEST_SKIP() << "a server reads ahead";
  Order(1, 1, {{"TypeofOrder", "REGULAR"}, {"Unit", "Feet"}, {"Quantity", 10.0}, {"TotalPrice", 1.0}, {"Instock", 2.0}});
  ConnectInGroups();
  db::RunGuarded(run_, [&] { EXPECT_FALSE(ahead_.Find(StockLines(), 1, [] { return std::vector<Value>{}; }).has_value()); });
  EXPECT_EQ(ahead_.Reads(), 0);
  run_.CommitWork();
}

}  // namespace
}  // namespace quorvane
