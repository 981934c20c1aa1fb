// The interpreter: TRY blocks, error reports, result kinds, write hooks, the
// translation caches, and the SQL console built on it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/DatabaseError.h"
#include "tests/sql/EngineTestSupport.h"
#include "tools/SqlConsole.h"

namespace quorvane::testing {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE "T" ("Id" INTEGER, "Name" CHAR(20), "Amt" MONEY, "F" DOUBLE, "D" DATE);
)sql";

TEST(Engine, FailureOutsideTryNamesStatementNumberAndText) {
  EngineDb db(kSchema);
  try {
    db.Run("INSERT INTO T (Id) VALUES (1);\nUPDATE T SET F = 1 / 0;\nUPDATE T SET F = 2");
    FAIL() << "no error";
  } catch (const db::DatabaseError& e) {
    EXPECT_EQ(e.StatementNumber(), 2);
    EXPECT_EQ(e.Statement(), "UPDATE T SET F = 1 / 0");
    EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos);
  }
  // Nothing is undone: the first statement stays, the third never ran.
  EXPECT_EQ(db.Query("SELECT Id, F FROM T"), "1|NULL");
}

TEST(Engine, TryCountsFailuresAndGoesOn) {
  EngineDb db(kSchema);
  auto out = db.Run(
      "TRY DROP TABLE #Gone; CATCH ALL END TRY;\n"
      "TRY INSERT INTO T (Id) VALUES (1); INSERT INTO Missing (Id) VALUES (1); INSERT INTO T (Id) VALUES (2); "
      "CATCH ALL END TRY;\n"
      "SELECT COUNT(*) AS N FROM T");
  EXPECT_EQ(out.failedInTry, 2);
  ASSERT_EQ(out.tryErrors.size(), 2u);
  EXPECT_NE(out.tryErrors[1].find("Missing"), std::string::npos);
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "1");
  EXPECT_EQ(db.Engine().TryFailureCount(), 2);
}

TEST(Engine, FailingSelectInTryLeavesNoResult) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, F) VALUES (1, 0)");
  auto out = db.Run("TRY select 5 / F as X from T; catch all end try;");
  EXPECT_FALSE(out.lastSelect.has_value());
  EXPECT_EQ(out.failedInTry, 1);
}

TEST(Engine, ResultColumnsCarryTheirKinds) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, Amt, F, D) VALUES (1, 2.5, 1.5, '2024-01-02')");
  auto out = db.Run("select Id, cast(sum(F) as sql_Money) as M, sum(F * 2) as S, Amt, D, 'x' as Txt from T");
  ASSERT_TRUE(out.lastSelect);
  const auto& cols = out.lastSelect->columns;
  ASSERT_EQ(cols.size(), 6u);
  const std::pair<const char*, db::ColumnKind> expected[] = {
      {"Id", db::ColumnKind::Integer}, {"M", db::ColumnKind::Money}, {"S", db::ColumnKind::Float},
      {"Amt", db::ColumnKind::Money},  {"D", db::ColumnKind::Date},  {"Txt", db::ColumnKind::Text}};
  for (std::size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(cols[i].name, expected[i].first);
    EXPECT_EQ(cols[i].type.kind, expected[i].second) << cols[i].name;
  }
}

TEST(Engine, WriteHooksRunAroundWritingStatements) {
  EngineDb db(kSchema);
  std::vector<std::string> written;  // the table each writing statement names
  int after = 0;
  db.Engine().SetWriteHooks([&](std::string_view table) { written.emplace_back(table); }, [&] { ++after; });
  db.Run("INSERT INTO t (Id) VALUES (1); SELECT Id FROM T; UPDATE T SET F = 1; SELECT Id INTO #Copy FROM T; "
         "DELETE FROM #copy; DROP TABLE #Copy");
  EXPECT_EQ(written, (std::vector<std::string>{"T", "T", "#Copy", "#Copy", "#Copy"}));
  EXPECT_EQ(after, 6);
}

TEST(Engine, PrepareRaisesSyntaxErrorsWithoutRunning) {
  EngineDb db(kSchema);
  EXPECT_THROW(db.Engine().Prepare("INSERT INTO T (Id) VALUES (1); SELEC 1"), db::DatabaseError);
  db.Engine().Prepare("INSERT INTO T (Id) VALUES (1)");
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM T"), "0");
}

