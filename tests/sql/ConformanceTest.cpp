// The dialect's conformance table: each case sets up rows, runs a script through the
// engine and checks the rows a plain query then returns (or the error the script
// raises). The cases follow the dialect's semantics table and its known traps.
#include <gtest/gtest.h>

#include <tuple>

#include "db/DatabaseError.h"
#include "tests/sql/EngineTestSupport.h"
#include "tests/sql/PgEngineDb.h"

namespace quorvane::testing {
namespace {

// The one schema every case starts from, built fresh for each test: T carries one column of each
// kind the cases use, U a second table to join, group or take subqueries from, and Result a MEMO
// table. SchemaFor appends a collation to its CHAR(20) columns, and PostgresCaseSchema strips its
// quotes and lower-cases it, so the other variants are made from this text rather than written out
// again.
constexpr const char* kSchema = R"sql(
CREATE TABLE "T" ("Id" INTEGER, "Name" CHAR(20), "Amt" MONEY, "Qty" INTEGER, "F" DOUBLE,
                  "D" DATE, "L" LOGICAL);
CREATE TABLE "U" ("Id" INTEGER, "Val" DOUBLE, "D" DATE, "Name" CHAR(20));
CREATE TABLE "Result" ("V" MEMO);
)sql";

// One row of a conformance table, with every field a C string. The tests dereference setup and
// check without a null test, so setup and check must be "" rather than null when absent, and ""
// means the step is skipped.
struct Case {
  // Used to name the generated test. It is also compared, by exact text, against the entries of
  // kNotYetOnPostgres, so renaming a case there without renaming it here stops the skip and runs
  // the case.
  const char* name;
  // Skipped when empty. It runs before the script, so rows it inserts are already there when the
  // dialect is read.
  const char* setup;     // plain SQLite, run before the script
  // Must raise db::DatabaseError for the ERROR cases: CheckCase catches nothing else, and any
  // other exception propagates to the test framework as an unexpected one.
  const char* script;    // the dialect
  // When present, its rows replace the script's own SELECT even if the script selected, which is
  // how UPDATE and INSERT scripts are judged.
  const char* check;     // plain SQLite; empty: the script's last SELECT is checked
  // Compared as an exact string, as the cases show: ';' between rows, '|' between columns, NULL
  // for a null and "" for no rows, so "1|120|-47;2|14|59" is two rows of three columns. "ERROR:x"
  // instead passes when x appears anywhere in the error message.
  const char* expected;  // rendered rows, or "ERROR:<part of the message>"
};

// Runs twice on SQLite, once per TextColumns value, and once on PostgreSQL. Each run opens its own
// database, so the order of the cases and rows left by one case never matter to another.
const Case kCases[] = {
    // TOP n limits the rows of the whole query, after its order; a column may still be
    // called Top.
    {"top n after the order", "INSERT INTO T (Id) VALUES (1),(2),(3),(4)",
     "SELECT TOP 2 Id FROM T ORDER BY Id DESC", "", "4;3"},
    {"top 0", "INSERT INTO T (Id) VALUES (1)", "SELECT TOP 0 Id FROM T", "", ""},
    {"top into a temporary table keeps n rows", "INSERT INTO T (Id) VALUES (5),(6),(7)",
     "SELECT TOP 2 Id INTO #t FROM T ORDER BY Id; SELECT Id FROM #t ORDER BY Id", "", "5;6"},
    {"top in a subquery", "INSERT INTO T (Id) VALUES (1),(2),(3)",
     "SELECT Id FROM T WHERE Id IN (SELECT TOP 1 Id FROM T ORDER BY Id DESC)", "", "3"},
    {"a column named top", "CREATE TABLE V (Top INTEGER); INSERT INTO V VALUES (8)",
     "SELECT Top FROM V", "", "8"},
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
    // One rule for ROUND and the casts: a value is its decimal of 15 digits, so a half
    // that binary arithmetic left just off (0.145 * 100 is 14.499999999999998) is a
    // half, and a decimal of more digits near a half is none.
    {"round and cast agree on a half left off by arithmetic", "",
     "SELECT ROUND(0.145 * 100), CAST(0.145 * 100 AS SQL_INTEGER), CAST(0.145 * 100 AS SQL_MONEY)", "",
     "15.0|15|14.5"},
    {"round and cast agree on a value near a half", "",
     "SELECT ROUND(2.4999999999), CAST(2.4999999999 AS SQL_INTEGER), ROUND(-2.4999999999)", "", "2.0|2|-2.0"},
    {"cast to double is real", "INSERT INTO T (Id, Qty) VALUES (1, 3)", "SELECT CAST(Qty AS SQL_DOUBLE) FROM T", "",
     "3.0"},
    {"unknown cast type is an error", "", "SELECT CAST(1 AS SQL_INTGER)", "", "ERROR:unknown type"},
    {"values stored into an integer column are rounded", "INSERT INTO T (Id) VALUES (1),(2)",
     "UPDATE T SET Qty = IIF(Id = 1, 2.5, -3.5)", "SELECT Qty FROM T ORDER BY Id", "3;-4"},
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
    {"logical column meets a number as 1 or 0",
     "INSERT INTO T (Id, L, Qty) VALUES (1, 1, 1),(2, 0, 1),(3, NULL, 0)",
     "SELECT Id, L + 1, L * Qty, L + L FROM T WHERE L = 1 OR L < Qty OR 0 = L ORDER BY Id", "", "1|2|1|2;2|1|0|0"},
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
    // Sums are exact in every order: 0.1 ten times and 8199.5 (or -0.1 ten times and
    // 8201.5) are exactly 8200.5, a half, whichever row comes first.
    {"sum of tenths and a half, the half first",
     "INSERT INTO U (Val) VALUES (8199.5),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1)",
     "SELECT SUM(Val) = 8200.5, ROUND(SUM(Val)), CAST(SUM(Val) AS SQL_INTEGER) FROM U", "", "1|8201.0|8201"},
    {"sum of tenths and a half, the tenths first",
     "INSERT INTO U (Val) VALUES (0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(0.1),(8199.5)",
     "SELECT SUM(Val) = 8200.5, ROUND(SUM(Val)), CAST(SUM(Val) AS SQL_INTEGER) FROM U", "", "1|8201.0|8201"},
    {"sum of tenths and a half, the half between",
     "INSERT INTO U (Val) VALUES (0.1),(0.1),(0.1),(0.1),(0.1),(8199.5),(0.1),(0.1),(0.1),(0.1),(0.1)",
     "SELECT SUM(Val) = 8200.5, ROUND(SUM(Val)), CAST(SUM(Val) AS SQL_INTEGER) FROM U", "", "1|8201.0|8201"},
    {"sum of negative tenths and a half, the half first",
     "INSERT INTO U (Val) VALUES (8201.5),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1)",
     "SELECT SUM(Val) = 8200.5, ROUND(SUM(Val)), CAST(SUM(Val) AS SQL_INTEGER) FROM U", "", "1|8201.0|8201"},
    {"sum of negative tenths and a half, the half between",
     "INSERT INTO U (Val) VALUES (-0.1),(-0.1),(-0.1),(-0.1),(-0.1),(8201.5),(-0.1),(-0.1),(-0.1),(-0.1),(-0.1)",
     "SELECT SUM(Val) = 8200.5, ROUND(SUM(Val)), CAST(SUM(Val) AS SQL_INTEGER) FROM U", "", "1|8201.0|8201"},
    // Sums of reals at their edges, by group: only nulls; whole terms alone, small and
    // large (1e16 + 1 + 1 in doubles is 1e16); negative zeros; whole and fractional terms
    // with nulls; terms of more than 4 decimals, or of more than 15 digits, which count
    // as their decimal of 15 digits.
    {"sum of reals by group, nulls alone", "INSERT INTO U (Id, Val) VALUES (1, NULL),(1, NULL),(2, NULL),(2, 4)",
     "SELECT Id, SUM(Val), COUNT(Val) FROM U GROUP BY Id ORDER BY Id", "", "1|NULL|0;2|4.0|1"},
    {"sum of reals by group, whole terms alone",
     "INSERT INTO U (Id, Val) VALUES (1, 2),(1, -3),(1, 1048575),(2, 1048576),(2, -1048577),(3, 7)",
     "SELECT Id, SUM(Val) FROM U GROUP BY Id ORDER BY Id", "", "1|1048574.0;2|-1.0;3|7.0"},
    {"sum of large whole reals and small ones is exact",
     "INSERT INTO U (Id, Val) VALUES (1, 1e16),(1, 1),(1, 1),(2, 1),(2, -1e16),(2, 1)",
     "SELECT Id, SUM(Val) - IIF(Id = 1, 1e16, -1e16) FROM U GROUP BY Id ORDER BY Id", "", "1|2.0;2|2.0"},
    {"sum of reals by group, negative zeros",
     "INSERT INTO U (Id, Val) VALUES (1, '-0'),(1, '-0'),(2, '-0'),(2, 0.25),(2, -0.25),(3, '-0'),(3, NULL)",
     "SELECT Id, SUM(Val) FROM U GROUP BY Id ORDER BY Id", "", "1|0.0;2|0.0;3|0.0"},
    // 1048575.3 - 1048575 is 0.2999999999767169 in doubles, 0.3 in decimals.
    {"sum of reals by group, whole and fractional terms with nulls",
     "INSERT INTO U (Id, Val) VALUES (1, 3),(1, 0.1),(1, NULL),(1, 0.2),(1, 4),(2, 0.1),(2, 0.2),(2, NULL),(3, -5),"
     "(3, NULL),(4, 1048575.3),(4, -1048575)",
     "SELECT Id, SUM(Val) = IIF(Id = 1, 7.3, IIF(Id = 3, -5, 0.3)), SUM(Val) FROM U GROUP BY Id ORDER BY Id", "",
     "1|1|7.3;2|1|0.3;3|1|-5.0;4|1|0.3"},
    {"sum of reals by group, more than 4 decimals or 15 digits",
     "INSERT INTO U (Id, Val) VALUES (1, 1.23456),(1, 1),(2, 123456789012.3456),(3, 99999999999.9999),(3, 0.0001),"
     "(4, 0.00005),(4, 0.00005)",
     "SELECT Id, SUM(Val) = IIF(Id = 1, 2.23456, IIF(Id = 2, 123456789012.346, IIF(Id = 3, 100000000000, 0.0001))) "
     "FROM U GROUP BY Id ORDER BY Id", "", "1|1;2|1;3|1;4|1"},
    {"sum of integers is an integer, avg is real", "INSERT INTO T (Id, Qty) VALUES (1, 2),(2, 3),(3, NULL)",
     "SELECT SUM(Qty), AVG(Qty), SUM(Qty * 1.0) FROM T", "", "5|2.5|5.0"},
    {"sum of integers that overflows is an error", "INSERT INTO T (Id, Qty) VALUES (1, 9223372036854775807),(2, 1)",
     "SELECT SUM(Qty) FROM T", "", "ERROR:integer overflow"},
    {"sum of integers overflows only by its total",
     "INSERT INTO T (Id, Qty) VALUES (1, 9223372036854775807),(2, 1),(3, -5)", "SELECT SUM(Qty) FROM T", "",
     "9223372036854775803"},
    {"group by and having", "INSERT INTO U (Id, Val) VALUES (1, 1),(1, 2),(2, 5)",
     "SELECT Id, SUM(Val) AS S FROM U GROUP BY Id HAVING SUM(Val) > 2 ORDER BY Id", "", "1|3.0;2|5.0"},
    // Sums of terms that are more than a column: as exact, in the select list and in
    // HAVING, and a term is computed only for the rows the query keeps (2 / 0 would be
    // an error on a server).
    {"sums of terms by group, with having",
     "INSERT INTO U (Id, Val) VALUES (1, 0.1),(1, 0.2),(2, 5),(2, NULL),(3, 0.05)",
     "SELECT Id, SUM(Val * 3) = IIF(Id = 1, 0.9, 15), SUM(IIF(Val > 1, Val, 0) / 2) FROM U GROUP BY Id "
     "HAVING SUM(Val + 1) > 2 ORDER BY Id", "", "1|1|0.0;2|1|2.5"},
    {"sum of terms in a correlated subquery, over the rows it keeps",
     "INSERT INTO T (Id, Qty, F) VALUES (1, 2, 0),(2, 0, 0); INSERT INTO U (Id, Val) VALUES (1, 0.1),(1, 0.2),(2, 4),(2, 0)",
     "UPDATE T SET F = (SELECT SUM(U.Val * T.Qty + 2 / U.Val) FROM U WHERE U.Id = T.Id AND U.Val <> 0)",
     "SELECT Id, F FROM T ORDER BY Id", "1|30.6;2|0.5"},
    {"sum of a term over a join, over the rows the join keeps",
     "INSERT INTO T (Id, Qty) VALUES (1, 4),(2, 0),(3, 5); INSERT INTO U (Id, Val) VALUES (1, 0.1),(1, 0.2),(2, 7),(3, 1)",
     "SELECT SUM(U.Val * 10 / T.Qty) FROM U INNER JOIN T ON T.Id = U.Id WHERE T.Qty <> 0", "", "2.75"},
    {"sum of a term over an outer join", "INSERT INTO T (Id, Qty) VALUES (1, 3); INSERT INTO U (Id, Val) VALUES (1, 0.1),(2, 0.2)",
     "SELECT SUM(U.Val * IIF(T.Qty IS NULL, 1, T.Qty)) FROM U LEFT OUTER JOIN T ON T.Id = U.Id", "", "0.5"},
    {"sum of a term in the order of a subquery over the same table",
     "INSERT INTO U (Id, Val) VALUES (1, 5),(2, 1),(2, 1),(2, 1),(3, 0.5)",
     "SELECT DISTINCT (SELECT TOP 1 Id FROM U GROUP BY Id ORDER BY SUM(Val * 2) DESC) FROM U", "", "1"},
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

// Trailing blanks are not part of a text value: each operator and function with the
// same value stored padded and not (sites' fixed-width columns hold 'AB   ').
const Case kPaddedCases[] = {
    {"equal ignores trailing blanks but not leading ones",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,' AB'),(4,'ABC')",
     "SELECT Id FROM T WHERE Name = 'AB' ORDER BY Id", "", "1;2"},
    {"a padded literal equals the value", "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'ABC')",
     "SELECT Id FROM T WHERE Name = 'AB  ' ORDER BY Id", "", "1;2"},
    {"not equal ignores trailing blanks", "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,' AB'),(4,'ABC')",
     "SELECT Id FROM T WHERE Name <> 'AB' ORDER BY Id", "", "3;4"},
    {"ordered comparisons ignore trailing blanks",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'AA   '),(4,'AC')",
     "SELECT Id, IIF(Name < 'AB', 1, 0), IIF(Name <= 'AB', 1, 0), IIF(Name > 'AB', 1, 0) FROM T ORDER BY Id", "",
     "1|0|1|0;2|0|1|0;3|1|1|0;4|0|0|1"},
    {"in a list of texts", "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'ABC')",
     "SELECT Id FROM T WHERE Name IN ('AB', 'X') ORDER BY Id", "", "1;2"},
    {"in and not in a subquery of padded texts",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'ABC'); INSERT INTO U (Id, Name) VALUES (1,'AB     ')",
     "SELECT Id, IIF(Name IN (SELECT Name FROM U), 1, 0), IIF(Name NOT IN (SELECT Name FROM U), 1, 0) FROM T "
     "ORDER BY Id", "", "1|1|0;2|1|0;3|0|1"},
    {"between ignores trailing blanks", "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'ABC')",
     "SELECT Id FROM T WHERE Name BETWEEN 'AB' AND 'AB' ORDER BY Id", "", "1;2"},
    {"join on a padded key",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'CD   '); INSERT INTO U (Id, Name) VALUES (10,'AB    '),(20,'CD')",
     "SELECT t.Id, u.Id FROM T t INNER JOIN U u ON u.Name = t.Name ORDER BY t.Id", "", "1|10;2|20"},
    // Enough rows for SQLite to consider an automatic index on the padded side.
    {"join of many padded keys",
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
     "INSERT INTO T (Id, Name) SELECT i, 'k' || i || '   ' FROM n; "
     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
     "INSERT INTO U (Id, Name) SELECT i, 'k' || i FROM n",
     "SELECT COUNT(*) FROM U u INNER JOIN T t ON t.Name = u.Name", "", "50"},
    {"like matches the value without trailing blanks",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'ABC')",
     "SELECT Id, IIF(Name LIKE 'AB', 1, 0), IIF(Name LIKE '%B', 1, 0), IIF(Name NOT LIKE 'A_', 1, 0) FROM T ORDER BY Id",
     "", "1|1|1|0;2|1|1|0;3|0|0|1"},
    {"like with a padded pattern from a column",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'XAB'); INSERT INTO U (Id, Name) VALUES (1,'A%   ')",
     "SELECT t.Id FROM T t CROSS JOIN U u WHERE t.Name LIKE u.Name ORDER BY t.Id", "", "1;2"},
    {"group by puts padded and unpadded together",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'CD')",
     "SELECT COUNT(*) FROM T GROUP BY Name ORDER BY COUNT(*)", "", "1;2"},
    {"distinct sees one value", "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'CD')",
     "SELECT COUNT(*), (SELECT COUNT(DISTINCT Name) FROM T) FROM (SELECT DISTINCT Name FROM T) q", "", "2|2"},
    {"union sees one value", "INSERT INTO T (Id, Name) VALUES (1,'AB   '); INSERT INTO U (Id, Name) VALUES (1,'AB')",
     "SELECT COUNT(*) FROM (SELECT Name FROM T UNION SELECT Name FROM U) q", "", "1"},
    // Byte order puts 'A' < 'A<tab>' < 'A  '; without trailing blanks 'A  ' is 'A'.
    {"order by sorts the value without trailing blanks",
     "INSERT INTO T (Id, Name) VALUES (1,'A  '),(2,'A\t'),(3,'A')",
     "SELECT Id FROM T ORDER BY Name, Id", "", "1;3;2"},
    {"order by a column position sorts likewise",
     "INSERT INTO T (Id, Name) VALUES (1,'A  '),(2,'A\t'),(3,'A')",
     "SELECT Id, Name FROM T ORDER BY 2, 1", "", "1|A  ;3|A;2|A\t"},
    {"min and max compare without trailing blanks",
     "INSERT INTO T (Id, Name) VALUES (1,'A  '),(2,'A\t'),(3,'A')",
     "SELECT Id, IIF(Name = (SELECT MAX(Name) FROM T), 1, 0), IIF(Name = (SELECT MIN(Name) FROM T), 1, 0) FROM T "
     "ORDER BY Id", "", "1|0|1;2|1|0;3|0|1"},
    {"case operand compares without trailing blanks", "INSERT INTO T (Id, Name) VALUES (1,'AB   '),(2,'ABC')",
     "SELECT Id, CASE Name WHEN 'AB' THEN 'yes' ELSE 'no' END FROM T ORDER BY Id", "", "1|yes;2|no"},
    {"string functions see the value without trailing blanks", "INSERT INTO T (Id, Name) VALUES (1,'AB   ')",
     "SELECT LEN(Name), RIGHT(Name, 1), LEFT(Name, 3), SUBSTRING(Name, 2, 5) FROM T", "", "2|B|AB|B"},
    {"concatenation joins values without trailing blanks", "INSERT INTO T (Id, Name) VALUES (1,'AB   ')",
     "SELECT Name + 'c', Name || 'd', CONCAT(Name, 'e'), Name + ' ' + Name FROM T", "", "ABc|ABd|ABe|AB AB"},
    {"leading blanks count", "INSERT INTO T (Id, Name) VALUES (1,' AB'),(2,'AB')",
     "SELECT Id, LEN(Name) FROM T WHERE Name <> 'AB'", "", "1|3"},
    {"a variable read from a padded column", "INSERT INTO U (Id, Name) VALUES (1,'AB    ')",
     "DECLARE V CHAR(20); V = (SELECT Name FROM U WHERE Id = 1); SELECT V + 'x', IIF(V = 'AB', 1, 0)", "", "ABx|1"},
    {"an update never rewrites a value only to trim it",
     "INSERT INTO T (Id, Name) VALUES (1,'AB   '),(2,'CD   ')", "UPDATE T SET Name = 'AB'",
     "SELECT Id, '[' || Name || ']' FROM T ORDER BY Id", "1|[AB   ];2|[AB]"},
    {"a copied padded value is stored without trailing blanks", "INSERT INTO U (Id, Name) VALUES (1,'AB   ')",
     "INSERT INTO T (Id, Name) SELECT Id, Name FROM U", "SELECT '[' || Name || ']' FROM T", "[AB]"},
    {"update from a join on a padded key",
     "INSERT INTO T (Id, Name, F) VALUES (1,'AB',0),(2,'CD',0); INSERT INTO U (Id, Val, Name) VALUES (5,8,'AB   ')",
     "UPDATE t SET F = u.Val FROM T t INNER JOIN U u ON u.Name = t.Name", "SELECT Id, F FROM T ORDER BY Id",
     "1|8.0;2|0.0"},
    // On a schema without the collation an equality with a column that an index holds
    // before others lists the value's paddings up to the column's width (CHAR(20) here);
    // 'AB x' lies within the range of 'AB' but differs.
    {"equalities find values padded to the full width and beyond",
     "CREATE INDEX T_by_Name_Id ON T (Name, Id); INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB                  '),(3,'AB                    '),"
     "(4,'AB x'),(5,' AB'),(6,'CD   '),(7,''),(8,NULL)",
     "DECLARE V CHAR(20); V = 'CD  '; "
     "SELECT Id, IIF(Name = 'AB', 1, 0), IIF(Name = 'AB' OR Name = V, 1, 0), IIF(Name IN ('AB', V), 1, 0), "
     "IIF(Name = '', 1, 0) FROM T ORDER BY Id",
     "", "1|1|1|1|0;2|1|1|1|0;3|1|1|1|0;4|0|0|0|0;5|0|0|0|0;6|0|1|1|0;7|0|0|0|1;8|0|0|0|0"},
    {"a correlated key padded on both sides",
     "CREATE INDEX T_by_Name_Id ON T (Name, Id); INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB                  '),(3,'CD                  '),"
     "(4,'AB x'),(5,''),(6,'   '); INSERT INTO U (Id, Name) VALUES (1,'AB     '),(2,'CD'),(3,' '),(4,NULL)",
     "UPDATE U SET Val = (SELECT COUNT(*) FROM T t WHERE t.Name = U.Name OR t.Name = 'none')",
     "SELECT Id, Val FROM U ORDER BY Id", "1|2.0;2|1.0;3|2.0;4|0.0"},
    {"temporary table keyed by padded texts",
     "INSERT INTO T (Id, Name) VALUES (1,'AB'),(2,'AB   '),(3,'CD'); "
     "INSERT INTO U (Id, Name) VALUES (1,'AB     '),(2,'CD  ')",
     "SELECT Name, COUNT(*) AS N INTO #G FROM T GROUP BY Name; "
     "UPDATE U SET Val = (SELECT g.N FROM #G g WHERE g.Name = U.Name)",
     "SELECT Id, Val FROM U ORDER BY Id", "1|2.0;2|1.0"},
};

