// Row order never changes a figure: a generated database and a copy holding the same
// rows in another order (every table's rows moved to new row identities) give the same
// tables after the run, row for row, and the tables the run fills get their rows in
// the same order in both.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/e2e/Process.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
const std::string kQuorvaneDb = QUORVANE_DB_BIN;
// Passed to the sample generator as --orders.
constexpr int kSampleOrders = 1500;

// Each result row becomes one string in which every cell's text is followed by '|', with NULL
// written as "<null>"; a row (5, NULL) becomes "5|<null>|". A statement that fails to prepare adds
// a non-fatal failure and yields an empty vector, so the calling test goes on.
std::vector<std::string> Lines(db::SqliteDatabase& db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << db.ErrorMessage();
    return {};
  }
  std::vector<std::string> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      line += text ? reinterpret_cast<const char*>(text) : "<null>";
      line += '|';
    }
    out.push_back(std::move(line));
  }
  sqlite3_finalize(stmt);
  return out;
}

std::vector<std::string> Tables(db::SqliteDatabase& db) {
  std::vector<std::string> names;
  // Tables whose names start with "sqlite" are left out, and names come sorted so two databases'
  // lists compare directly.
  for (std::string line : Lines(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                    "ORDER BY name")) {
    // Drops the trailing '|' that Lines puts after the single column.
    line.pop_back();
    names.push_back(line);
  }
  return names;
}

// Every row of every table moves to a new row identity, in a scrambled order.
void ShuffleRows(const std::string& path) {
  db::SqliteDatabase db(path, db::SqliteDatabase::Mode::ReadWrite);
  std::string sql = "BEGIN;";
  // For each table, rows are copied to a temporary table sorted by a scrambling key, the originals
  // are deleted, and the copies are inserted back in that order. For rowids 1, 2 and 3 the keys
  // are 427799, 855598 and 283394, so they come back as 3, 1, 2. The temporary table is dropped
  // each time so that the next table can reuse the name s.
  for (const std::string& t : Tables(db)) {
    const std::string q = "\"" + t + "\"";
    sql += "CREATE TEMP TABLE s AS SELECT * FROM " + q + " ORDER BY (rowid * 2654435761) % 1000003; DELETE FROM " +
           q + "; INSERT INTO " + q + " SELECT * FROM s; DROP TABLE s;";
  }
  // Every table is rewritten inside one transaction, so a failure part-way leaves nothing half
  // shuffled.
  db.Exec(sql + "COMMIT;");
}

class RowOrder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both databases and both runs are made once and shared by every test in the suite;
    // TearDownTestSuite removes the directory.
    dir_ = new ScratchDir("qv-e2e-row-order");
    const std::string as = (dir_->Path() / "as.db").string();
    const std::string shuffled = (dir_->Path() / "shuffled.db").string();
    const ProcessResult made = RunProgram(
        {kQuorvaneDb, "sample", "sqlite:" + as, "--orders", std::to_string(kSampleOrders), "--seed", "1"}, dir_->Path());
    ASSERT_EQ(made.code, 0) << made.err;
    // The copy is taken before either run, so both runs start from the same rows.
    fs::copy_file(as, shuffled);
    ShuffleRows(shuffled);
    for (const std::string& db : {as, shuffled}) {
      const ProcessResult run =
          RunProgram({kQuorvane, "--database", db, "--today-far", "--today", "2025-09-06", "--ui", "none"}, dir_->Path());
      // Exit code 3 is accepted alongside 0; RunTest treats 3 as a completed run in which some
      // records failed.
      ASSERT_TRUE(run.code == 0 || run.code == 3) << run.code << "\n" << run.out << run.err;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const char* name) { return (dir_->Path() / name).string(); }
  static ScratchDir* dir_;
};

ScratchDir* RowOrder::dir_ = nullptr;

TEST_F(RowOrder, EveryTableHoldsTheSameRows) {
  db::SqliteDatabase a(Path("as.db"), db::SqliteDatabase::Mode::ReadOnly);
  db::SqliteDatabase b(Path("shuffled.db"), db::SqliteDatabase::Mode::ReadOnly);
  const std::vector<std::string> tables = Tables(a);
  ASSERT_EQ(tables, Tables(b));
  // The copy does hold its rows in another order.
  EXPECT_NE(Lines(a, R"(SELECT * FROM "OrderRolls" ORDER BY rowid)"),
            Lines(b, R"(SELECT * FROM "OrderRolls" ORDER BY rowid)"));
  for (const std::string& t : tables) {
    SCOPED_TRACE(t);
    std::vector<std::string> rowsA = Lines(a, "SELECT * FROM \"" + t + "\"");
    std::vector<std::string> rowsB = Lines(b, "SELECT * FROM \"" + t + "\"");
    // Sorting removes storage order from the comparison. set_difference then keeps duplicate rows
    // by their count, so an extra copy of a row shows up as a difference.
    std::sort(rowsA.begin(), rowsA.end());
    std::sort(rowsB.begin(), rowsB.end());
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(rowsA.begin(), rowsA.end(), rowsB.begin(), rowsB.end(), std::back_inserter(onlyA));
    std::set_difference(rowsB.begin(), rowsB.end(), rowsA.begin(), rowsA.end(), std::back_inserter(onlyB));
    EXPECT_TRUE(onlyA.empty() && onlyB.empty())
        << onlyA.size() << " rows differ; first: " << (onlyA.empty() ? "" : onlyA[0]) << " against "
        << (onlyB.empty() ? "" : onlyB[0]);
  }
}

TEST_F(RowOrder, TablesTheRunFillsGetTheirRowsInTheSameOrder) {
  db::SqliteDatabase a(Path("as.db"), db::SqliteDatabase::Mode::ReadOnly);
  db::SqliteDatabase b(Path("shuffled.db"), db::SqliteDatabase::Mode::ReadOnly);
  for (const char* t : {"RawPlant", "SetTemp"}) {
    SCOPED_TRACE(t);
    // Comparing by rowid checks insertion order, not just content.
    const std::string sql = std::string("SELECT * FROM \"") + t + "\" ORDER BY rowid";
    const std::vector<std::string> rows = Lines(a, sql);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rows, Lines(b, sql));
  }
}

}  // namespace
}  // namespace quorvane::testing
