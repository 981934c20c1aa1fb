// The check finds every missing or wrongly typed piece at once, and accepts what a
// database made by another program may legitimately differ in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/support/Fixture.h"
#include "db/SchemaCheck.h"

namespace quorvane::tools {
namespace {

// One way to damage a fresh schema and the report it must produce; the six entries each touch a
// different table or index.
struct Damage {
  const char* name;
  const char* sql;      // applied to a database made from the full schema
  const char* problem;  // the start of the line the check must report
};

const std::vector<Damage> kDamages = {
    {"table dropped", R"(DROP TABLE "FilmCost")", "missing table FilmCost"},
    {"column dropped", R"(ALTER TABLE "Cash" DROP COLUMN "Total")", "missing column Cash.Total"},
    {"index tag dropped", R"(DROP INDEX "BlHead_BOL")", "missing index tag BlHead_BOL"},
    {"index by fields dropped", R"(DROP INDEX "Btran_by_Order")", "missing index on Btran(ORDER)"},
    {"column kind changed",
     R"(DROP TABLE "Plant"; CREATE TABLE "Plant" ("Plant" INTEGER, "ID" INTEGER, "Name" CHAR(40)))",
     "column Plant.Plant is integer"},
    {"index tag on the wrong column",
     R"(DROP INDEX "InTran_invord"; CREATE INDEX "InTran_invord" ON "InTran" ("Invoice"))",
     "index tag InTran_invord leads with Invoice"},
};

std::vector<std::string> Check(testing::Fixture& db) { return db::CheckAgainstSchema(db.Db()); }

// The full schema, created in one transaction (one sync instead of one per statement).
std::string Schema() { return "BEGIN;\n" + testing::Fixture::SchemaText() + "\nCOMMIT;"; }

// A prefix test: rfind from position 0 matches only when START begins P, so the check may word the
// rest of its line freely.
bool Reports(const std::vector<std::string>& problems, const std::string& start) {
  for (const auto& p : problems)
    if (p.rfind(start, 0) == 0) return true;
  return false;
}

TEST(SchemaCheck, FreshDatabasePasses) {
  testing::Fixture db(Schema());
  EXPECT_EQ(Check(db), std::vector<std::string>{});
}

// A new fixture per damage keeps earlier damages out, and exactly one problem shows that a damage
// raises no follow-on reports.
TEST(SchemaCheck, EachDamageIsReportedAlone) {
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.name);
    testing::Fixture db(Schema());
    db.Exec(d.sql);
    const auto problems = Check(db);
    EXPECT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_TRUE(Reports(problems, d.problem)) << ::testing::PrintToString(problems);
  }
}

// All six damages in one database: the problem count must equal the damage count and each must be
// found, so the check must collect every problem rather than stop at the first.
TEST(SchemaCheck, AllDamagesAreReportedTogether) {
  testing::Fixture db(Schema());
  for (const auto& d : kDamages) db.Exec(d.sql);
  const auto problems = Check(db);
  EXPECT_EQ(problems.size(), kDamages.size()) << ::testing::PrintToString(problems);
  for (const auto& d : kDamages) EXPECT_TRUE(Reports(problems, d.problem)) << d.name;
}

// Each variant differs from the schema in letter case, index width, extra objects or how column
// types are spelled, and each must yield an empty problem list.
TEST(SchemaCheck, AcceptsWhatAnotherProgramMayDoDifferently) {
  const std::vector<std::pair<const char*, const char*>> variants = {
      {"tag in other letter case", R"(DROP INDEX "BlHead_BOL"; CREATE INDEX "BLHEAD_bol" ON "BlHead" ("bol"))"},
      {"wider index for fields", R"(DROP INDEX "Btran_by_Order"; CREATE INDEX "bt2" ON "Btran" ("Order", "Bol"))"},
      {"extra table and column", R"(CREATE TABLE "Notes" ("x" MEMO); ALTER TABLE "Order" ADD COLUMN "Extra" CHAR(5))"},
      {"synonym and number kinds",
       R"(DROP TABLE "FilmCost"; CREATE TABLE "FilmCost" ("typefilm" VARCHAR(30), "COST" DOUBLE);
          CREATE INDEX "FilmCost_by_TypeFilm" ON "FilmCost" ("TypeFilm"))"},
  };
  for (const auto& [name, sql] : variants) {
    SCOPED_TRACE(name);
    // A fresh fixture per variant, so each is judged on its own.
    testing::Fixture db(Schema());
    db.Exec(sql);
    EXPECT_EQ(Check(db), std::vector<std::string>{});
  }
}

// Each case pairs the kind the schema expects with the kind found; among those listed, Text
// accepts Memo while Blob does not, and Logical accepts only Logical.
TEST(SchemaCheck, KindCompatibility) {
  using db::ColumnKind;
  struct Case {
    ColumnKind expected, actual;
    bool compatible;
  };
  const Case cases[] = {
      {ColumnKind::Money, ColumnKind::Float, true},     {ColumnKind::Integer, ColumnKind::Money, true},
      {ColumnKind::Text, ColumnKind::Memo, true},       {ColumnKind::Logical, ColumnKind::Integer, false},
      {ColumnKind::Date, ColumnKind::Text, false},      {ColumnKind::Time, ColumnKind::Date, false},
      {ColumnKind::Float, ColumnKind::Text, false},     {ColumnKind::Text, ColumnKind::Unknown, false},
      {ColumnKind::Blob, ColumnKind::Memo, false},      {ColumnKind::Logical, ColumnKind::Logical, true},
  };
  // Kinds are printed as integers so a failure names the pair.
  for (const auto& c : cases)
    EXPECT_EQ(db::KindsCompatible(c.expected, c.actual), c.compatible)
        << static_cast<int>(c.expected) << " vs " << static_cast<int>(c.actual);
}

}  // namespace
}  // namespace quorvane::tools
