// Texts compare without their trailing blanks, and the indexes still serve: on the
// schema quorvane-db makes (text columns COLLATE RTRIM) a text lookup seeks its index
// with every key column, and on a schema made without the collation too (a column too
// wide for that still narrows the lookup through the index). The plans are SQLite's own for the statements the
// engine prepared.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

// SQLite's plan for the statement the engine prepared last whose text holds NEEDLE.
std::string PlanOf(EngineDb& db, const std::string& needle) {
  sqlite3* handle = db.Fx().Sqlite().Handle();
  std::string sql;
  for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
    if (std::string text = sqlite3_sql(st); text.find(needle) != std::string::npos && sql.empty()) sql = text;
  if (sql.empty()) return "no prepared statement holds " + needle;
  std::string plan;
  for (const auto& row : db.Fx().Rows("EXPLAIN QUERY PLAN " + sql)) plan += row[3].Text() + "\n";
  return plan;
}

std::string WithoutCollation(std::string schema) {
  for (std::size_t at = schema.find(" COLLATE RTRIM"); at != std::string::npos; at = schema.find(" COLLATE RTRIM"))
    schema.erase(at, 14);
  return schema;
}

TEST(TextIndexUse, CollatedColumnsSeekWithEveryKeyColumn) {
  EngineDb db;
  db.Run(R"(SELECT COUNT(*) FROM OrderRolls r WHERE r.RawDesc = 'FILM' AND r."Type" = 'P' AND r.Plant = 'NJ')");
  EXPECT_NE(PlanOf(db, "\"OrderRolls\"").find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=? AND Plant=?)"),
            std::string::npos)
      << PlanOf(db, "\"OrderRolls\"");
  // A join is served by the index of whichever side the planner puts inside.
  db.Run(R"(SELECT COUNT(*) FROM Raw w INNER JOIN OrderRolls r ON r.Rawdesc = w."Desc" AND r."Type" = 'P')");
  const std::string join = PlanOf(db, "\"Raw\" AS");
  EXPECT_TRUE(join.find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=?)") != std::string::npos ||
              join.find("INDEX Raw_by_Desc (Desc=?)") != std::string::npos)
      << join;
}

// On a schema made without the collation an equality lists the value's paddings, and
// SQLite seeks the index with every key column all the same: a range on the first one
// would make it read every row of that value.
TEST(TextIndexUse, ColumnsWithoutTheCollationSeekWithEveryKeyColumn) {
  EngineDb db(WithoutCollation(Fixture::SchemaText()));
  db.Run(R"(SELECT COUNT(*) FROM OrderRolls r WHERE r.RawDesc = 'FILM' AND r."Type" = 'P' AND r.Plant = 'NJ')");
  EXPECT_NE(PlanOf(db, "\"OrderRolls\"").find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=? AND Plant=?)"),
            std::string::npos)
      << PlanOf(db, "\"OrderRolls\"");
  // The stock positions' form: a correlated key on both sides and an OR of two types.
  db.Run(R"(UPDATE RawPlant SET InStock = (SELECT SUM(r.LbsAvailable) FROM OrderRolls r
              WHERE r.RawDesc = RawPlant.RawDesc AND r.Plant = RawPlant.Plant
                AND (r."Type" = 'ST' OR r."Type" = 'R')))");
  EXPECT_NE(PlanOf(db, "\"RawPlant\"").find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=? AND Plant=?)"),
            std::string::npos)
      << PlanOf(db, "\"RawPlant\"");
  db.Run(R"(SELECT COUNT(*) FROM OrderRolls q WHERE q.RawDesc IN ('FILM', 'FOIL') AND q."Type" = 'P')");
  EXPECT_NE(PlanOf(db, "AS \"q\"").find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=?)"),
            std::string::npos)
      << PlanOf(db, "AS \"q\"");
  db.Run(R"(SELECT COUNT(*) FROM Raw w INNER JOIN OrderRolls r ON r.Rawdesc = w."Desc" AND r."Type" = 'P')");
  const std::string join = PlanOf(db, "\"Raw\" AS");
  EXPECT_TRUE(join.find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc=? AND Type=?)") != std::string::npos ||
              join.find("INDEX Raw_by_Desc (Desc>? AND Desc<?)") != std::string::npos)
      << join;
}

// A column too wide to list its paddings still narrows the lookup through its index.
TEST(TextIndexUse, WideColumnsWithoutTheCollationNarrowThroughTheIndex) {
  EngineDb db(WithoutCollation(Fixture::SchemaText()) +
              R"(CREATE TABLE "Note" ("Text" CHAR(200), "Kind" CHAR(2));
                 CREATE INDEX "Note_by_Text_Kind" ON "Note" ("Text", "Kind");)");
  db.Run(R"(SELECT COUNT(*) FROM Note n WHERE n."Text" = 'FILM' AND n.Kind = 'P')");
  EXPECT_NE(PlanOf(db, "\"Note\"").find("INDEX Note_by_Text_Kind (Text>? AND Text<?)"), std::string::npos)
      << PlanOf(db, "\"Note\"");
}

}  // namespace
}  // namespace quorvane::testing