// The schema a site may have (text columns without a collation) and the one
// quorvane-db makes (COLLATE RTRIM): every case must give the same result on both.
enum class TextColumns { AsDeclared, Collated };

// Gives the schema text for one variant. Collated adds COLLATE RTRIM after each CHAR(20), so every
// case is checked with and without the collation the text comparisons could otherwise rely on.
std::string SchemaFor(TextColumns columns) {
  // A copy, because the insertions below must not touch kSchema, which the other variant and
  // PostgresCaseSchema still read.
  std::string schema = kSchema;
  // The site's variant is kSchema verbatim, with its text columns declared without a collation.
  if (columns == TextColumns::AsDeclared) return schema;
  // "CHAR(20)" is 8 characters, so at + 8 is just past its ')'. For example "Name" CHAR(20),
  // becomes "Name" CHAR(20) COLLATE RTRIM,. The next search starts at at + 1, inside the match
  // just found, so it cannot match that occurrence again. It then steps over the inserted text to
  // the next CHAR(20). Only T.Name and U.Name match; the MEMO column is left as it is.
  for (std::size_t at = schema.find("CHAR(20)"); at != std::string::npos; at = schema.find("CHAR(20)", at + 1))
    schema.insert(at + 8, " COLLATE RTRIM");
  // With the current kSchema the result has exactly two COLLATE RTRIM clauses; a new text column
  // only gets one if it is also declared CHAR(20).
  return schema;
}