// Texts of one shape share a translation; each run must still see its own values,
// including values that a translation converts (a date literal).
TEST(Engine, SameShapeBindsEachRunsOwnValues) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, D) VALUES (1, '2024-01-10'), (2, '2024-02-10'), (3, '2024-03-10')");
  const struct {
    const char* date;
    const char* ids;
  } cases[] = {{"01/31/2024", "1"}, {"02/29/2024", "1;2"}, {"2024-12-31", "1;2;3"}, {"1/1/2024", ""}};
  for (const auto& c : cases) {
    auto out = db.Run(std::string("SELECT Id FROM T WHERE D <= '") + c.date + "' ORDER BY Id");
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), c.ids) << c.date;
  }
  EXPECT_THROW(db.Run("SELECT Id FROM T WHERE D <= '13/01/2024' ORDER BY Id"), db::DatabaseError);
}

// Texts that differ only in whole numbers (the roll query of each order) share the
// tokens of the first; each must still bind its own numbers, whatever their length,
// and an error must quote the statement as it stands in its own text.
TEST(Engine, TextsDifferingInNumbersOnlyKeepTheirOwnValuesAndTexts) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, F) VALUES (7, 1), (123456, 2), (0, 4)");
  const auto script = [](const std::string& id, const std::string& divisor) {
    return "SELECT sum(F) AS S FROM T WHERE Id = " + id + " AND 'x 1' <> '" + id + "';\nUPDATE T SET F = F / " +
           divisor + " WHERE Id = " + id;
  };
  const struct {
    const char* id;
    const char* sum;
  } cases[] = {{"7", "1.0"}, {"123456", "2.0"}, {"0", "4.0"}, {"99", "NULL"}, {"00007", "1.0"}};
  for (const auto& c : cases) {
    const auto out = db.Run(script(c.id, "1"));
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), c.sum) << c.id;
  }
  for (const std::string id : {"7", "123456", "0"}) {
    try {
      db.Run(script(id, "0"));
      FAIL() << "no error for " << id;
    } catch (const db::DatabaseError& e) {
      EXPECT_EQ(e.StatementNumber(), 2);
      EXPECT_EQ(e.Statement(), "UPDATE T SET F = F / 0 WHERE Id = " + id);
    }
  }
}

// An UPDATE of a table alone writes only the rows whose values change (a trigger
// logs each row written); every row still ends with the value it is given.
TEST(Engine, UpdateWritesOnlyRowsWhoseValuesChange) {
  const char* schema = R"sql(
    CREATE TABLE "T" ("Id" INTEGER, "Name" CHAR(20), "Amt" MONEY, "F" DOUBLE);
    CREATE TABLE "S" ("Id" INTEGER, "V" DOUBLE);
    CREATE TABLE "Written" ("Id" INTEGER);
    CREATE TRIGGER "LogWrite" AFTER UPDATE ON "T" BEGIN INSERT INTO "Written" VALUES (new."Id"); END;
  )sql";
  const struct {
    const char* script;
    const char* rows;     // Id|Name|Amt|F after the update
    const char* written;  // ids of the rows written
  } cases[] = {
      {"UPDATE T SET F = 5, Name = 'a' WHERE Id <> 4", "1|a|2|5.0;2|a|2|5.0;3|a|NULL|5.0;4|b|NULL|NULL", "2;3"},
      {"UPDATE T SET Amt = (SELECT V FROM S WHERE S.Id = T.Id)", "1|a|5|5.0;2|a |2.5|4.0;3|NULL|NULL|NULL;4|b|NULL|NULL",
       "1;2"},
  };
  for (const auto& c : cases) {
    EngineDb db(schema);
    db.Fx().Exec(
        "INSERT INTO T VALUES (1, 'a', 2, 5.0), (2, 'a ', 2, 4), (3, NULL, NULL, NULL), (4, 'b', NULL, NULL);"
        "INSERT INTO S VALUES (1, 5), (2, 2.5), (3, NULL)");
    db.Run(c.script);
    EXPECT_EQ(db.Query("SELECT Id, Name, Amt, F FROM T ORDER BY Id"), c.rows) << c.script;
    EXPECT_EQ(db.Query("SELECT Id FROM Written ORDER BY Id"), c.written) << c.script;
  }
}

