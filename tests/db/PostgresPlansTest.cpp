// How the server plans the run's lookups on the tables the layer makes on PostgreSQL:
// a text lookup compares by the text rule (trailing blanks not counted), and an index
// of the plain column cannot serve that comparison; the schema gives every index with
// a text key a companion under the rule, which the server must actually use. Counted
// from the server's own per-transaction scan counters, not timed.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/DatabaseUri.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/postgres/PostgresSchema.h"
#include "db/sql/ScriptEngine.h"
#include "tests/db/LayerFixture.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {

using db::Value;

db::TableInfo LaminationTable() {
  db::TableInfo t;
  t.name = "Lam";
  t.columns = {{"Order", "INTEGER", {db::ColumnKind::Integer, 0}, 0},
               {"Sub", "CHAR(20)", {db::ColumnKind::Text, 20}, 1},
               {"Qty", "INTEGER", {db::ColumnKind::Integer, 0}, 2}};
  t.indexes = {{"Lam_by_Sub", {"Sub"}, false, ""}, {"Lam_by_Order", {"Order"}, false, ""}};
  return t;
}

// Index scans of INDEX in this session's open transaction.
std::int64_t IndexScans(db::Database& db, const std::string& index) {
  return ScalarOf(db, "SELECT pg_stat_get_xact_numscans('\"" + index + "\"'::regclass)").Integer();
}

// Makes TABLES on PG's database as the schema makes them on a server.
void MakeOnServer(PgTestDatabase& pg, const std::vector<db::TableInfo>& tables) {
  const db::PostgresSchemaSql schema = db::PostgresSchemaFor(tables);
  for (const std::string& sql : schema.tables) pg.Db().Exec(sql);
  for (const std::string& sql : schema.indexes) pg.Db().Exec(sql);
}

// Runs SCRIPT through the engine of C in a transaction of its own; the scans of INDEX
// it made.
std::int64_t IndexScansOf(db::Connection& c, const std::string& index, const std::string& script) {
  c.BeginWork();
  const std::int64_t before = IndexScans(c.Database(), index);
  c.Engine().Execute(script);
  const std::int64_t scans = IndexScans(c.Database(), index) - before;
  c.CommitWork();
  return scans;
}

TEST(PostgresPlans, ATextLookupOfTheRunSeeksInTheCompanionIndexUnderTheTextRule) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  const db::PostgresSchemaSql schema = db::PostgresSchemaFor({LaminationTable()});
  for (const std::string& sql : schema.tables) pg.Db().Exec(sql);
  for (const std::string& sql : schema.indexes) pg.Db().Exec(sql);
  ASSERT_EQ(schema.indexes.size(), 3u) << "the text index and its companion; the number index alone";
  // Many materials, one row each, and the one looked up once more with trailing blanks
  // as a fixed-width column of a site holds it.
  pg.Db().Exec(
      "INSERT INTO \"Lam\" (\"Order\", \"Sub\", \"Qty\") SELECT n, 'Film ' || n, n FROM generate_series(1, 5000) n;"
      "INSERT INTO \"Lam\" (\"Order\", \"Sub\", \"Qty\") VALUES (9000, 'Film 17   ', 1000); ANALYZE \"Lam\"");

  db::Connection c;
  pg.Connect(c);
  EXPECT_GT(IndexScansOf(c, "Lam_by_Sub_text_rule",
                         "DECLARE RSub CHAR(20); RSub = 'Film 17'; UPDATE Lam SET Qty = Qty + 1 WHERE Sub = RSub"),
            0)
      << "the lookup read the whole table instead of seeking";
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT sum(\"Qty\") FROM \"Lam\" WHERE \"Order\" IN (17, 9000)"),
            Value(17 + 1000 + 2))
      << "both spellings of the material are the same key";

  // The catalogue lists the indexes a dataset may name, not the companions.
  db::Catalog& catalog = c.GetCatalog();
  const db::TableInfo* lam = catalog.FindTable("Lam");
  ASSERT_NE(lam, nullptr);
  ASSERT_NE(lam->FindIndex("Lam_by_Sub"), nullptr);
  EXPECT_EQ(lam->FindIndex("Lam_by_Sub")->columns, (std::vector<std::string>{"Sub"}));
  EXPECT_EQ(lam->FindIndex("Lam_by_Sub_text_rule"), nullptr);
  for (const db::IndexInfo& i : lam->indexes) EXPECT_FALSE(i.columns.empty()) << i.name;
}