// Checks case C: RUN runs its script and returns the rendered rows it is judged by (the
// check query's, else the script's last SELECT's); an expected "ERROR:" must be raised.
template <class Run>
void CheckCase(const Case& c, const std::string& expected, Run run) {
  // rfind with position 0 is a prefix test: it can only find "ERROR:" at the start, so an expected
  // row that merely contains the text elsewhere still goes to the plain comparison below.
  if (expected.rfind("ERROR:", 0) == 0) {
    // The script is run inside the try so that only an error it raises satisfies the case.
    try {
      // The rows it returns are thrown away: an ERROR case is judged only by whether and how the
      // script fails.
      run();
      // FAIL() records a fatal failure and returns from CheckCase, which is why it needs a void
      // return type. It is reached only when run() came back normally.
      FAIL() << "no error for: " << c.script;
    } catch (const db::DatabaseError& e) {
      // substr(6) drops the 6-character "ERROR:" prefix, so "ERROR:division by zero" passes when
      // e.what() contains "division by zero" anywhere. The full message is streamed so a mismatch
      // shows what was raised.
      EXPECT_NE(std::string(e.what()).find(expected.substr(6)), std::string::npos) << e.what();
    }
    // Without this return, the comparison below would call run() a second time against rows the
    // first run already changed.
    return;
  }
  // run() is called once here. A script that throws in a case expecting rows fails the test
  // through the uncaught exception rather than through this comparison.
  EXPECT_EQ(run(), expected);
}