// With a FROM, several joined rows may match one target row and SQLite uses one of
// them; running the same update again must keep the same one (the last payment of a
// customer paid twice on its last day).
TEST(Engine, UpdateFromWithSeveralMatchesKeepsItsChoiceWhenRunAgain) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, Name) VALUES (1, 'x'), (2, 'y');"
               "CREATE TABLE \"P\" (\"Id\" INTEGER, \"Amt\" MONEY);"
               "INSERT INTO P VALUES (1, 10.01), (1, 10.02), (2, 7)");
  for (const char* script : {"UPDATE C SET C.Amt = P.Amt FROM T C INNER JOIN P ON P.Id = C.Id",
                             "UPDATE T SET Amt = P.Amt FROM P WHERE P.Id = T.Id"}) {
    db.Run(script);
    const std::string first = db.Query("SELECT Id, Amt FROM T ORDER BY Id");
    for (int again = 0; again < 3; ++again) {
      db.Run(script);
      EXPECT_EQ(db.Query("SELECT Id, Amt FROM T ORDER BY Id"), first) << script;
    }
  }
}

// A column position in ORDER BY is part of the text, not a value: scripts that differ
// only there must not share a translation.
TEST(Engine, OrderByPositionIsNotShared) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, Name) VALUES (1, 'b'), (2, 'a')");
  EXPECT_EQ(EngineDb::Render(db.Run("SELECT Id, Name FROM T ORDER BY 1").lastSelect->rows), "1|b;2|a");
  EXPECT_EQ(EngineDb::Render(db.Run("SELECT Id, Name FROM T ORDER BY 2").lastSelect->rows), "2|a;1|b");
  EXPECT_EQ(EngineDb::Render(db.Run("SELECT Name, COUNT(*) FROM T GROUP BY 1 ORDER BY 1 DESC").lastSelect->rows),
            "b|1;a|1");
}

// The width in CHAR(n) is part of the structure: tables made by scripts that differ
// only there get their own widths.
TEST(Engine, TypeWidthsAreNotShared) {
  EngineDb db(kSchema);
  db.Run("CREATE TABLE #W (A CHAR(5), B NUMERIC(10,2))");
  db.Run("DROP TABLE #W");
  db.Run("CREATE TABLE #W (A CHAR(50), B NUMERIC(10,3))");
  EXPECT_EQ(db.Query("SELECT group_concat(type, ',') FROM pragma_table_info('#W', 'temp')"), "CHAR(50),NUMERIC(10,3)");
}

TEST(Engine, SelectionLineChangesTheVariable) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, F) VALUES (1, 10), (2, 20), (2, 5)");
  for (int code : {1, 2, 3}) {
    auto out = db.Run("Declare SelCode Integer;\nSet SelCode = " + std::to_string(code) +
                      ";\nselect sum(F) as OpenOrd from T where Id = selcode");
    const char* expected = code == 1 ? "10.0" : code == 2 ? "25.0" : "NULL";
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), expected) << code;
  }
}

// A cached translation made against one structure of a temporary table must not be
// used once the table has been made again with other columns.
TEST(Engine, RecreatedTableWithOtherColumnsIsTranslatedAgain) {
  EngineDb db(kSchema);
  const std::string script = "SELECT * FROM #W";
  db.Run("CREATE TABLE #W (A INTEGER); INSERT INTO #W (A) VALUES (1)");
  EXPECT_EQ(EngineDb::Render(db.Run(script).lastSelect->rows), "1");
  db.Run("DROP TABLE #W; CREATE TABLE #W (B CHAR(5), A INTEGER); INSERT INTO #W (B, A) VALUES ('x', 2)");
  auto out = db.Run(script);
  EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), "x|2");
  ASSERT_EQ(out.lastSelect->columns.size(), 2u);
  EXPECT_EQ(out.lastSelect->columns[0].name, "B");
}