// The rolls on hold have an index of their own that holds only them: made on the
// server with its condition, so that setting the null holds of a million rolls to
// false writes nothing into it, and still the index the run's sum of the rolls on hold
// of one material seeks in.
TEST(PostgresPlans, AnIndexOfTheRowsOnHoldHoldsOnlyThemOnTheServerToo) {
  db::TableInfo t;
  t.name = "Rolls";
  t.columns = {{"Raw", "CHAR(10)", {db::ColumnKind::Text, 10}, 0},
               {"Lbs", "FLOAT", {db::ColumnKind::Float, 0}, 1},
               {"Hold", "LOGICAL", {db::ColumnKind::Logical, 0}, 2}};
  t.indexes = {{"Rolls_on_hold_by_Raw", {"Raw", "Lbs", "Hold"}, false, "\"Hold\" = 1"}};
  db::TableInfo odd = t;
  odd.indexes[0].condition = "\"Raw\" = 1";
  EXPECT_THROW(db::PostgresSchemaFor({odd}), std::logic_error) << "a text column has no such server form";
  odd.indexes[0].condition = "\"Hold\" IS NOT NULL";
  EXPECT_THROW(db::PostgresSchemaFor({odd}), std::logic_error);

  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  MakeOnServer(pg, {t});
  for (const char* index : {"Rolls_on_hold_by_Raw", "Rolls_on_hold_by_Raw_text_rule"})
    EXPECT_EQ(ScalarOf(pg.Db(), std::string("SELECT pg_get_expr(indpred, indrelid) FROM pg_index WHERE indexrelid = "
                                            "'\"") + index + "\"'::regclass"),
              Value(std::string("\"Hold\"")))
        << index;
  // 50 materials, 6,000 rolls: a third with no hold, one in 500 on hold.
  pg.Db().Exec(
      "INSERT INTO \"Rolls\" (\"Raw\", \"Lbs\", \"Hold\") SELECT 'Film ' || (n % 50), n, "
      "CASE WHEN n % 500 = 17 THEN TRUE WHEN n % 3 = 0 THEN NULL ELSE FALSE END FROM generate_series(1, 6000) n; "
      "ANALYZE \"Rolls\"");

  db::Connection c;
  pg.Connect(c);
  EXPECT_GT(IndexScansOf(c, "Rolls_on_hold_by_Raw_text_rule",
                         "DECLARE R CHAR(10); R = 'Film 17'; UPDATE Rolls SET Lbs = Lbs + 1 WHERE Raw = R AND Hold = True"),
            0)
      << "the rolls on hold of one material were looked for in the whole table";
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT sum(\"Lbs\") FROM \"Rolls\""), Value(6000.0 * 6001 / 2 + 12))
      << "the twelve rolls of material 17 on hold, and no other";
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The walk of a table by an index of two columns (the orders by number and customer)
// reads each step's rows from the index, from the current key on: ordering the rest
// of the table on every step made a walk read the table once per step. Counted in
// rows the server read from the table, and checked against the order the walk owes:
// nulls first in each column, then row identity.
TEST(PostgresPlans, AWalkReadsTheTableFromTheIndexInKeyOrder) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::TableInfo t;
  t.name = "Ords";
  t.columns = {{"Order", "INTEGER", {db::ColumnKind::Integer, 0}, 0},
               {"Code", "INTEGER", {db::ColumnKind::Integer, 0}, 1},
               {"Line", "INTEGER", {db::ColumnKind::Integer, 0}, 2}};
  t.indexes = {{"Ords_by_Order_Code", {"Order", "Code"}, false, ""}};
  MakeOnServer(pg, {t});
  // Orders of several rows, some without a customer or a number, some rows equal.
  constexpr int kRows = 3000;
  pg.Db().Exec(
      "INSERT INTO \"Ords\" (\"Order\", \"Code\", \"Line\") SELECT CASE WHEN n % 500 = 7 THEN NULL ELSE (n * 7919) % 1000 END, "
      "CASE WHEN n % 11 = 3 THEN NULL ELSE n % 4 END, n FROM generate_series(1, " + std::to_string(kRows) + ") n; "
      "ANALYZE \"Ords\"");
  std::vector<std::int64_t> expected;
  {
    std::unique_ptr<db::Statement> st = pg.Db().Prepare(
        "SELECT \"Line\" FROM \"Ords\" ORDER BY \"Order\" NULLS FIRST, \"Code\" NULLS FIRST, qv_row_id");
    while (st->Step()) expected.push_back(st->ColumnInteger(0));
  }

  db::Connection c;
  pg.Connect(c);
  db::Table ords(c, Def("TblOrds", "Ords", "", {"Order", "Code"}));
  ords.Open();
  ords.FieldByName("Line");  // fetched with every record
  c.SetSnapshotGroups(true);
  c.BeginWork();
  const auto rowsRead = [&c] {
    return ScalarOf(c.Database(),
                    "SELECT pg_stat_get_xact_tuples_returned('\"Ords\"'::regclass) + "
                    "pg_stat_get_xact_tuples_fetched('\"Ords\"'::regclass)")
        .Integer();
  };
  ords.First();
  const std::int64_t before = rowsRead();
  std::vector<std::int64_t> walked;
  for (; !ords.Eof(); ords.Next()) walked.push_back(ords.FieldByName("Line").AsInteger());
  const std::int64_t stepsRead = rowsRead() - before;
  c.CommitWork();
  EXPECT_EQ(walked, expected);
  EXPECT_LT(stepsRead, 2 * kRows) << "the walk read the rest of the table on each step";
}

