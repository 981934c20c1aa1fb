// Padding text to the declared widths, and what check tells about trailing blanks and
// text indexes without the RTRIM collation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgTestDatabase.h"
#include "tests/tools/TempPath.h"
#include "tools/PaddedText.h"
#include "tools/SampleData.h"

namespace quorvane::tools {
namespace {

std::string Bracketed(testing::Fixture& db, const std::string& sql) {
  std::string out;
  for (const auto& row : db.Rows(sql)) {
    if (!out.empty()) out += ",";
    out += row[0].IsNull() ? "null" : "[" + row[0].Text() + "]";
  }
  return out;
}

TEST(PadText, ExtendsShorterTextsToTheDeclaredWidth) {
  testing::Fixture db(R"sql(CREATE TABLE "T" ("Id" INTEGER, "C" CHAR(5), "M" MEMO, "N" INTEGER);)sql");
  // Widths count characters, not bytes: "né" takes three blanks.
  db.Exec(R"(INSERT INTO "T" VALUES (1, 'ab', 'memo', 7), (2, NULL, NULL, NULL), (3, 'abcdefg', 'x', 8),
                                    (4, '', '', 9), (5, 'abcde', 'y', 10), (6, 'né', 'z', 11))");
  EXPECT_EQ(PadTextToDeclaredWidths(db.Db()), 3);
  EXPECT_EQ(Bracketed(db, R"(SELECT "C" FROM "T" ORDER BY "Id")"),
            "[ab   ],null,[abcdefg],[     ],[abcde],[né   ]");
  EXPECT_EQ(Bracketed(db, R"(SELECT "M" || '/' || "N" FROM "T" ORDER BY "Id")"),
            "[memo/7],null,[x/8],[/9],[y/10],[z/11]");
}

TEST(CheckText, CountsTrailingBlanksPerTableOfTheRun) {
  testing::Fixture db;
  db.Exec(R"(CREATE TABLE "Other" ("X" CHAR(5)); INSERT INTO "Other" VALUES ('a  ');)");
  db.Insert("Order", {{"Order", 1}, {"Desc", "film  "}, {"Unit", "Lbs"}});
  db.Insert("Order", {{"Order", 2}, {"Desc", "bag   "}, {"Unit", "Rolls "}});
  db.Insert("Raw", {{"Desc", " lead"}});
  db.Insert("Plant", {{"Plant", "NJ "}});
  const auto counts = CountTrailingBlanks(db.Db());
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].table, "Order");
  EXPECT_EQ(counts[0].values, 3);
  EXPECT_EQ(counts[0].columns, 2);
  EXPECT_EQ(counts[1].table, "Plant");
  EXPECT_EQ(counts[1].values, 1);
}

TEST(CheckText, ListsTextIndexColumnsWithoutTheCollation) {
  testing::Fixture db;
  EXPECT_EQ(IndexesWithoutTextCollation(db.Db()), std::vector<std::string>{});
  db.Exec(R"(DROP INDEX "Raw_by_Desc"; CREATE INDEX "Raw_by_Desc" ON "Raw" ("Desc" COLLATE BINARY);
             DROP INDEX "Order_by_Code"; CREATE INDEX "Order_by_Code" ON "Order" ("Code" COLLATE BINARY))");
  EXPECT_EQ(IndexesWithoutTextCollation(db.Db()), std::vector<std::string>{"Raw_by_Desc (Desc)"});
}

// On a server the run's lookups apply the rule in their SQL: an index serves them
// through its companion under the rule, which quorvane-db create makes.
TEST(CheckText, ListsTextIndexesWithoutTheirCompanionUnderTheRuleOnAServer) {
  QUORVANE_REQUIRE_PG();
  testing::Fixture db(testing::Backend::Postgres);
  EXPECT_EQ(IndexesWithoutTextCollation(db.Db()), std::vector<std::string>{});
  db.Db().Exec(R"(DROP INDEX "Raw_by_Desc_text_rule")");
  EXPECT_EQ(IndexesWithoutTextCollation(db.Db()), std::vector<std::string>{"Raw_by_Desc (Desc)"});
}

// The padded sample is the sample: the same rows, every text the same but for blanks
// up to its width.
TEST(SampleData, PaddedSampleHoldsTheSameDataPadded) {
  testing::TempPath plainFile, paddedFile;
  SampleOptions options;
  options.orders = 40;
  CreateSampleDatabase(plainFile.Path(), options, nullptr);
  options.pad = true;
  const SampleSummary summary = CreateSampleDatabase(paddedFile.Path(), options, nullptr);
  EXPECT_GT(summary.paddedValues, 1000);

  db::SqliteDatabase padded(paddedFile.Path(), db::SqliteDatabase::Mode::ReadWrite);
  padded.Exec("ATTACH DATABASE '" + plainFile.Path() + "' AS plain");
  db::Catalog catalog(padded);
  std::int64_t texts = 0;
  for (const auto& name : catalog.TableNames()) {
    for (const auto& c : catalog.FindTable(name)->columns) {
      if (c.type.kind != db::ColumnKind::Text) continue;
      const std::string col = "\"" + c.name + "\"", table = "\"" + name + "\"";
      // Byte-wise comparisons: the columns' own collation ignores trailing blanks.
      db::SqliteStatement st(
          padded, "SELECT count(*), sum(p." + col + " COLLATE BINARY IS NOT q." + col + "), sum(length(p." + col +
                      ") < " + std::to_string(c.type.width) + "), sum(rtrim(p." + col + ", ' ') COLLATE BINARY IS NOT q." +
                      col + ") FROM main." + table + " p JOIN plain." + table + " q ON q.rowid = p.rowid");
      ASSERT_TRUE(st.Step());
      SCOPED_TRACE(name + "." + c.name);
      texts += st.ColumnInteger(1);
      EXPECT_EQ(st.ColumnInteger(2), 0) << "shorter than its width";
      EXPECT_EQ(st.ColumnInteger(3), 0) << "other than the plain sample's value";
    }
  }
  EXPECT_EQ(texts, summary.paddedValues);
}

}  // namespace
}  // namespace quorvane::tools