// A dropped temporary table is gone for the scripts, whatever the engine keeps behind
// the scenes to make it again cheaply; made again it starts empty with the new columns.
TEST(Engine, DroppedTemporaryTableIsGone) {
  EngineDb db(kSchema);
  db.Run("CREATE TABLE #P (A INTEGER); INSERT INTO #P (A) VALUES (1); DROP TABLE #P");
  const struct {
    const char* script;
    const char* result;  // rendered rows of the last SELECT, or ERROR:<part of the message>
  } cases[] = {
      {"SELECT A FROM #P", "ERROR:no such table"},
      {"DROP TABLE #P", "ERROR:no such table"},
      {"INSERT INTO #P (A) VALUES (2)", "ERROR:no such table"},
      {"DROP TABLE IF EXISTS #P; SELECT 1 AS X", "1"},
      {"CREATE TABLE #P (A INTEGER); SELECT COUNT(*) FROM #P", "0"},
      {"DROP TABLE #P; CREATE TABLE #P (B CHAR(3)); INSERT INTO #P (B) VALUES ('x'); SELECT * FROM #P", "x"},
      {"DROP TABLE #P; SELECT 7 AS B INTO #P; SELECT * FROM #P", "7"},
      {"DROP TABLE #P; SELECT 8 AS B INTO #P; SELECT B FROM #P", "8"},
      {"DROP TABLE #P; TRY SELECT 1 / 0 AS B INTO #P; CATCH ALL END TRY; SELECT B FROM #P", "ERROR:no such table"},
      {"SELECT 9 AS B INTO #P; SELECT B FROM #P", "9"},
  };
  for (const auto& c : cases) {
    const std::string expected = c.result;
    try {
      auto out = db.Run(c.script);
      ASSERT_TRUE(out.lastSelect) << c.script;
      EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), expected) << c.script;
    } catch (const db::DatabaseError& e) {
      EXPECT_EQ(expected.rfind("ERROR:", 0), 0u) << c.script << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(expected.substr(6)), std::string::npos) << c.script << ": " << e.what();
    }
  }
}

TEST(Engine, TemporaryTableKeptBetweenExecutions) {
  EngineDb db(kSchema);
  const std::string script =
      "try drop table #V; catch all end try; select Id into #V from T; select count(*) as N from #V";
  for (int i = 1; i <= 3; ++i) {
    db.Fx().Exec("INSERT INTO T (Id) VALUES (" + std::to_string(i) + ")");
    EXPECT_EQ(EngineDb::Render(db.Run(script).lastSelect->rows), std::to_string(i));
  }
}

// An UPDATE that sets every row from a correlated lookup into a temporary table must
// not scan that table once per row: the engine indexes the looked-up key.
TEST(Engine, CorrelatedLookupIntoTemporaryTableIsIndexed) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id) VALUES (1), (2)");
  db.Run("CREATE TABLE #A ([Code] INTEGER, [Amt] MONEY); INSERT INTO #A (Code, Amt) VALUES (2, 7.5); "
         "Update T Set T.\"Amt\" = (Select Cast(A.\"Amt\" as SQL_MONEY) From #A A Where T.\"Id\" = A.\"Code\")");
  EXPECT_EQ(db.Query("SELECT Id, Amt FROM T ORDER BY Id"), "1|NULL;2|7.5");
  EXPECT_EQ(db.Query("SELECT group_concat(name) FROM pragma_index_list('#A', 'temp')"), "#A__Code");
}

TEST(SqlConsole, PrintsLastSelectAsTable) {
  EngineDb db(kSchema);
  db.Fx().Exec("INSERT INTO T (Id, Name) VALUES (1, 'a'), (22, 'bbb')");
  std::istringstream script("UPDATE T SET F = 1.5 WHERE Id = 1; SELECT Id, Name, F FROM T ORDER BY Id");
  std::ostringstream out, err;
  EXPECT_EQ(RunSqlConsole(db.Fx().Path(), script, out, err), 0);
  EXPECT_EQ(out.str(),
            "Id | Name | F\n"
            "---+------+-----\n"
            " 1 | a    |  1.5\n"
            "22 | bbb  | NULL\n"
            "(2 rows)\n");
  EXPECT_EQ(err.str(), "");
}

TEST(SqlConsole, ReportsErrorsWithStatement) {
  EngineDb db(kSchema);
  std::istringstream script("SELECT 1;\nSELECT Nope FROM T");
  std::ostringstream out, err;
  EXPECT_EQ(RunSqlConsole(db.Fx().Path(), script, out, err), 1);
  EXPECT_NE(err.str().find("column not found: Nope"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("in statement 2: SELECT Nope FROM T"), std::string::npos) << err.str();
}

TEST(SqlConsole, NeverCreatesADatabase) {
  std::istringstream script("SELECT 1");
  std::ostringstream out, err;
  const std::string path = "/tmp/quorvane-sql-console-missing.db";
  std::remove(path.c_str());
  EXPECT_EQ(RunSqlConsole(path, script, out, err), 1);
  EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
}  // namespace quorvane::testing