// The parameter pairs a case with a schema variant; ::testing::Combine in the instantiations below
// yields every pair.
class Conformance : public ::testing::TestWithParam<std::tuple<Case, TextColumns>> {};

// Each parameter becomes its own test, so a failing case does not stop the rest of the table.
TEST_P(Conformance, Runs) {
  // A reference into the parameter that GetParam returns, so the Case is used without another
  // copy.
  const Case& c = std::get<0>(GetParam());
  // A new database for every case and variant, so rows and temporary tables from one case cannot
  // leak into the next.
  EngineDb db(SchemaFor(std::get<1>(GetParam())));
  // An empty setup is skipped, as the Case field requires. It runs before CheckCase, so a setup
  // that fails is reported as a failure of the test and never mistaken for the error an ERROR case
  // expects.
  if (*c.setup) db.Fx().Exec(c.setup);
  // The lambda captures by reference and is called once by CheckCase, either inside its try or
  // inside its EXPECT_EQ.
  CheckCase(c, c.expected, [&] {
    // A failing statement throws from here, outside a TRY block, which is what the ERROR cases
    // rely on.
    db::sql::ScriptOutcome out = db.Run(c.script);
    // The check query is preferred even when the script ended in a SELECT, so a case with a check
    // is judged only by the stored rows.
    if (*c.check) return db.Query(c.check);
    // No case expects this text, so a script without a SELECT that also has no check fails with a
    // readable result instead of an empty one that could pass by accident.
    if (!out.lastSelect) return std::string("<no rows returned>");
    // Rendering goes through the same Render used for check queries, so both paths produce the one
    // string format the expected field is written in.
    return EngineDb::Render(out.lastSelect->rows);
  });
}

