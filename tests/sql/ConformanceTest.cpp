// The dialect's conformance table: each case sets up rows, runs a script through the
// engine and checks the rows a plain query then returns (or the error the script
// raises). The cases follow the dialect's semantics table and its known traps.
#include <gtest/gtest.h>

#include "db/DatabaseError.h"
#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE "T" ("Id" INTEGER, "Name" CHAR(20), "Amt" MONEY, "Qty" INTEGER, "F" DOUBLE,
                  "D" DATE, "L" LOGICAL);
CREATE TABLE "U" ("Id" INTEGER, "Val" DOUBLE, "D" DATE, "Name" CHAR(20));
CREATE TABLE "Result" ("V" MEMO);
)sql";

struct Case {
  const char* name;
  const char* setup;     // plain SQLite, run before the script
  const char* script;    // the dialect
  const char* check;     // plain SQLite; empty: the script's last SELECT is checked
  const char* expected;  // rendered rows, or "ERROR:<part of the message>"
};

const Case kCases[] = {
    // Dates: literals in any accepted form compared with a date are that date.
    {"us date literal", "INSERT INTO T (Id, D) VALUES (1,'2024-03-14'),(2,'2024-03-15')",
     "SELECT Id FROM T WHERE D <= '03/14/2024'", "", "1"},
    {"short us date literal", "INSERT INTO T (Id, D) VALUES (1,'2024-03-09'),(2,'2024-03-10')",
     "SELECT Id FROM T WHERE D < '3/10/2024'", "", "1"},
    {"iso date literal", "INSERT INTO T (Id, D) VALUES (1,'2024-03-09'),(2,'2024-03-10')",
     "SELECT Id FROM T WHERE D >= '2024-03-10'", "", "2"},
    {"date literal on the left", "INSERT INTO T (Id, D) VALUES (1,'2024-01-31'),(2,'2024-02-01')",
     "SELECT Id FROM T WHERE '02/01/2024' > D", "", "1"},
    {"invalid date literal is an error", "", "SELECT Id FROM T WHERE D = '02/30/2024'", "",
     "ERROR:invalid date"},
    {"date between us literals", "INSERT INTO T (Id, D) VALUES (1,'2023-12-31'),(2,'2024-01-01'),(3,'2024-03-31'),(4,'2024-04-01')",
     "SELECT Id FROM T WHERE D BETWEEN '01/01/2024' AND '03/31/2024'", "", "2;3"},
    {"date in a list of literals", "INSERT INTO T (Id, D) VALUES (1,'2024-01-05'),(2,'2024-01-06')",
     "SELECT Id FROM T WHERE D IN ('1/6/2024', '01/07/2024')", "", "2"},
    {"text column compared with a date text stays text",
     "INSERT INTO T (Id, Name) VALUES (1,'03/14/2024'),(2,'2024-03-14')",
     "SELECT Id FROM T WHERE Name = '3/14/2024' OR Name = '03/14/2024'", "", "1"},
    {"date minus date is whole days", "INSERT INTO T (Id, D) VALUES (1,'2023-11-15'),(2,'2024-02-29')",
     "SELECT Id, '03/14/2024' - D, D - '01/01/2024' FROM T", "", "1|120|-47;2|14|59"},
    {"invoices more than 120 days old",
     "INSERT INTO T (Id, D) VALUES (1,'2023-11-15'),(2,'2023-11-14'),(3,'2024-03-14'),(4,NULL)",
     "SELECT COUNT(*) FROM T WHERE '03/14/2024' - D > 120", "", "1"},
    {"date minus date across a leap day", "INSERT INTO T (Id, D) VALUES (1,'2024-02-28')",
     "SELECT '03/01/2024' - D FROM T", "", "2"},
    {"date plus and minus days", "INSERT INTO T (Id, D) VALUES (1,'2024-02-28')",
     "SELECT D + 2, D - 59 FROM T", "", "2024-03-01|2023-12-31"},
    {"text variable compared with a date column is read as a date",
     "INSERT INTO T (Id, D) VALUES (1,'2019-05-31'),(2,'2019-06-01')",
     "DECLARE S CHAR(10); S = '06/01/2019'; SELECT Id FROM T WHERE D >= S", "", "2"},
    {"date literal stored into a date column", "INSERT INTO T (Id) VALUES (1)",
     "UPDATE T SET D = '7/4/2024'", "SELECT D FROM T", "2024-07-04"},

    // Arithmetic.
    {"division is real", "", "SELECT 7 / 2, 1 / 4", "", "3.5|0.25"},
    {"division by zero is an error", "INSERT INTO T (Id, Qty) VALUES (1, 0)", "SELECT 5 / Qty FROM T", "",
     "ERROR:division by zero"},
    {"remainder by zero is an error", "INSERT INTO T (Id, Qty) VALUES (1, 0)", "SELECT 5 % Qty FROM T", "",
     "ERROR:division by zero"},
    {"division by a null is null", "INSERT INTO T (Id) VALUES (1)", "SELECT 5 / Qty FROM T", "", "NULL"},
    {"integer arithmetic stays integer", "INSERT INTO T (Id, Qty) VALUES (1, 7)", "SELECT Qty * 2 - 1, Qty % 4 FROM T",
     "", "13|3"},
    {"round halves away from zero", "",
     "SELECT ROUND(2.5), ROUND(-2.5), ROUND(2.675, 2), ROUND(1.005, 2), ROUND(-0.125, 2), ROUND(2.4)", "",
     "3.0|-3.0|2.68|1.01|-0.13|2.0"},
    {"round of a column", "INSERT INTO T (Id, F) VALUES (1, 10.5),(2, 11.5)", "SELECT ROUND(F, 0) FROM T", "",
     "11.0;12.0"},
    {"cast to integer rounds halves away from zero", "",
     "SELECT CAST(2.5 AS SQL_INTEGER), CAST(-2.5 AS SQL_INTEGER), CAST(3.49 AS SQL_INTEGER)", "", "3|-3|3"},
    {"cast to money keeps 4 decimals", "", "SELECT CAST(1.23456 AS SQL_MONEY), CAST(0.00005 AS SQL_MONEY)", "",
     "1.2346|0.0001"},
    {"cast to double is real", "INSERT INTO T (Id, Qty) VALUES (1, 3)", "SELECT CAST(Qty AS SQL_DOUBLE) FROM T", "",
     "3.0"},
    {"unknown cast type is an error", "", "SELECT CAST(1 AS SQL_INTGER)", "", "ERROR:unknown type"},
    {"values stored into an integer column are rounded", "INSERT INTO T (Id) VALUES (1),(2)",
     "UPDATE T SET Qty = IIF(Id = 1, 2.5, -3.5)", "SELECT Qty, typeof(Qty) FROM T ORDER BY Id",
     "3|integer;-4|integer"},
    {"values stored into a money column keep 4 decimals", "INSERT INTO T (Id) VALUES (1)",
     "UPDATE T SET Amt = 10 / 3", "SELECT Amt FROM T", "3.3333"},
    {"insert rounds into integer and money columns", "",
     "INSERT INTO T (Id, Qty, Amt) VALUES (1, 0.5, 2.00005)", "SELECT Qty, Amt FROM T", "1|2.0001"},
    {"text is stored without trailing blanks", "",
     "INSERT INTO T (Id, Name) VALUES (1, 'ab  ')", "SELECT '[' || Name || ']' FROM T", "[ab]"},

    // Choices, logicals, nulls, text.
    {"iif with a null condition gives the else value", "INSERT INTO T (Id) VALUES (1)",
     "SELECT IIF(L, 'yes', 'no'), IIF(L IS NULL, 1, 0) FROM T", "", "no|1"},
    {"logical column compares with True and False",
     "INSERT INTO T (Id, L) VALUES (1, 1),(2, 0),(3, NULL)",
     "SELECT Id FROM T WHERE L = True OR L = False ORDER BY Id", "", "1;2"},
    {"comparison with null is never true", "INSERT INTO T (Id, L) VALUES (1, 1),(2, 0),(3, NULL)",
     "SELECT Id FROM T WHERE L <> True", "", "2"},
    {"empty text and null differ", "INSERT INTO T (Id, Name) VALUES (1, ''),(2, NULL)",
     "SELECT Id FROM T WHERE Name = ''", "", "1"},
    {"text comparison is case-sensitive", "INSERT INTO T (Id, Name) VALUES (1, 'YES'),(2, 'yes')",
     "SELECT Id FROM T WHERE Name = 'YES'", "", "1"},
    {"upper makes a case-insensitive test", "INSERT INTO T (Id, Name) VALUES (1, 'YES'),(2, 'yes'),(3, 'no')",
     "SELECT Id FROM T WHERE UPPER(Name) = 'YES' ORDER BY Id", "", "1;2"},
    {"like is case-sensitive", "INSERT INTO T (Id, Name) VALUES (1, 'ST12'),(2, 'st12'),(3, 'S*T')",
     "SELECT Id FROM T WHERE Name LIKE 'ST%' OR Name LIKE 'S*_'", "", "1;3"},
    {"text plus text joins them", "INSERT INTO T (Id, Name) VALUES (1, 'ab')",
     "SELECT Name + 'c', Name || 'd', Id + 1 FROM T", "", "abc|abd|2"},
    {"left takes the first characters", "INSERT INTO T (Id, Name) VALUES (1, 'STOCK')",
     "SELECT LEFT(Name, 2), LEFT(Name, 9) FROM T", "", "ST|STOCK"},
    {"case with and without operand", "INSERT INTO T (Id, Qty) VALUES (1, 1),(2, 2),(3, 3)",
     "SELECT CASE Qty WHEN 1 THEN 'one' ELSE 'many' END, CASE WHEN Qty > 2 THEN 'big' END FROM T", "",
     "one|NULL;many|NULL;many|big"},

    // Aggregates.
    {"sum over no rows is null", "INSERT INTO T (Id, Qty) VALUES (1, 5)",
     "SELECT SUM(Qty), COUNT(*), MAX(Qty) FROM T WHERE Id = 99", "", "NULL|0|NULL"},
    {"group by and having", "INSERT INTO U (Id, Val) VALUES (1, 1),(1, 2),(2, 5)",
     "SELECT Id, SUM(Val) AS S FROM U GROUP BY Id HAVING SUM(Val) > 2 ORDER BY Id", "", "1|3.0;2|5.0"},
    {"select distinct", "INSERT INTO U (Id) VALUES (1),(1),(2)", "SELECT DISTINCT Id FROM U ORDER BY Id", "", "1;2"},

    // Names.
    {"unqualified name takes the first table that has it",
     "INSERT INTO T (Id, Name) VALUES (1, 'from T'); INSERT INTO U (Id, Name) VALUES (1, 'from U')",
     "SELECT Name FROM U u INNER JOIN T t ON t.Id = u.Id", "", "from U"},
    {"unqualified name in a subquery sees its own tables first",
     "INSERT INTO T (Id, F) VALUES (1, 0); INSERT INTO U (Id, Val) VALUES (1, 4),(1, 6)",
     "UPDATE T SET F = (SELECT SUM(Val) FROM U WHERE U.Id = T.Id)", "SELECT F FROM T", "10.0"},
    {"a misspelt quoted name is an error, never a text", "", "SELECT \"Nmae\" FROM T", "",
     "ERROR:column not found"},
    {"left outer join keeps unmatched rows",
     "INSERT INTO T (Id) VALUES (1),(2); INSERT INTO U (Id, Val) VALUES (1, 7)",
     "SELECT t.Id, u.Val FROM T t LEFT OUTER JOIN U u ON u.Id = t.Id ORDER BY t.Id", "", "1|7.0;2|NULL"},
    {"derived table columns keep their names", "INSERT INTO U (Id, Val) VALUES (1, 2),(1, 3),(2, 10)",
     "SELECT q.Id AS Code, q.Total * 2 AS Twice FROM (SELECT Id, SUM(Val) AS Total FROM U GROUP BY Id) q "
     "WHERE q.Total > 4 ORDER BY q.Id", "", "1|10.0;2|20.0"},
    {"rows of a union stored into an integer column are rounded", "",
     "INSERT INTO T (Id, Qty) SELECT 1, 2.5 UNION ALL SELECT 2, -0.5", "SELECT Id, Qty FROM T ORDER BY Id",
     "1|3;2|-1"},
    {"in a subquery and exists", "INSERT INTO T (Id) VALUES (1),(2),(3); INSERT INTO U (Id) VALUES (2)",
     "SELECT Id FROM T WHERE Id IN (SELECT Id FROM U) OR NOT EXISTS (SELECT Id FROM U WHERE U.Id < T.Id)", "",
     "1;2"},

    // Temporary tables.
    {"temporary table never hides a permanent one", "INSERT INTO T (Id) VALUES (1)",
     "CREATE TABLE #T (Id INTEGER); INSERT INTO #T (Id) VALUES (5); DROP TABLE #T",
     "SELECT Id FROM T", "1"},
    {"select into takes the kinds of its expressions", "INSERT INTO T (Id, Name, Amt, Qty) VALUES (1, 'a', 2.5, 4)",
     "SELECT 1 AS A, CAST(2 AS SQL_MONEY) AS B, Name, Qty * 2 AS C, Qty * 1.5 AS E, Qty / 2 AS G, Amt, "
     "CAST(0 AS SQL_DOUBLE) AS H INTO #K FROM T",
     "SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('#K', 'temp')",
     "A:INTEGER,B:MONEY,Name:CHAR(20),C:INTEGER,E:DOUBLE,G:DOUBLE,Amt:MONEY,H:DOUBLE"},

    // UPDATE ... FROM.
    {"update from a join sets the joined value",
     "INSERT INTO T (Id, F) VALUES (1, 0),(2, 0); INSERT INTO U (Id, Val) VALUES (1, 8)",
     "UPDATE t SET F = u.Val FROM T t INNER JOIN U u ON u.Id = t.Id", "SELECT Id, F FROM T ORDER BY Id",
     "1|8.0;2|0.0"},
    {"update from where several rows match uses one of them",
     "INSERT INTO T (Id, F) VALUES (1, 0); INSERT INTO U (Id, Val) VALUES (1, 10),(1, 20)",
     "UPDATE t SET t.F = u.Val FROM T t INNER JOIN U u ON u.Id = t.Id",
     "SELECT COUNT(*) FROM T WHERE F IN (10, 20)", "1"},
    {"update from a left join keeps every target row",
     "INSERT INTO T (Id, F) VALUES (1, 1),(2, 2); INSERT INTO U (Id, Val) VALUES (1, 9)",
     "UPDATE t SET F = u.Val FROM T t LEFT OUTER JOIN U u ON u.Id = t.Id", "SELECT Id, F FROM T ORDER BY Id",
     "1|9.0;2|NULL"},
    {"update from a table that is not the target",
     "INSERT INTO T (Id, F) VALUES (1, 0),(2, 0); INSERT INTO U (Id, Val) VALUES (2, 3)",
     "UPDATE T SET F = U.Val FROM U WHERE U.Id = T.Id", "SELECT Id, F FROM T ORDER BY Id", "1|0.0;2|3.0"},
    {"update of the target alone through its alias", "INSERT INTO T (Id, Qty) VALUES (1, 2)",
     "UPDATE tt SET tt.Qty = tt.Qty + 1 FROM T tt", "SELECT Qty FROM T", "3"},
    {"set of another table's column is an error", "INSERT INTO T (Id) VALUES (1)",
     "UPDATE T SET U.Val = 1", "", "ERROR:another table"},

    // Variables.
    {"variable from a subquery with no row is null", "INSERT INTO T (Id) VALUES (1)",
     "DECLARE X INTEGER; SET X = (SELECT Id FROM U); UPDATE T SET Qty = IIF(X IS NULL, 7, 8)", "SELECT Qty FROM T",
     "7"},
    {"variable from a subquery with two rows is an error", "INSERT INTO U (Id) VALUES (1),(2)",
     "DECLARE X INTEGER; SET X = (SELECT Id FROM U)", "", "ERROR:more than one row"},
    {"date variable compares with a date column",
     "INSERT INTO T (Id, D) VALUES (1, '2024-01-01'),(2, '2024-06-01'); INSERT INTO U (D) VALUES ('2024-03-01')",
     "DECLARE S DATE; S = (SELECT DISTINCT D FROM U); SELECT Id FROM T WHERE D >= S", "", "2"},
    {"text variable in a condition", "INSERT INTO T (Id, Name) VALUES (1, 'PE 1'),(2, 'PE 2')",
     "DECLARE RSub CHAR(40); Rsub = 'PE 2'; SELECT Id FROM T WHERE Name = RSub", "", "2"},

    // TRY.
    {"a failing statement in TRY skips the rest of the block", "INSERT INTO T (Id, Qty) VALUES (1, 0)",
     "TRY UPDATE T SET Qty = 1; SELECT 1 / 0; UPDATE T SET Qty = 2; CATCH ALL END TRY; UPDATE T SET F = 5",
     "SELECT Qty, F FROM T", "1|5.0"},
    {"a failing statement outside TRY stops the script", "INSERT INTO T (Id, Qty) VALUES (1, 0)",
     "UPDATE T SET Qty = 1; DROP TABLE #Missing; UPDATE T SET Qty = 2", "", "ERROR:no such table"},
};

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, Runs) {
  const Case& c = GetParam();
  EngineDb db(kSchema);
  if (*c.setup) db.Fx().Exec(c.setup);
  const std::string expected = c.expected;
  if (expected.rfind("ERROR:", 0) == 0) {
    try {
      db.Run(c.script);
      FAIL() << "no error for: " << c.script;
    } catch (const db::DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(expected.substr(6)), std::string::npos) << e.what();
    }
    return;
  }
  db::sql::ScriptOutcome out = db.Run(c.script);
  if (*c.check) {
    EXPECT_EQ(db.Query(c.check), expected);
  } else {
    ASSERT_TRUE(out.lastSelect.has_value());
    EXPECT_EQ(EngineDb::Render(out.lastSelect->rows), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Dialect, Conformance, ::testing::ValuesIn(kCases), CaseName<Case>);

}  // namespace
}  // namespace quorvane::testing