// A statement whose estimate is high (a correlated sum per row) would otherwise be
// compiled to machine code for longer than it then runs.
TEST(PostgresPlans, TheSessionCompilesNoPlanToMachineCode) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  EXPECT_EQ(ScalarOf(pg.Db(), "SHOW jit"), db::Value("off"));
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// An update of one table whose new value is a correlated sum runs that sum once per
// row. Printed plainly, the value stands in SET and again in the guard that skips
// unchanged rows, and the server ran the subquery in each: twice per changed row.
// Counted in the scans of the summed table's index, one per evaluation.
TEST(PostgresPlans, AnUpdateRunsItsCorrelatedSubqueryOncePerRow) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::TableInfo head;
  head.name = "Head";
  head.columns = {{"Key", "INTEGER", {db::ColumnKind::Integer, 0}, 0},
                  {"Total", "INTEGER", {db::ColumnKind::Integer, 0}, 1}};
  db::TableInfo line;
  line.name = "Line";
  line.columns = {{"Key", "INTEGER", {db::ColumnKind::Integer, 0}, 0},
                  {"Qty", "INTEGER", {db::ColumnKind::Integer, 0}, 1}};
  line.indexes = {{"Line_by_Key", {"Key"}, false, ""}};
  MakeOnServer(pg, {head, line});
  // 40 heads, each with three lines among many; head 40's total already stands.
  constexpr int kHeads = 40;
  pg.Db().Exec(
      "INSERT INTO \"Head\" (\"Key\", \"Total\") SELECT n, CASE WHEN n = 40 THEN 3 * 40 ELSE 0 END "
      "FROM generate_series(1, 40) n; "
      "INSERT INTO \"Line\" (\"Key\", \"Qty\") SELECT n % 5000 + 1, n % 5000 + 1 FROM generate_series(0, 14999) n; "
      "ANALYZE \"Head\"; ANALYZE \"Line\"");

  db::Connection c;
  pg.Connect(c);
  const std::int64_t scans =
      IndexScansOf(c, "Line_by_Key", "UPDATE Head SET Total = (SELECT SUM(l.Qty) FROM Line l WHERE l.Key = Head.Key)");
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT count(*) FROM \"Head\" WHERE \"Total\" = 3 * \"Key\""), Value(kHeads));
  EXPECT_GE(scans, kHeads) << "the sum was not looked up through the index";
  EXPECT_LE(scans, kHeads) << "the sum ran more than once for a row";
}

// The server's exact sum of reals names its term several times; a term that is more
// than a column is computed once per summed row all the same. Counted in the scans of
// the index a lookup in the term seeks in, one per evaluation of the term.
TEST(PostgresPlans, AnExactSumComputesItsTermOncePerRow) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  const auto table = [](const char* name, const char* value) {
    db::TableInfo t;
    t.name = name;
    t.columns = {{"Key", "INTEGER", {db::ColumnKind::Integer, 0}, 0},
                 {value, "DOUBLE", {db::ColumnKind::Float, 0}, 1}};
    t.indexes = {{std::string(name) + "_by_Key", {"Key"}, false, ""}};
    return t;
  };
  MakeOnServer(pg, {table("Head", "Total"), table("Line", "Qty"), table("Rate", "R")});
  // 40 heads of three lines of Qty = the head's key, among many; every rate a tenth.
  constexpr int kHeads = 40;
  pg.Db().Exec(
      "INSERT INTO \"Head\" (\"Key\", \"Total\") SELECT n, 0 FROM generate_series(1, 40) n; "
      "INSERT INTO \"Line\" (\"Key\", \"Qty\") SELECT n % 5000 + 1, n % 5000 + 1 FROM generate_series(0, 14999) n; "
      "INSERT INTO \"Rate\" (\"Key\", \"R\") SELECT n, 0.1 FROM generate_series(1, 5000) n; "
      "ANALYZE \"Head\"; ANALYZE \"Line\"; ANALYZE \"Rate\"");

  db::Connection c;
  pg.Connect(c);
  const std::int64_t scans = IndexScansOf(
      c, "Rate_by_Key",
      "UPDATE Head SET Total = (SELECT SUM(l.Qty * (SELECT MIN(r.R) FROM Rate r WHERE r.Key = l.Key)) "
      "FROM Line l WHERE l.Key = Head.Key)");
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT count(*) FROM \"Head\" WHERE \"Total\" = (0.3 * \"Key\")::float8"),
            Value(kHeads))
      << "each total is the decimal sum of its three terms";
  EXPECT_GE(scans, 3 * kHeads) << "the rate was not looked up through the index";
  EXPECT_LE(scans, 3 * kHeads) << "the term was computed more than once for a line";
}

}  // namespace
}  // namespace quorvane::testing
