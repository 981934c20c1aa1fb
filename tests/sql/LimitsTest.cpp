// The engine at its limits: scripts nested deeper than any stage may recurse, numbers
// and dates out of range, and the messages that report them. Each ends in a clear
// DatabaseError with its position, never in a crash or a silently wrong value. Large
// scripts are generated here, not stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/DatabaseError.h"
#include "db/sql/Parser.h"
#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE "T" ("Id" INTEGER, "Name" CHAR(20), "Amt" MONEY, "F" DOUBLE, "D" DATE, "L" LOGICAL, "Tm" TIME);
INSERT INTO "T" ("Id") VALUES (1);
)sql";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- nesting

struct DepthCase {
  const char* name;
  std::function<std::string(int)> script;  // the script nested N levels deep
  const char* shallow;                     // the result at a depth SQLite runs (rendered)
};

const DepthCase kDepthCases[] = {
    {"parentheses", [](int n) { return "SELECT " + Repeat("(", n) + "1" + Repeat(")", n) + " AS X"; }, "1"},
    {"plus chain", [](int n) { return "SELECT 1" + Repeat(" + 1", n) + " AS X"; }, "11"},
    {"and chain", [](int n) { return "SELECT Id FROM T WHERE 1 = 1" + Repeat(" AND 1 = 1", n); }, "1"},
    {"or chain", [](int n) { return "SELECT Id FROM T WHERE 1 = 0" + Repeat(" OR 1 = 0", n) + " OR 1 = 1"; }, "1"},
    {"is null chain", [](int n) { return "SELECT 1 IS NULL" + Repeat(" IS NULL", n) + " AS X"; }, "0"},
    {"signs", [](int n) { return "SELECT " + Repeat("- ", n) + "1 AS X"; }, "1"},
    {"nots", [](int n) { return "SELECT Id FROM T WHERE " + Repeat("NOT ", n) + "1 = 1"; }, "1"},
    {"subqueries", [](int n) { return "SELECT " + Repeat("(SELECT ", n) + "1" + Repeat(")", n) + " AS X"; }, "1"},
    {"derived tables",
     [](int n) { return "SELECT Id FROM " + Repeat("(SELECT Id FROM ", n) + "T" + Repeat(") q", n); }, "1"},
    {"case", [](int n) { return "SELECT " + Repeat("CASE WHEN 1 = 1 THEN ", n) + "1" + Repeat(" END", n) + " AS X"; },
     "1"},
    {"functions", [](int n) { return "SELECT " + Repeat("ABS(", n) + "-1" + Repeat(")", n) + " AS X"; }, "1"},
    {"logical casts",
     [](int n) { return "SELECT " + Repeat("CAST(", n) + "2" + Repeat(" AS LOGICAL)", n) + " AS X"; }, "1"},
    {"try blocks",
     [](int n) { return Repeat("TRY ", n) + "SELECT 1 AS X;" + Repeat(" CATCH ALL END TRY;", n); }, "1"},
    // A chain inside a subquery inside a chain: the query's height counts its contents.
    {"chain in a subquery in a chain",
     [](int n) { return "SELECT (SELECT 1" + Repeat(" + 1", n / 2) + ")" + Repeat(" + 1", n / 2) + " AS X"; }, "11"},
};

class Nesting : public ::testing::TestWithParam<DepthCase> {};

// Far beyond the limit: a clear error with the position, raised before anything runs.
TEST_P(Nesting, TooDeepIsAnErrorWithItsPosition) {
  EngineDb db(kSchema);
  const std::string script = GetParam().script(10000);
  try {
    db.Run(script);
    FAIL() << "no error";
  } catch (const db::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply at line 1, column "), std::string::npos) << e.what();
  }
}

// Nested as deep as a hand-written script might be: it runs and gives its value. (SQLite
// itself refuses some constructs nested less than twenty deep: "parser stack overflow".)
TEST_P(Nesting, ShallowRuns) {
  EngineDb db(kSchema);
  auto out = db.Run(GetParam().script(10));
  ASSERT_TRUE(out.lastSelect.has_value());
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), GetParam().shallow);
}

