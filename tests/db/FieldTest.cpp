#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "db/DatabaseError.h"
#include "db/Field.h"
#include "db/Table.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

Field Loaded(ColumnKind kind, Value v) {
  Field f("F", ColumnType{kind, kind == ColumnKind::Text ? 10 : 0});
  f.Load(std::move(v));
  return f;
}

// The reading conventions: every pass relies on them.
TEST(FieldRead, Conventions) {
  struct Case {
    ColumnKind kind;
    Value stored;
    std::string asString;
    std::int32_t asInteger;
    double asFloat;
    bool asBoolean;
  };
  const Case cases[] = {
      {ColumnKind::Float, Value(), "", 0, 0.0, false},
      {ColumnKind::Float, Value(2.5), "2.5", 2, 2.5, true},      // halves to even
      {ColumnKind::Float, Value(3.5), "3.5", 4, 3.5, true},
      {ColumnKind::Float, Value(-2.5), "-2.5", -2, -2.5, true},
      {ColumnKind::Float, Value(2.4999), "2.4999", 2, 2.4999, true},
      {ColumnKind::Float, Value(3.0), "3", 3, 3.0, true},         // a whole real prints without ".0"
      {ColumnKind::Float, Value(0.1), "0.1", 0, 0.1, true},
      {ColumnKind::Float, Value(0.1 + 0.2), "0.3", 0, 0.1 + 0.2, true},
      {ColumnKind::Float, Value(123456.789), "123456.789", 123457, 123456.789, true},
      {ColumnKind::Money, Value(1.23456), "1.2346", 1, 1.23456, true},
      {ColumnKind::Integer, Value(7), "7", 7, 7.0, true},
      {ColumnKind::Integer, Value(), "", 0, 0.0, false},
      {ColumnKind::Text, Value("12   "), "12", 12, 12.0, false},  // trailing blanks go
      {ColumnKind::Text, Value("  12  "), "  12", 12, 12.0, false},
      {ColumnKind::Text, Value("2.5"), "2.5", 2, 2.5, false},
      {ColumnKind::Text, Value(""), "", 0, 0.0, false},
      {ColumnKind::Text, Value(), "", 0, 0.0, false},
      {ColumnKind::Logical, Value(1), "True", 1, 1.0, true},
      {ColumnKind::Logical, Value(0), "False", 0, 0.0, false},
      {ColumnKind::Logical, Value(), "", 0, 0.0, false},
  };
  for (const auto& c : cases) {
    const Field f = Loaded(c.kind, c.stored);
    SCOPED_TRACE(KindName(ColumnType{c.kind, 0}) + " '" + c.asString + "'");
    EXPECT_EQ(f.AsString(), c.asString);
    EXPECT_EQ(f.AsInteger(), c.asInteger);
    EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat);
    if (c.kind != ColumnKind::Text) {
      EXPECT_EQ(f.AsBoolean(), c.asBoolean);
    }
    EXPECT_EQ(f.IsNull(), c.stored.IsNull());
  }
}

TEST(FieldRead, CurrencyRoundsToFourDecimalsHalvesAwayFromZero) {
  const struct {
    Value stored;
    std::int64_t units;
  } cases[] = {
      {Value(), 0},          {Value(1.23456), 12346}, {Value(0.00005), 1},
      {Value(-0.00005), -1}, {Value(12), 120000},     {Value("4.5"), 45000},
  };
  for (const auto& c : cases) EXPECT_EQ(Loaded(ColumnKind::Money, c.stored).AsCurrency().Units(), c.units);
}

TEST(FieldRead, Dates) {
  EXPECT_EQ(Loaded(ColumnKind::Date, Value()).AsDateTime(), Date());  // 30 December 1899
  EXPECT_EQ(Loaded(ColumnKind::Date, Value("2024-03-14")).AsDateTime(), Date::FromYmd(2024, 3, 14));
  EXPECT_EQ(Loaded(ColumnKind::Date, Value("03/14/2024")).AsDateTime(), Date::FromYmd(2024, 3, 14));
  EXPECT_THROW(Loaded(ColumnKind::Date, Value("2024-02-30")).AsDateTime(), DatabaseError);
  // An empty text is no date either: read as day 0 it would silently count as "before
  // every start date".
  EXPECT_THROW(Loaded(ColumnKind::Date, Value("")).AsDateTime(), DatabaseError);
  EXPECT_THROW(Loaded(ColumnKind::Date, Value("  ")).AsDateTime(), DatabaseError);
}

TEST(FieldRead, UnconvertibleValuesAreErrors) {
  EXPECT_THROW(Loaded(ColumnKind::Text, Value("abc")).AsInteger(), DatabaseError);
  EXPECT_THROW(Loaded(ColumnKind::Text, Value("12abc")).AsFloat(), DatabaseError);
  EXPECT_THROW(Loaded(ColumnKind::Integer, Value(std::int64_t{1} << 40)).AsInteger(), DatabaseError);
  EXPECT_THROW(Loaded(ColumnKind::Float, Value(3e9)).AsInteger(), DatabaseError);
  EXPECT_THROW(Loaded(ColumnKind::Text, Value("maybe")).AsBoolean(), DatabaseError);
}

