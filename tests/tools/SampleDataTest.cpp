// Sample data: deterministic for a seed, complete enough for every pass, and valid
// against the schema check.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"
#include "tests/tools/TempPath.h"
#include "tools/SampleData.h"
#include "db/SchemaCheck.h"

namespace quorvane::tools {
namespace {

using testing::TempPath;

// Order count for every generated sample; the rolls-per-order bounds below scale with it, e.g. 16
// to 24 rolls per order means the total must lie strictly between 8000 and 12000 rolls.
constexpr int kOrders = 500;

// FNV-1a over every value of every table, in table and row order, with storage classes.
std::uint64_t ContentDigest(db::SqliteDatabase& database) {
  std::uint64_t h = 1469598103934665603ull;
  // Folds each string into h byte by byte, then one 0xFF byte after it, so where a value ends is
  // part of the digest and the values "ab","c" hash apart from "a","bc".
  auto mix = [&h](const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  db::Catalog catalog(database);
  for (const auto& table : catalog.TableNames()) {
    mix(table);
    // ORDER BY rowid fixes the order rows are read in, so two files that hold the same rows in the
    // same insertion order give the same digest.
    db::SqliteStatement rows(database, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (rows.Step()) {
      for (int i = 0; i < rows.ColumnCount(); ++i) {
        const db::Value v = rows.Column(i);
        // Each value is prefixed with its storage class, so integer 1, real 1.0 and text '1' mix
        // differently; a blob contributes only its class marker.
        if (v.IsNull()) mix("N");
        else if (v.IsInteger()) mix("I" + std::to_string(v.Integer()));
        else if (v.IsReal()) mix("R" + std::to_string(v.Real()));
        else if (v.IsText()) mix("T" + v.Text());
        else mix("B");
      }
    }
  }
  return h;
}

// Builds a fresh sample of kOrders orders from SEED in its own temporary file and returns its
// digest; database is declared after file, so it is closed before TempPath removes the files.
std::uint64_t DigestOfSample(std::uint64_t seed) {
  TempPath file;
  SampleOptions options;
  options.orders = kOrders;
  options.seed = seed;
  CreateSampleDatabase(file.Path(), options, nullptr);
  db::SqliteDatabase database(file.Path(), db::SqliteDatabase::Mode::ReadOnly);
  return ContentDigest(database);
}

// Three separate builds: seed 7 twice must match exactly, and seed 8 must differ from it in at
// least one value, table or row.
TEST(SampleData, SameSeedSameDataOtherSeedOtherData) {
  const std::uint64_t first = DigestOfSample(7);
  EXPECT_EQ(DigestOfSample(7), first);
  EXPECT_NE(DigestOfSample(8), first);
  EXPECT_EQ(SampleBaseDate(7), SampleBaseDate(7));
}

// One sample (seed 3) is built once for every test of the suite and only read by them, so
// generation is not repeated per test.
class FilledSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    file_ = new TempPath;
    SampleOptions options;
    options.orders = kOrders;
    options.seed = 3;
    summary_ = new SampleSummary(CreateSampleDatabase(file_->Path(), options, nullptr));
    db_ = new db::SqliteDatabase(file_->Path(), db::SqliteDatabase::Mode::ReadOnly);
  }
  static void TearDownTestSuite() {
    // Deleted in reverse order of creation: the database handle is closed before the TempPath
    // destructor removes the file and its side files.
    delete db_;
    delete summary_;
    delete file_;
  }
  // Runs SQL that should yield one integer; -1 when it yields no row, so a missing result stands
  // apart from a count of 0 in failure output.
  static std::int64_t Count(const std::string& sql) {
    db::SqliteStatement st(*db_, sql);
    return st.Step() ? st.ColumnInteger(0) : -1;
  }

  static TempPath* file_;
  static SampleSummary* summary_;
  static db::SqliteDatabase* db_;
};
TempPath* FilledSample::file_ = nullptr;
SampleSummary* FilledSample::summary_ = nullptr;
db::SqliteDatabase* FilledSample::db_ = nullptr;

// An empty list means the check reported no missing or wrongly typed table, column or index.
TEST_F(FilledSample, PassesTheSchemaCheck) { EXPECT_EQ(db::CheckAgainstSchema(*db_), std::vector<std::string>{}); }

TEST_F(FilledSample, EveryTableHasRowsAndTheSummaryCountsThem) {
  db::Catalog catalog(*db_);
  const auto tables = catalog.TableNames();
  // The summary must name as many tables as the file holds; a table it lacks reads as -1 below, so
  // the mismatch is reported with that table's name.
  EXPECT_EQ(tables.size(), summary_->rows.size());
  for (const auto& table : tables) {
    const std::int64_t rows = Count("SELECT count(*) FROM \"" + table + "\"");
    EXPECT_GT(rows, 0) << table;
    EXPECT_EQ(summary_->rows.count(table) ? summary_->rows.at(table) : -1, rows) << table;
  }
  // The System table must hold exactly one row.
  EXPECT_EQ(Count(R"(SELECT count(*) FROM "System")"), 1);
}

TEST_F(FilledSample, AboutTwentyRollsPerOrder) {
  // Dividing by kOrders gives the mean; with 500 orders the bounds allow 8001 to 11999 rolls.
  const double perOrder = static_cast<double>(Count(R"(SELECT count(*) FROM "OrderRolls")")) / kOrders;
  EXPECT_GT(perOrder, 16.0);
  EXPECT_LT(perOrder, 24.0);
}

// Each of these is a value or a case some pass treats specially; the data must have it.
TEST_F(FilledSample, HoldsTheCasesThePassesTreatSpecially) {
  // Every query must count at least one row. The RawPlant query yields 1 or 0 from its comparison,
  // so it passes only when its row count equals raws times plants; '''' in SQL is one single-quote
  // character.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"roll type P", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'P')"},
      {"roll type G", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'G')"},
      {"roll type L1", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'L1')"},
      {"roll type L2", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'L2')"},
      {"roll type L3", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'L3')"},
      {"roll type S", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'S')"},
      {"roll type C", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'C')"},
      {"roll type B", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'B')"},
      {"roll type RR", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'RR')"},
      {"stock roll ST", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'ST' AND "LbsAvailable" > 0)"},
      {"stock roll R", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'R')"},
      {"used-up stock roll", R"(SELECT count(*) FROM "OrderRolls" WHERE "Type" = 'ST' AND "LbsAvailable" <= 0)"},
      {"roll on hold", R"(SELECT count(*) FROM "OrderRolls" WHERE "Hold" = 1)"},
      {"roll 0", R"(SELECT count(*) FROM "OrderRolls" WHERE "Roll" = 0)"},
      {"roll 11111", R"(SELECT count(*) FROM "OrderRolls" WHERE "Roll" = 11111)"},
      {"roll 22222", R"(SELECT count(*) FROM "OrderRolls" WHERE "Roll" = 22222)"},
      {"roll 55555", R"(SELECT count(*) FROM "OrderRolls" WHERE "Roll" = 55555)"},
      {"step finished", R"(SELECT count(*) FROM "OrderRolls" WHERE "Roll" = 99999 AND "Type" = 'B')"},
      {"category FG", R"(SELECT count(*) FROM "OrderRolls" WHERE "Category" = 'FG')"},
      {"crimped YES", R"(SELECT count(*) FROM "Order" WHERE "Crimped" = 'YES')"},
      {"crimped yes", R"(SELECT count(*) FROM "Order" WHERE "Crimped" = 'yes')"},
      {"reprint", R"(SELECT count(*) FROM "OrderExt" WHERE "Reprint" = 1)"},
      {"converting", R"(SELECT count(*) FROM "OrderExt" WHERE "Converting" = 1)"},
      {"third lamination", R"(SELECT count(*) FROM "OrdLam" WHERE "Sub4" <> '')"},
      {"order without OrderExt",
       R"(SELECT count(*) FROM "Order" O WHERE NOT EXISTS (SELECT 1 FROM "OrderExt" E WHERE E."Order" = O."Order"))"},
      {"order without OrdLam",
       R"(SELECT count(*) FROM "Order" O WHERE NOT EXISTS (SELECT 1 FROM "OrdLam" L WHERE L."Order" = O."Order"))"},
      {"null Unit", R"(SELECT count(*) FROM "Order" WHERE "Unit" IS NULL)"},
      {"quantity 0", R"(SELECT count(*) FROM "Order" WHERE "Quantity" = 0)"},
      {"closed order", R"(SELECT count(*) FROM "Order" WHERE "Lipat" = 'CLOSE')"},
      {"cancelled order", R"(SELECT count(*) FROM "Order" WHERE "TypeofOrder" = 'CANCELED')"},
      {"laminated film order", R"(SELECT count(*) FROM "Order" WHERE "TypeFilm" = 'Laminated Films')"},
      {"order before June 2019", R"(SELECT count(*) FROM "Order" WHERE "Date" < '2019-06-01')"},
      {"shipped YES", R"(SELECT count(*) FROM "BlHead" WHERE "SHIPPED" = 'YES')"},
      {"shipped yes", R"(SELECT count(*) FROM "BlHead" WHERE "SHIPPED" = 'yes')"},
      {"shipped NO", R"(SELECT count(*) FROM "BlHead" WHERE "SHIPPED" = 'NO')"},
      {"stock line", R"(SELECT count(*) FROM "Btran" WHERE "ForStock" = 1)"},
      {"from-stock line", R"(SELECT count(*) FROM "Btran" WHERE "FromStock" = 1)"},
      {"outsourced line", R"(SELECT count(*) FROM "Btran" WHERE "OutSourced" = 1)"},
      {"line without header",
       R"(SELECT count(*) FROM "Btran" T WHERE NOT EXISTS (SELECT 1 FROM "BlHead" H WHERE H."BOL" = T."BOL"))"},
      {"artwork line", R"(SELECT count(*) FROM "InTran" WHERE "Desc" = 'Artwork & Plates')"},
      {"price 0 line", R"(SELECT count(*) FROM "InTran" WHERE "Price" = 0)"},
      {"open invoice", R"(SELECT count(*) FROM "InHead" WHERE "Balance" > 0)"},
      {"open credit", R"(SELECT count(*) FROM "Cash" WHERE "Check" = 'OPENCR')"},
      {"receipt on invoice", R"(SELECT count(*) FROM "Cash" C JOIN "InHead" I ON I."Invoice" = C."Invoice")"},
      {"schedule release", R"(SELECT count(*) FROM "OrSched" WHERE "Qty" > 0)"},
      {"received", R"(SELECT count(*) FROM "OrdRaw" WHERE "Ref" = 'Received')"},
      {"receipt missing item", R"(SELECT count(*) FROM "OrdRaw" WHERE "Item" IS NULL OR "Item" = 0)"},
      {"purchase for an order", R"(SELECT count(*) FROM "PoHead" WHERE "Order" > 0)"},
      {"consumption from stock",
       R"(SELECT count(*) FROM "OrderTrans" WHERE "InvType" = 'C' AND substr("TagNumber", 1, 2) = 'ST')"},
      {"inactive raw material", R"(SELECT count(*) FROM "Raw" WHERE "Inactive" = 1)"},
      {"quote in description", R"(SELECT count(*) FROM "Raw" WHERE instr("Desc", '''') > 0)"},
      {"plant option on", R"(SELECT count(*) FROM "SysOptions" WHERE "Plant" = 1)"},
      {"one RawPlant row per raw and plant",
       R"(SELECT count(*) = (SELECT count(*) FROM "Raw") * (SELECT count(*) FROM "Plant") FROM "RawPlant")"},
      {"orders use raw materials",
       R"(SELECT count(*) FROM "Order" O JOIN "Raw" R ON R."Desc" = O."RawDesc")"},
  };
  // The case name is streamed so a failing expectation says which case the data lacks.
  for (const auto& [name, sql] : cases) EXPECT_GT(Count(sql), 0) << name;
}

TEST_F(FilledSample, DatesLieAroundTheBaseDate) {
  const std::string base = summary_->baseDate.ToIso();
  const std::int64_t orders = Count(R"(SELECT count(*) FROM "Order")");
  // Counts orders dated from 730 days before the base date to 30 days after it; more than 80% must
  // fall there, e.g. more than 400 of 500, since orders * 8 / 10 truncates.
  const std::int64_t recent = Count(
      "SELECT count(*) FROM \"Order\" WHERE \"Date\" >= date('" + base + "', '-730 days') AND \"Date\" <= date('" +
      base + "', '+30 days')");
  EXPECT_GT(recent, orders * 8 / 10);
  // More than 90% of orders must be on or after 2019-06-01; comparing count * 10 with orders * 9
  // stays in integers, e.g. at least 451 of 500, while the case list above still requires some
  // orders before that date.
  EXPECT_EQ(Count(R"(SELECT count(*) FROM "Order" WHERE "Date" >= '2019-06-01')") * 10 > orders * 9, true);
}

}  // namespace
}  // namespace quorvane::tools