// As deep as the parser accepts: every later stage (resolver, printer, interpreter)
// copes, and the script runs or SQLite refuses it ("parser stack overflow") with an
// error like any other.
TEST_P(Nesting, DeepestAcceptedRunsOrFailsCleanly) {
  int accepted = 1, refused = 10000;  // the deepest the parser takes lies in between
  while (refused - accepted > 1) {
    const int n = (accepted + refused) / 2;
    try {
      db::sql::ParseScript(GetParam().script(n));
      accepted = n;
    } catch (const db::DatabaseError&) {
      refused = n;
    }
  }
  EXPECT_GE(accepted, 60);  // generous beyond what SQLite runs
  EngineDb db(kSchema);
  try {
    db.Run(GetParam().script(accepted));
  } catch (const db::DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, Nesting, ::testing::ValuesIn(kDepthCases), CaseName<DepthCase>);

// The limit lies exactly at kMaxNesting levels, at the token that goes deeper.
TEST(NestingLimit, AcceptsTheLimitAndRefusesOneLevelMore) {
  using db::sql::kMaxNesting;
  // The assigned value is the first level, each parenthesis one more.
  auto parens = [](int n) { return "SET @x = " + Repeat("(", n) + "1" + Repeat(")", n); };
  EXPECT_NO_THROW(db::sql::ParseScript(parens(kMaxNesting - 1)));
  try {
    db::sql::ParseScript(parens(kMaxNesting));
    FAIL() << "no error";
  } catch (const db::DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "expression nested too deeply at line 1, column " + std::to_string(10 + kMaxNesting));
  }
  // The literal is the first level, each operator one more.
  auto chain = [](int n) { return "SET @x = 1" + Repeat(" + 1", n); };
  EXPECT_NO_THROW(db::sql::ParseScript(chain(kMaxNesting - 1)));
  EXPECT_THROW(db::sql::ParseScript(chain(kMaxNesting)), db::DatabaseError);
}

// ---- numbers and dates out of range

struct RangeCase {
  const char* name;
  const char* script;
  const char* expected;  // rendered rows of the last SELECT, or "ERROR:<part of the message>"
};

const RangeCase kRangeCases[] = {
    {"date plus the largest int", "DECLARE @d DATE; SET @d = '2024-01-01'; SELECT @d + 2147483647 AS X",
     "ERROR:date out of range: 2024-01-01 + 2147483647 days"},
    {"date past year 9999", "DECLARE @d DATE; SET @d = '2024-01-01'; SELECT @d + 3000000 AS X",
     "ERROR:date out of range"},
    {"date before year 1", "DECLARE @d DATE; SET @d = '2024-01-01'; SELECT @d - 1000000 AS X",
     "ERROR:date out of range: 2024-01-01 - 1000000 days"},
    {"date plus 1e15", "DECLARE @d DATE; SET @d = '2024-01-01'; SELECT @d + 1e15 AS X", "ERROR:date out of range"},
    {"date plus infinity", "DECLARE @d DATE; SET @d = '2024-01-01'; SELECT @d + 1e308 * 10 AS X",
     "ERROR:date out of range: 2024-01-01 + inf days"},
    {"date at the last day", "DECLARE @d DATE; SET @d = '9999-12-30'; SELECT @d + 1 AS X", "9999-12-31"},
    {"date at the first day", "DECLARE @d DATE; SET @d = '0001-01-02'; SELECT @d - 1 AS X", "0001-01-01"},
    {"date column plus days", "UPDATE T SET D = '2024-01-01'; SELECT D + 3000000 AS X FROM T",
     "ERROR:date out of range"},
    {"integer variable from 1e30", "DECLARE @x INTEGER; SET @x = 1e30; INSERT INTO T (Id) VALUES (@x)",
     "ERROR:integer overflow"},
    {"integer variable from a 20-digit number", "DECLARE @x INTEGER; SET @x = 99999999999999999999",
     "ERROR:integer overflow"},
    {"integer variable from a computed value", "DECLARE @x INTEGER; SET @x = (SELECT Id FROM T) * 1e19",
     "ERROR:integer overflow"},
    {"integer variable at its largest", "DECLARE @x INTEGER; SET @x = 9223372036854775807; SELECT @x AS X",
     "9223372036854775807"},
    {"literal too large", "SELECT 1e999 AS X", "ERROR:number out of range at line 1, column 8"},
    {"400-digit literal", "SELECT\n  1" "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     " AS X", "ERROR:number out of range at line 2, column 3"},
    {"literal too large in a value list", "INSERT INTO T (F) VALUES (2e308)", "ERROR:number out of range"},
    {"literal too small reads as zero", "SELECT 1e-400 AS X, -0.0001e-999 AS Y", "0.0|0.0"},
    {"subnormal literal keeps its value", "SELECT 4e-320 * 1e300 AS X", "3.999955469e-20"},
    {"literal out of range inside TRY is caught",
     "TRY SELECT 1e999 AS X; CATCH ALL END TRY; SELECT 2 AS Y", "2"},
    {"infinite figure into a float column", "UPDATE T SET F = 1e308 * 10", "ERROR:not a finite number"},
    {"infinite figure into a money column", "UPDATE T SET Amt = 1e308 * 10", "ERROR:not a finite number"},
    {"infinite figure into a new table", "SELECT 1e308 * 10 AS V INTO #Big", "ERROR:not a finite number"},
    {"infinite figure into a float variable", "DECLARE @f DOUBLE; SET @f = 1e308 * 10",
     "ERROR:not a finite number"},
};

class Range : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Range, IsAnErrorOrTheRightValue) {
  EngineDb db(kSchema);
  const RangeCase& c = GetParam();
  const std::string expected = c.expected;
  if (expected.rfind("ERROR:", 0) == 0) {
    try {
      db.Run(c.script);
      FAIL() << "no error; T holds " << db.Query("SELECT Id, F, Amt, D FROM T");
    } catch (const db::DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(expected.substr(6)), std::string::npos) << e.what();
    }
    // Nothing out of range was stored.
    EXPECT_EQ(db.Query("SELECT Id, F, Amt FROM T"), "1|NULL|NULL");
    return;
  }
  auto out = db.Run(c.script);
  ASSERT_TRUE(out.lastSelect.has_value());
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, Range, ::testing::ValuesIn(kRangeCases), CaseName<RangeCase>);