// Values no figure can be computed from, and the messages that show them: a large
// integer as written, a text with its control characters escaped, an infinite figure
// (another program's overflow) refused rather than computed with.
TEST(FieldRead, OutOfRangeValuesAreErrorsThatShowTheValue) {
  struct Case {
    ColumnKind kind;
    Value stored;
    std::function<void(const Field&)> read;
    const char* message;
  };
  const Case cases[] = {
      {ColumnKind::Integer, Value(std::int64_t{9223372036854775807}), [](const Field& f) { f.AsInteger(); },
       "field F: 9223372036854775807 is not a valid 32-bit integer"},
      {ColumnKind::Text, Value(std::string("1\0" "2", 3)), [](const Field& f) { f.AsFloat(); },
       "field F: '1\\x002' is not a valid number"},
      {ColumnKind::Float, Value(std::numeric_limits<double>::infinity()), [](const Field& f) { f.AsFloat(); },
       "field F: inf is not a valid number"},
      {ColumnKind::Money, Value(-std::numeric_limits<double>::infinity()), [](const Field& f) { f.AsCurrency(); },
       "field F: -inf is not a valid number"},
      {ColumnKind::Date, Value(1e300), [](const Field& f) { f.AsDateTime(); }, "is not a valid date"},
      {ColumnKind::Date, Value(std::int64_t{3000000}), [](const Field& f) { f.AsDateTime(); },
       "field F: 3000000 is not a valid date"},
  };
  for (const Case& c : cases) {
    const Field f = Loaded(c.kind, c.stored);
    try {
      c.read(f);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FieldWrite, NeedsATableInEditState) {
  Field loose = Loaded(ColumnKind::Float, Value(1.0));
  EXPECT_THROW(loose.SetAsFloat(2.0), DatabaseError);

  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order", "Code"}));
  t.Open();
  EXPECT_THROW(t.FieldByName("Shipped").SetAsFloat(2.0), DatabaseError);
  EXPECT_FALSE(t.FieldByName("Shipped").Modified());
}

// What each write stores, read back from the file.
TEST(FieldWrite, StoredForms) {
  struct Case {
    std::string column;
    std::function<void(Field&)> write;
    Value stored;
  };
  const Case cases[] = {
      {"Code", [](Field& f) { f.SetAsFloat(2.5); }, Value(2)},  // halves to even
      {"Code", [](Field& f) { f.SetAsFloat(3.5); }, Value(4)},
      {"Code", [](Field& f) { f.SetAsFloat(-2.5); }, Value(-2)},
      {"Code", [](Field& f) { f.SetAsString(" 17 "); }, Value(17)},
      {"Price", [](Field& f) { f.SetAsFloat(1.00005); }, Value(1.0001)},  // money: halves away from zero
      {"Price", [](Field& f) { f.SetAsFloat(-1.00005); }, Value(-1.0001)},
      {"Price", [](Field& f) { f.SetAsCurrency(Currency::FromUnits(12345)); }, Value(1.2345)},
      {"Lipat", [](Field& f) { f.SetAsString("CLOSE   "); }, Value("CLOSE")},  // no trailing blanks
      {"Lipat", [](Field& f) { f.SetAsInteger(42); }, Value("42")},
      {"Due", [](Field& f) { f.SetAsDateTime(Date::FromYmd(2024, 3, 14)); }, Value("2024-03-14")},
      {"Due", [](Field& f) { f.SetAsString("3/4/2024"); }, Value("2024-03-04")},
      {"CommPaid", [](Field& f) { f.SetAsBoolean(true); }, Value(1)},
      {"Shipped", [](Field& f) { f.SetAsInteger(5); }, Value(5.0)},
      {"Shipped", [](Field& f) { f.Clear(); }, Value()},
  };
  for (const auto& c : cases) {
    testing::LayerDb d;
    d.fx.Insert("Order", {{"Order", 1}, {"Shipped", 9.0}});
    Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order", "Code"}));
    t.Open();
    t.Edit();
    c.write(t.FieldByName(c.column));
    t.Post();
    d.conn.CommitWork();
    SCOPED_TRACE(c.column);
    EXPECT_EQ(d.fx.Scalar("SELECT \"" + c.column + "\" FROM \"Order\""), c.stored);
  }
}

TEST(FieldWrite, RejectsWhatCannotBeStored) {
  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order", "Code"}));
  t.Open();
  t.Edit();
  EXPECT_THROW(t.FieldByName("Shipped").SetAsFloat(std::numeric_limits<double>::infinity()), DatabaseError);
  EXPECT_THROW(t.FieldByName("Code").SetAsFloat(1e12), DatabaseError);
  EXPECT_THROW(t.FieldByName("Due").SetAsString("13/45/2024"), DatabaseError);
  EXPECT_THROW(t.FieldByName("Code").SetAsString("twelve"), DatabaseError);
  EXPECT_THROW(t.FieldByName("Due").SetAsFloat(1e300), DatabaseError);  // no date so many days away
  EXPECT_THROW(t.FieldByName("Due").SetAsInteger(std::int64_t{1} << 40), DatabaseError);
}

}  // namespace
}  // namespace quorvane::db
