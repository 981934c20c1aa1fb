// How the server plans the run's lookups on the tables the layer makes on PostgreSQL:
// a text lookup compares by the text rule (trailing blanks not counted), and an index
// of the plain column cannot serve that comparison; the schema gives every index with
// a text key a companion under the rule, which the server must actually use. Counted
// from the server's own per-transaction scan counters, not timed.
#include <gtest/gtest.h>

#include <string>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/DatabaseUri.h"
#include "db/postgres/PostgresSchema.h"
#include "db/sql/ScriptEngine.h"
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
  t.indexes = {{"Lam_by_Sub", {"Sub"}, false}, {"Lam_by_Order", {"Order"}, false}};
  return t;
}

// Index scans of INDEX in this session's open transaction.
std::int64_t IndexScans(db::Database& db, const std::string& index) {
  return ScalarOf(db, "SELECT pg_stat_get_xact_numscans('\"" + index + "\"'::regclass)").Integer();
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

  std::string error;
  db::Connection c;
  c.SetDatabase(*db::ParseDatabaseUri(pg.Uri(), "", &error));
  c.Connect();
  c.BeginWork();
  const std::int64_t before = IndexScans(c.Database(), "Lam_by_Sub_text_rule");
  c.Engine().Execute("DECLARE RSub CHAR(20); RSub = 'Film 17'; "
                     "UPDATE Lam SET Qty = Qty + 1 WHERE Sub = RSub");
  EXPECT_EQ(ScalarOf(c.Database(), "SELECT sum(\"Qty\") FROM \"Lam\" WHERE \"Order\" IN (17, 9000)"),
            Value(17 + 1000 + 2))
      << "both spellings of the material are the same key";
  EXPECT_GT(IndexScans(c.Database(), "Lam_by_Sub_text_rule") - before, 0)
      << "the lookup read the whole table instead of seeking";
  c.CommitWork();

  // The catalogue lists the indexes a dataset may name, not the companions.
  db::Catalog& catalog = c.GetCatalog();
  const db::TableInfo* lam = catalog.FindTable("Lam");
  ASSERT_NE(lam, nullptr);
  ASSERT_NE(lam->FindIndex("Lam_by_Sub"), nullptr);
  EXPECT_EQ(lam->FindIndex("Lam_by_Sub")->columns, (std::vector<std::string>{"Sub"}));
  EXPECT_EQ(lam->FindIndex("Lam_by_Sub_text_rule"), nullptr);
  for (const db::IndexInfo& i : lam->indexes) EXPECT_FALSE(i.columns.empty()) << i.name;
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// A statement whose estimate is high (a correlated sum per row) would otherwise be
// compiled to machine code for longer than it then runs.
TEST(PostgresPlans, TheSessionCompilesNoPlanToMachineCode) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  EXPECT_EQ(ScalarOf(pg.Db(), "SHOW jit"), db::Value("off"));
}

}  // namespace
}  // namespace quorvane::testing