// ---- what a script may write

// A column receives only values of its kind, and only the statement's own SELECT makes
// a table.
TEST(Writes, ColumnsReceiveValuesOfTheirKindOnly) {
  struct {
    const char* script;
    const char* expected;  // T's D, L and Tm after the script, or "ERROR:<part of the message>"
  } cases[] = {
      {"UPDATE T SET D = 45292", "2024-01-01|NULL|NULL"},  // a day number, as the dataset layer reads it
      {"DECLARE @d DATE; SET @d = 45293; UPDATE T SET D = @d", "2024-01-02|NULL|NULL"},
      {"UPDATE T SET D = 1e9", "ERROR:date out of range"},
      {"UPDATE T SET L = 5", "NULL|1|NULL"},
      {"UPDATE T SET L = 0.0", "NULL|0|NULL"},
      {"DECLARE @b LOGICAL; SET @b = 5; INSERT INTO T (Id, L) VALUES (2, @b); DELETE FROM T WHERE Id = 1",
       "NULL|1|NULL"},
      {"UPDATE T SET Tm = '7:05'", "NULL|NULL|07:05:00"},
      {"UPDATE T SET Tm = '23:59:59'", "NULL|NULL|23:59:59"},
      {"UPDATE T SET Tm = '  '", "NULL|NULL|NULL"},
      {"UPDATE T SET Tm = '25:99:99'", "ERROR:invalid time: '25:99:99'"},
      {"UPDATE T SET Tm = 5", "ERROR:cannot convert '5' to a time"},
      {"DECLARE @t TIME; SET @t = '12:60'", "ERROR:invalid time: '12:60'"},
      {"SELECT (SELECT 1 AS A INTO #Y) AS X", "ERROR:line 1, column 23: INTO is allowed only in the first SELECT"},
      {"SELECT 1 AS A UNION SELECT 2 AS A INTO #Y", "ERROR:line 1, column 35: INTO is allowed only"},
      {"INSERT INTO T (Id) SELECT 2 AS A INTO #Y", "ERROR:INTO is allowed only"},
  };
  for (const auto& c : cases) {
    EngineDb db(kSchema);
    const std::string expected = c.expected;
    try {
      db.Run(c.script);
      EXPECT_EQ(db.Query("SELECT D, L, Tm FROM T"), expected) << c.script;
    } catch (const db::DatabaseError& e) {
      EXPECT_EQ(expected.rfind("ERROR:", 0), 0u) << c.script << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find(expected.substr(6)), std::string::npos) << c.script << " -> " << e.what();
      EXPECT_EQ(db.Query("SELECT D, L, Tm FROM T"), "NULL|NULL|NULL") << c.script;
    }
  }
}

// ---- messages

// A value or a character that would cut a message short or split it is shown escaped;
// the engine's own names stay its own.
TEST(Messages, ShowControlCharactersEscapedAndNoInternalNames) {
  struct {
    std::string setup;  // plain SQLite
    std::string script;
    std::string message;
  } cases[] = {
      {"", std::string("SELECT 1 \0 AS X", 15), "unexpected character '\\x00'"},
      {"UPDATE T SET Name = 'ab' || char(0) || 'c'", "SELECT CAST(Name AS SQL_INTEGER) AS X FROM T",
       "cannot convert 'ab\\x00c' to an integer"},
      {"", "DECLARE @x INTEGER; SET @x = 'a\nb'", "cannot convert 'a\\x0Ab' to an integer"},
      {"UPDATE T SET Name = x'00ff'", "UPDATE T SET Amt = Name", "a blob is not a valid number"},
      {"UPDATE T SET F = x'00ff'", "DECLARE @m MONEY; SET @m = (SELECT F FROM T)", "a blob is not a valid number"},
      {"", "DROP TABLE #Missing", "no such table: #Missing"},
  };
  for (const auto& c : cases) {
    EngineDb db(kSchema);
    if (!c.setup.empty()) db.Fx().Exec(c.setup);
    try {
      db.Run(c.script);
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const db::DatabaseError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.find('\0'), std::string::npos);
      EXPECT_EQ(what.find("temp."), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
