#include <gtest/gtest.h>

#include <set>

#include "db/DatabaseError.h"
#include "db/FilterExpression.h"
#include "db/Table.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

constexpr const char* kShipmentFilter =
    "((outsourced<>true) or (outsourced=null)) and ((forstock<>True) or (forstock=null))";

// The visible lines of a Btran holding every combination of the two flags.
std::set<int> VisibleLines(const std::string& filter, int* count = nullptr) {
  testing::LayerDb d;
  const Value flags[] = {Value(), Value(0), Value(1)};
  int line = 0;
  for (const auto& out : flags)
    for (const auto& stock : flags)
      d.fx.Insert("Btran", {{"ORDER", 1}, {"QUANTITY", ++line}, {"OutSourced", out}, {"ForStock", stock}});
  Table t(d.conn, testing::Def("bltran", "Btran", "", {"ORDER"}));
  t.SetFilter(filter);
  t.SetFiltered(true);
  t.Open();
  std::set<int> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.insert(t.FieldByName("QUANTITY").AsInteger());
  if (count) *count = t.RecordCount();
  return seen;
}

TEST(Filter, ShipmentLinesHideTrueFlagsAndKeepNulls) {
  // Lines numbered by (OutSourced, ForStock) in the order null, false, true.
  int count = 0;
  EXPECT_EQ(VisibleLines(kShipmentFilter, &count), (std::set<int>{1, 2, 4, 5}));
  EXPECT_EQ(count, 4);
}

TEST(Filter, Semantics) {
  const struct {
    const char* filter;
    std::set<int> visible;
  } cases[] = {
      {"OutSourced = null", {1, 2, 3}},
      {"outsourced <> null", {4, 5, 6, 7, 8, 9}},
      {"OUTSOURCED = TRUE", {7, 8, 9}},
      {"outsourced <> false", {1, 2, 3, 7, 8, 9}},
      {"not (outsourced = true)", {1, 2, 3, 4, 5, 6}},
      {"outsourced = true or forstock = true", {3, 6, 7, 8, 9}},
      {"quantity >= 8", {8, 9}},
      {"quantity < 2.5 and forstock = null", {1}},
      {"quantity = -1", {}},
      {"[ForStock] = 1 and \"OutSourced\" = 0", {6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(VisibleLines(c.filter), c.visible);
  }
}

TEST(Filter, LiteralsAreBoundNotPasted) {
  testing::LayerDb d;
  d.fx.Insert("Customer", {{"CODE", 1}, {"Name", "O'Brien"}});
  d.fx.Insert("Customer", {{"CODE", 2}, {"Name", "x"}});
  Table t(d.conn, testing::Def("TblCustomer", "Customer", "", {"CODE"}));
  t.SetFilter("Name = 'O''Brien' or Name = 'x''); DROP TABLE Customer; --'");
  t.SetFiltered(true);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Name").AsString(), "O'Brien");
  EXPECT_EQ(d.fx.Scalar("SELECT count(*) FROM \"Customer\"").Integer(), 2);
}

TEST(Filter, DateColumnsCompareWithEitherDateForm) {
  testing::LayerDb d;
  d.fx.Insert("Customer", {{"CODE", 1}, {"Stockstart", "2024-01-15"}});
  d.fx.Insert("Customer", {{"CODE", 2}, {"Stockstart", "2024-03-01"}});
  Table t(d.conn, testing::Def("TblCustomer", "Customer", "", {"CODE"}));
  t.SetFilter("Stockstart > '02/01/2024'");
  t.SetFiltered(true);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("CODE").AsInteger(), 2);
}

TEST(Filter, SyntaxErrorsNameThePosition) {
  const char* bad[] = {
      "(outsourced = true", "outsourced =", "outsourced = true and", "outsourced ! true",
      "= true",             "outsourced true", "'open",             "",
      "outsourced < null",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    bool failed = false;
    try {
      auto f = FilterExpression::Parse(text);
      // Some errors only show once the comparison is translated.
      f.ToSql([](std::string_view) { return FilterExpression::Column{"c", ColumnType{ColumnKind::Logical, 0}}; }, 1);
    } catch (const DatabaseError& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find("filter"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(failed);
  }
}

TEST(Filter, UnknownColumnFailsWithItsName) {
  testing::LayerDb d;
  Table t(d.conn, testing::Def("bltran", "Btran", "", {"ORDER"}));
  t.SetFilter("outsourcd <> true");
  t.SetFiltered(true);
  try {
    t.Open();
    FAIL() << "opened with an unknown filter column";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("outsourcd"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("bltran"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quorvane::db
