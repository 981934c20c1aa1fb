// Texts compare without their trailing blanks, and the indexes still serve: on the
// schema quorvane-db makes (text columns COLLATE RTRIM) a text lookup seeks its index
// with every key column, and on a schema made without the collation it still narrows
// the lookup through the index. The plans are SQLite's own for the statements the
// engine prepared.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

// SQLite's plan for the statement the engine prepared last whose text holds NEEDLE.
std::string PlanOf(EngineDb& db, const std::string& needle) {
  sqlite3* handle = db.Fx().Db().Handle();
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

TEST(TextIndexUse, ColumnsWithoutTheCollationStillNarrowThroughTheIndex) {
  EngineDb db(WithoutCollation(Fixture::SchemaText()));
  db.Run(R"(SELECT COUNT(*) FROM OrderRolls r WHERE r.RawDesc = 'FILM' AND r."Type" = 'P')");
  EXPECT_NE(PlanOf(db, "\"OrderRolls\"").find("INDEX OrderRolls_by_RawDesc_Type_Plant (Rawdesc>? AND Rawdesc<?)"),
            std::string::npos)
      << PlanOf(db, "\"OrderRolls\"");
  db.Run(R"(SELECT COUNT(*) FROM Raw w INNER JOIN OrderRolls r ON r.Rawdesc = w."Desc")");
  const std::string join = PlanOf(db, "\"Raw\" AS");
  EXPECT_TRUE(join.find("(Rawdesc>? AND Rawdesc<?)") != std::string::npos ||
              join.find("INDEX Raw_by_Desc (Desc>? AND Desc<?)") != std::string::npos)
      << join;
}

}  // namespace
}  // namespace quorvane::testing