// gtest needs a distinct name for each parameter. This reuses CaseName for the case and marks only
// the collated variant.
std::string CaseAndColumnsName(const ::testing::TestParamInfo<std::tuple<Case, TextColumns>>& info) {
  // Rewraps the case alone, keeping the same index, so CaseName sees the parameter type it takes
  // instead of the tuple.
  const ::testing::TestParamInfo<Case> plain(std::get<0>(info.param), info.index);
  // AsDeclared gets no suffix, so its name equals the plain case name and the collated copy
  // appears as, for example, <name>_collated next to it.
  return CaseName(plain) + (std::get<1>(info.param) == TextColumns::Collated ? "_collated" : "");
}

// Each entry of kCases yields two tests, one per TextColumns value.
INSTANTIATE_TEST_SUITE_P(Dialect, Conformance,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(TextColumns::AsDeclared, TextColumns::Collated)),
                         CaseAndColumnsName);
// The padded-text cases get the same two schemas; with both, a case only passes if trailing blanks
// are ignored whether or not the column carries COLLATE RTRIM.
INSTANTIATE_TEST_SUITE_P(PaddedText, Conformance,
                         ::testing::Combine(::testing::ValuesIn(kPaddedCases),
                                            ::testing::Values(TextColumns::AsDeclared, TextColumns::Collated)),
                         CaseAndColumnsName);

