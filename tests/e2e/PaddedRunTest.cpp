// A generated database and its copy with every text padded to its column's declared
// width give the same stored figures, at every site profile: trailing blanks are never
// part of a text value. On the padded copy the run rewrites no value only to trim it,
// so the columns it only reads keep their blanks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/Process.h"
#include "tests/e2e/SiteSerials.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
const std::string kQuorvaneDb = QUORVANE_DB_BIN;
constexpr int kSampleOrders = 300;
constexpr const char* kSeed = "7";
constexpr const char* kToday = "2025-03-01";

std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One cell as comparable text, its storage class first ("t" for text).
std::string Cell(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL: return "null";
    case SQLITE_INTEGER: return "i" + std::to_string(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "r%.17g", sqlite3_column_double(st, i));
      return buf;
    }
    case SQLITE_TEXT: {
      std::string t(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                    static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
      return "t" + t;
    }
    default: return "b" + std::to_string(sqlite3_column_bytes(st, i));
  }
}

// Every value of every table, by table, row (in row order) and column name.
using Cells = std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>>;

Cells ReadAll(const fs::path& path) {
  sqlite3* db = nullptr;
  Cells cells;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return cells;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& table : tables) {
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    auto& rows = cells[table];
    while (sqlite3_step(st) == SQLITE_ROW) {
      rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        rows.back().emplace_back(sqlite3_column_name(st, i), Cell(st, i));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return cells;
}

void Exec(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  char* error = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    ADD_FAILURE() << path << ": " << (error ? error : sqlite3_errmsg(db));
  sqlite3_free(error);
  sqlite3_close(db);
}

// The first few differences between A and B, one a line ("Order.Totproduct row 12: "),
// texts compared without their trailing blanks.
std::string Differences(const Cells& a, const Cells& b) {
  std::string out;
  int shown = 0;
  for (const auto& [table, rowsA] : a) {
    const auto it = b.find(table);
    if (it == b.end()) {
      out += table + ": missing\n";
      continue;
    }
    const auto& rowsB = it->second;
    if (rowsA.size() != rowsB.size()) out += table + ": " + std::to_string(rowsA.size()) + " rows against " +
                                             std::to_string(rowsB.size()) + "\n";
    for (std::size_t r = 0; r < rowsA.size() && r < rowsB.size(); ++r)
      for (std::size_t c = 0; c < rowsA[r].size() && c < rowsB[r].size(); ++c)
        if ((rowsA[r][c].first != rowsB[r][c].first ||
             WithoutTrailingBlanks(rowsA[r][c].second) != WithoutTrailingBlanks(rowsB[r][c].second)) &&
            shown++ < 20)
          out += table + "." + rowsA[r][c].first + " row " + std::to_string(r + 1) + ": " + rowsA[r][c].second +
                 " against " + rowsB[r][c].second + "\n";
  }
  if (shown > 20) out += std::to_string(shown - 20) + " more\n";
  return out;
}

// The sample and its padded copy are made once; each site gets copies of both with its
// identifier in System.Serial (padded to the column's width in the padded copy). The
// sites run in one test so that the samples are made once.
class PaddedRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir("qv-e2e-padded");
    for (const auto& [name, pad] : {std::pair{"plain.db", false}, std::pair{"padded.db", true}}) {
      std::vector<std::string> args{kQuorvaneDb, "sample", "sqlite:" + (*dir_ / name).string(), "--orders",
                                    std::to_string(kSampleOrders), "--seed", kSeed};
      if (pad) args.push_back("--pad");
      const ProcessResult made = RunProgram(args, dir_->Path());
      ASSERT_EQ(made.code, 0) << made.err;
    }
    paddedBefore_ = new Cells(ReadAll(*dir_ / "padded.db"));
  }
  static void TearDownTestSuite() {
    delete paddedBefore_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static Cells* paddedBefore_;

  void RunBoth(const Site& site);
};

ScratchDir* PaddedRun::dir_ = nullptr;
Cells* PaddedRun::paddedBefore_ = nullptr;

TEST_F(PaddedRun, GivesTheFiguresOfTheUnpaddedRunAtEverySiteAndRewritesNoValueOnlyToTrimIt) {
  ASSERT_NE(paddedBefore_, nullptr);
  for (const Site& site : kSites) {
    SCOPED_TRACE(site.name);
    RunBoth(site);
  }
}

void PaddedRun::RunBoth(const Site& site) {
  ScratchDir dir("qv-e2e-padded-site");
  const fs::path plain = dir / "plain.db", padded = dir / "padded.db";
  fs::copy_file(*dir_ / "plain.db", plain);
  fs::copy_file(*dir_ / "padded.db", padded);
  Exec(plain, std::string("UPDATE \"System\" SET \"Serial\" = '") + site.serial + "'");
  Exec(padded, std::string("UPDATE \"System\" SET \"Serial\" = printf('%-25s', '") + site.serial + "')");

  for (const fs::path& db : {plain, padded}) {
    const ProcessResult run = RunProgram({kQuorvane, "--database", db.string(), "--today-far", "--today", kToday, "--ui", "none"},
                                         dir.Path());
    ASSERT_TRUE(run.code == 0 || run.code == 3) << run.code << "\n" << run.out << run.err;
  }
  const Cells plainAfter = ReadAll(plain);
  const Cells paddedAfter = ReadAll(padded);
  EXPECT_EQ(Differences(plainAfter, paddedAfter), "");

  // A value whose text the run left as it was (trailing blanks aside) is byte for byte
  // as before: nothing was rewritten only to trim it. (The System row differs by the
  // site's identifier, set above.)
  int kept = 0, trimmedOnly = 0;
  for (const auto& [table, rows] : *paddedBefore_) {
    if (table == "RawPlant") continue;  // emptied and filled again by the run: its rows are new
    const auto& after = paddedAfter.at(table);
    for (std::size_t r = 0; r < rows.size() && r < after.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& was = rows[r][c].second;
        const std::string& is = after[r][c].second;
        if (was[0] != 't' || was.back() != ' ') continue;
        if (is == was) {
          ++kept;
        } else if (WithoutTrailingBlanks(is) == WithoutTrailingBlanks(was)) {
          ADD_FAILURE() << table << "." << rows[r][c].first << " row " << r + 1 << " trimmed: [" << was << "]";
          if (++trimmedOnly > 5) return;
        }
      }
  }
  EXPECT_GT(kept, 10000) << "the padded values the run only reads should all be there";
}

}  // namespace
}  // namespace quorvane::testing
