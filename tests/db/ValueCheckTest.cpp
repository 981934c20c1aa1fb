// Values not of their column's kind are found, each with its table, row, column and
// value; values of their kind and nulls are not.
#include <gtest/gtest.h>

#include "db/BackgroundValueCheck.h"
#include "db/DatabaseFactory.h"
#include "db/ValueCheck.h"
#include "tests/support/Fixture.h"

namespace quorvane::db {
namespace {

TEST(ValueCheck, ListsEveryValueNotOfItsColumnsKind) {
  struct Case {
    const char* column;  // of "Order"
    Value value;
    const char* shown;   // nullptr: of its kind
  };
  const Case cases[] = {
      {"Date", Value("2024-03-14"), nullptr},
      {"Date", Value(), nullptr},
      {"Date", Value("2024-02-30"), "'2024-02-30'"},
      {"Date", Value("13/45/2024"), "'13/45/2024'"},
      {"Date", Value("03/14/2024"), "'03/14/2024'"},  // a date, but not in the stored form
      {"Date", Value(""), "''"},
      {"Date", Value(45000), "45000"},
      {"Quantity", Value(12.5), nullptr},
      {"Quantity", Value("12 pcs"), "'12 pcs'"},
      {"Quantity", Value(""), "''"},
      {"Price", Value("abc"), "'abc'"},
      {"Printing", Value(1), nullptr},
      {"Printing", Value(0), nullptr},
      {"Printing", Value(2), "2"},
      {"Printing", Value("T"), "'T'"},
      {"Printing", Value(1.5), "1.5"},  // stored as a real, not a logical
      {"Printing", Value(-1), "-1"},
  };
  testing::Fixture fx;
  std::vector<InvalidValue> expected;
  for (const Case& c : cases) {
    fx.Insert("Order", {{c.column, c.value}});
    const std::int64_t row = fx.Scalar("SELECT max(rowid) FROM \"Order\"").Integer();
    if (c.shown) expected.push_back({"Order", RowId(row), c.column, c.shown});
  }
  fx.Insert("OrderRolls", {{"Time", "25:00:00"}});
  fx.Insert("OrderRolls", {{"Time", "07:30:00"}});
  fx.Insert("OrderRolls", {{"Time", "7:30:00"}});
  expected.push_back({"OrderRolls", RowId(1), "Time", "'25:00:00'"});
  expected.push_back({"OrderRolls", RowId(3), "Time", "'7:30:00'"});

  const InvalidValues found = FindInvalidValues(fx.Db(), 100);
  EXPECT_EQ(found.count, static_cast<std::int64_t>(expected.size()));
  ASSERT_EQ(found.listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].column + " = " + expected[i].value);
    EXPECT_EQ(found.listed[i].table, expected[i].table);
    EXPECT_EQ(found.listed[i].row, expected[i].row);
    EXPECT_EQ(found.listed[i].column, expected[i].column);
    EXPECT_EQ(found.listed[i].value, expected[i].value);
  }
  // Past the limit they are counted, not listed.
  const InvalidValues few = FindInvalidValues(fx.Db(), 2);
  EXPECT_EQ(few.listed.size(), 2u);
  EXPECT_EQ(few.count, found.count);
}

// Given the columns to check (any letter case), the check lists what the whole check
// lists for those columns, in the same order, and nothing of the others.
TEST(ValueCheck, OfChosenColumnsListsWhatTheWholeCheckListsForThem) {
  testing::Fixture fx;
  fx.Insert("Order", {{"Date", "2024-02-30"}, {"Lbs", "heavy"}, {"Quantity", 3}});
  fx.Insert("Order", {{"Date", "2024-02-28"}, {"Lbs", "x"}, {"Quantity", "3 pcs"}});
  fx.Insert("OrderRolls", {{"Time", "25:00:00"}, {"Imp", "many"}});
  const InvalidValues all = FindInvalidValues(fx.Db(), 100);
  const InvalidValues chosen = FindInvalidValues(fx.Db(), {{"order", {"DATE", "quantity"}}, {"OrderRolls", {"Time"}}}, 100);
  std::vector<InvalidValue> expected;
  for (const InvalidValue& v : all.listed)
    if (v.column != "Lbs" && v.column != "Imp") expected.push_back(v);
  ASSERT_EQ(all.count, 6);
  EXPECT_EQ(chosen.count, 3);
  ASSERT_EQ(chosen.listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(chosen.listed[i].table, expected[i].table);
    EXPECT_EQ(chosen.listed[i].row, expected[i].row);
    EXPECT_EQ(chosen.listed[i].column, expected[i].column);
    EXPECT_EQ(chosen.listed[i].value, expected[i].value);
  }
}

// The check beside the run reads the database as it was when the check started: a
// value written afterwards (by the run, or by another program) neither adds to nor
// removes from the list. A file in rollback-journal mode is checked at once, which
// gives the same answer.
TEST(ValueCheck, InTheBackgroundSeesTheDatabaseAsItWasWhenStarted) {
  for (const char* journal : {"WAL", "DELETE"}) {
    SCOPED_TRACE(journal);
    testing::Fixture fx;
    fx.Exec(std::string("PRAGMA journal_mode=") + journal);
    fx.Insert("Order", {{"Date", "2024-02-30"}});
    fx.Insert("Order", {{"Date", "2024-02-28"}});
    BackgroundValueCheck check(SqliteUri(fx.Path()), {{"Order", {"Date", "Quantity"}}}, 100);
    fx.Exec("UPDATE \"Order\" SET \"Date\" = CASE rowid WHEN 1 THEN '2024-02-29' ELSE '13/45/2024' END");
    fx.Insert("Order", {{"Quantity", "12 pcs"}});
    const InvalidValues found = check.Result();
    EXPECT_EQ(found.count, 1);
    ASSERT_EQ(found.listed.size(), 1u);
    EXPECT_EQ(found.listed[0].row, RowId(1));
    EXPECT_EQ(found.listed[0].value, "'2024-02-30'");
  }
}

}  // namespace
}  // namespace quorvane::db