// The same cases on PostgreSQL. The tables have lower-case unquoted names there, as a
// site's may, so that the cases' plain SQL reaches them on both backends.
std::string PostgresCaseSchema() {
  // Derived from kSchema without SchemaFor, so the server tables never carry COLLATE RTRIM.
  std::string schema;
  // Drops every double quote and lower-cases every other character, so CREATE TABLE "T" ("Id"
  // INTEGER becomes create table t (id integer. The cast to unsigned char keeps std::tolower
  // defined for bytes above 127.
  for (char ch : std::string(kSchema))
    if (ch != '"') schema += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Type names are lower-cased as well, for example char(20) and money.
  return schema;
}

// Takes a bare Case: the server has a single schema variant, so there is no TextColumns to combine
// with.
class ConformanceOnPostgres : public ::testing::TestWithParam<Case> {};

// Cases the PostgreSQL printer does not hold yet, each with what is missing. Every one
// is a gap to close, not an accepted difference.
const std::pair<const char*, const char*> kNotYetOnPostgres[] = {
    {"select into takes the kinds of its expressions", "the check reads SQLite's pragma_table_info"},
};

// The server's own words for an error a case expects in SQLite's.
const std::pair<const char*, const char*> kPostgresMessages[] = {
    {"integer overflow", "bigint out of range"},
};

// Maps an expected error to the text the server raises, leaving every other expectation as
// written.
std::string ExpectedOnPostgres(const Case& c) {
  // Only an exact match of the whole expectation is rewritten, so "ERROR:integer overflow" becomes
  // "ERROR:bigint out of range", while "ERROR:division by zero" and every row expectation pass
  // through unchanged.
  for (const auto& [sqlite, postgres] : kPostgresMessages)
    if (std::string(c.expected) == std::string("ERROR:") + sqlite) return std::string("ERROR:") + postgres;
  // The const char* is converted into the returned std::string here.
  return c.expected;
}

// Follows the SQLite test step by step, with the server database, its setup call and the mapped
// expectation in their places.
TEST_P(ConformanceOnPostgres, Runs) {
  // Comes before the case is read or the server database is made.
  QUORVANE_REQUIRE_PG();
  // kCases, kPaddedCases and kServerRealCases all reach this body; only the first two also run on
  // SQLite.
  const Case& c = GetParam();
  // Matched by exact name; GTEST_SKIP returns from the test body, so a listed case never reaches
  // the server and is reported as skipped with the reason.
  for (const auto& [name, gap] : kNotYetOnPostgres)
    if (std::string(name) == c.name) GTEST_SKIP() << "not yet on PostgreSQL: " << gap;
  // A fresh server database per case, built from the unquoted lower-case schema.
  PgEngineDb pg(PostgresCaseSchema());
  // Setup goes through pg.Setup rather than the SQLite path used in the other test, but is skipped
  // when empty in the same way.
  if (*c.setup) pg.Setup(c.setup);
  // The expectation is mapped first, so an ERROR case is matched against the server's own message.
  CheckCase(c, ExpectedOnPostgres(c), [&] {
    // The dialect script is the same text the SQLite test runs.
    db::sql::ScriptOutcome out = pg.Run(c.script);
    // Check queries are sent as written. The server-only cases therefore write theirs in
    // PostgreSQL syntax (f::text), while the shared cases' checks must work on both backends.
    if (*c.check) return pg.Query(c.check);
    // Same placeholder as on SQLite, which no case expects.
    if (!out.lastSelect) return std::string("<no rows returned>");
    // Server rows are rendered by EngineDb::Render as well, so one expected string serves both
    // backends.
    return EngineDb::Render(out.lastSelect->rows);
  });
}

// Reals the server holds and SQLite does not, or not from the same set-up SQL: a NaN
// (SQLite stores null) and the infinities. A sum with one is what the decimal sum of
// the terms gives: the infinity, or NaN for a NaN or infinities of both signs.
const Case kServerRealCases[] = {
    {"sum of reals with an infinity",
     "INSERT INTO t (id) VALUES (1),(2); INSERT INTO u (id, val) VALUES (1, 'Infinity'),(1, 2),(1, 0.5),"
     "(2, '-Infinity'),(2, 3),(2, NULL)",
     "UPDATE T SET F = (SELECT SUM(Val) FROM U WHERE U.Id = T.Id)", "SELECT id, f::text FROM t ORDER BY id",
     "1|Infinity;2|-Infinity"},
    {"sum of reals with infinities of both signs or a nan",
     "INSERT INTO t (id) VALUES (1),(2),(3); INSERT INTO u (id, val) VALUES (1, 'Infinity'),(1, '-Infinity'),"
     "(1, 4),(2, 'NaN'),(2, 4),(3, 'NaN'),(3, 'Infinity'),(3, 0.5)",
     "UPDATE T SET F = (SELECT SUM(Val) FROM U WHERE U.Id = T.Id)", "SELECT id, f::text FROM t ORDER BY id",
     "1|NaN;2|NaN;3|NaN"},
};

// The shared dialect table on the server. The instance name repeats the SQLite one, but full test
// names still differ because they include the fixture name.
INSTANTIATE_TEST_SUITE_P(Dialect, ConformanceOnPostgres, ::testing::ValuesIn(kCases), CaseName<Case>);
// These cases are instantiated only here, because their setup stores NaN and the infinities, which
// SQLite does not hold from the same SQL.
INSTANTIATE_TEST_SUITE_P(ServerReals, ConformanceOnPostgres, ::testing::ValuesIn(kServerRealCases), CaseName<Case>);
// The padded-text cases run once on the server, whose tables have no collation, as in the
// AsDeclared SQLite variant.
INSTANTIATE_TEST_SUITE_P(PaddedText, ConformanceOnPostgres, ::testing::ValuesIn(kPaddedCases), CaseName<Case>);

}  // namespace
}  // namespace quorvane::testing
