// The whole program on a generated database: the run completes, the summary and the
// JSON report tell what happened, the figures it writes hang together, and the columns
// it must not write are exactly as they were.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/e2e/Process.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
const std::string kQuorvaneDb = QUORVANE_DB_BIN;
constexpr int kSampleOrders = 300;
constexpr double kCent = 0.005;

// Every cell of SQL's rows as text, one row a line: equal texts mean equal data.
std::string Dump(db::SqliteDatabase& db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << db.ErrorMessage();
    return {};
  }
  std::string out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      out += text ? reinterpret_cast<const char*>(text) : "<null>";
      out += '|';
    }
    out += '\n';
  }
  sqlite3_finalize(stmt);
  return out;
}

// Columns the run reads but never writes; a run that changed any of them damaged data
// other programs own.
const char* const kUntouched[] = {
    R"(SELECT "Order", "Code", "Name", "Desc", "Quantity", "Unit", "Across", "Price", "Date", "TypeofOrder" FROM "Order" ORDER BY rowid)",
    R"(SELECT "Code", "Name", "CreditLimit", "Terms" FROM "Customer" ORDER BY rowid)",
    R"(SELECT "Order", "Roll", "Type", "Lb", "Feet", "Imp", "Date" FROM "OrderRolls" ORDER BY rowid)",
    R"(SELECT "BOL", "ORDER", "QUANTITY", "OutSourced" FROM "Btran" ORDER BY rowid)",
    R"(SELECT "Invoice", "Code", "Date", "Total" FROM "InHead" ORDER BY rowid)",
    R"(SELECT * FROM "Cash" ORDER BY rowid)",
    R"(SELECT "Desc", "Code", "Cost" FROM "Raw" ORDER BY rowid)",
    R"(SELECT * FROM "System" ORDER BY rowid)",
};

class RunOnSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir("qv-e2e-run");
    database_ = (dir_->Path() / "sample.db").string();
    const ProcessResult made = RunProgram({kQuorvaneDb, "sample", "sqlite:" + database_, "--orders",
                                    std::to_string(kSampleOrders), "--seed", "11"}, dir_->Path());
    ASSERT_EQ(made.code, 0) << made.err;
    {
      db::SqliteDatabase db(database_, db::SqliteDatabase::Mode::ReadOnly);
      for (const char* sql : kUntouched) before_.push_back(Dump(db, sql));
    }
    run_ = RunProgram({kQuorvane, "--database", database_, "--today-far", "--today", "2024-03-14", "--ui", "plain", "--verbose", "--report",
                (dir_->Path() / "report.json").string()},
               dir_->Path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static ScratchDir* dir_;
  static std::string database_;
  static std::vector<std::string> before_;
  static ProcessResult run_;
};

ScratchDir* RunOnSample::dir_ = nullptr;
std::string RunOnSample::database_;
std::vector<std::string> RunOnSample::before_;
ProcessResult RunOnSample::run_;

TEST_F(RunOnSample, CompletesAndReportsEveryPass) {
  ASSERT_TRUE(run_.code == 0 || run_.code == 3) << run_.code << "\n" << run_.out << run_.err;
  EXPECT_NE(run_.out.find("Database: sqlite:" + database_), std::string::npos) << run_.out;
  EXPECT_NE(run_.out.find("Today:    2024-03-14"), std::string::npos) << run_.out;
  for (const char* pass : {"orders", "customers", "raw materials"})
    EXPECT_NE(run_.out.find(std::string("\n") + pass + " "), std::string::npos) << pass << "\n" << run_.out;
  for (const char* line : {"quorvane: orders pass", "quorvane: customers pass", "quorvane: raw materials pass",
                           "quorvane: run over"})
    EXPECT_NE(run_.err.find(line), std::string::npos) << line;

  const auto report = nlohmann::json::parse(ReadFile(dir_->Path() / "report.json"));
  EXPECT_EQ(report["exitCode"], run_.code);
  EXPECT_EQ(report["today"], "2024-03-14");
  ASSERT_EQ(report["passes"].size(), 3u);
  const auto& orders = report["passes"][0];
  EXPECT_EQ(orders["name"], "orders");
  // Every order is either worked, skipped or listed as failed.
  EXPECT_EQ(orders["done"].get<int>() + orders["skipped"].get<int>() + orders["failed"].get<int>(), kSampleOrders);
  // Exit code 3 exactly when records failed, and each failure is in the summary (with --verbose).
  EXPECT_EQ(run_.code == 3, !report["failures"].empty());
  for (const auto& f : report["failures"])
    EXPECT_NE(run_.out.find(f["record"].get<std::string>() + ": "), std::string::npos) << f.dump();
}

TEST_F(RunOnSample, LeavesColumnsItDoesNotOwnUnchanged) {
  db::SqliteDatabase db(database_, db::SqliteDatabase::Mode::ReadOnly);
  for (size_t i = 0; i < std::size(kUntouched); ++i) {
    SCOPED_TRACE(kUntouched[i]);
    EXPECT_FALSE(before_[i].empty());
    EXPECT_TRUE(Dump(db, kUntouched[i]) == before_[i]);
  }
  EXPECT_EQ(Dump(db, "PRAGMA integrity_check"), "ok|\n");
}

TEST_F(RunOnSample, AgingBucketsAddUpToBalanceAndOpenCredits) {
  db::SqliteDatabase db(database_, db::SqliteDatabase::Mode::ReadOnly);
  const std::string off = Dump(db, R"(
    SELECT "Code", "Current", "Over30", "Over45", "Over60", "Over90", "Over120", "Balance", "Opencr"
    FROM "Customer"
    WHERE abs(coalesce("Current",0) + coalesce("Over30",0) + coalesce("Over45",0) + coalesce("Over60",0)
              + coalesce("Over90",0) + coalesce("Over120",0)
              - coalesce("Balance",0) - coalesce("Opencr",0)) > )" + std::to_string(kCent));
  EXPECT_EQ(off, "") << "customers whose buckets do not add up";
  EXPECT_NE(Dump(db, R"(SELECT count(*) FROM "Customer" WHERE "Balance" <> 0)"), "0|\n")
      << "the sample should give some customer a balance";
}

TEST_F(RunOnSample, OrderFiguresHangTogether) {
  // Orders listed as failed stopped half-way; every other order got its final figures.
  const auto report = nlohmann::json::parse(ReadFile(dir_->Path() / "report.json"));
  std::string failed = "-1";
  for (const auto& f : report["failures"]) {
    const std::string record = f["record"];
    if (record.rfind("order ", 0) == 0) failed += "," + record.substr(6);
  }
  db::SqliteDatabase db(database_, db::SqliteDatabase::Mode::ReadOnly);
  // In stock is produced minus shipped, with less than one and a half units taken as 0.
  EXPECT_EQ(Dump(db, R"(SELECT "Order", "Totproduct", "Shipped", "Instock" FROM "Order"
                        WHERE "Order" NOT IN ()" + failed + R"()
                          AND NOT (abs(coalesce("Instock", 1e9) - ("Totproduct" - "Shipped")) < 0.001
                                   OR ("Instock" = 0 AND abs("Totproduct" - "Shipped") < 1.5)))"),
            "");
}

// A database that lacks a table a pass needs, or an empty file, is refused before
// anything is written: the file stays byte for byte as it was.
TEST(StoppedRun, AnIncompleteDatabaseIsRefusedAndLeftAsItWas) {
  ScratchDir dir;
  const std::string incomplete = (dir.Path() / "incomplete.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "create", incomplete}, dir.Path()).code, 0);
  {
    db::SqliteDatabase db(incomplete, db::SqliteDatabase::Mode::ReadWrite);
    db.Exec(R"(INSERT INTO "System" ("Serial") VALUES ('ORDINARY');
               INSERT INTO "Customer" ("Code") VALUES (1);
               INSERT INTO "Order" ("Order", "Code", "Totproduct", "Quantity") VALUES (5, 1, 55, 10);
               INSERT INTO "Raw" ("Desc", "Inactive") VALUES ('FILM', 0);
               DROP TABLE "RawPlant";)");
  }
  const std::string empty = (dir.Path() / "empty.db").string();
  std::ofstream(empty).close();
  struct Case {
    std::string database;
    const char* named;
  };
  for (const Case& c : {Case{incomplete, "missing table RawPlant"}, Case{empty, "missing table Order"}}) {
    SCOPED_TRACE(c.database);
    const std::string before = ReadFile(c.database);
    const ProcessResult r = RunProgram({kQuorvane, "--database", c.database, "--today-far", "--today", "2024-03-14", "--report",
                                        (dir.Path() / "r.json").string()}, dir.Path());
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("the run stopped on an error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("written nothing"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Result: stopped on an error (see the error report); nothing was written"), std::string::npos)
        << r.out;
    const auto report = nlohmann::json::parse(ReadFile(dir.Path() / "r.json"));
    EXPECT_EQ(report["exitCode"], 1);
    EXPECT_EQ(report["error"]["nothingWritten"], true);
    EXPECT_TRUE(ReadFile(c.database) == before);
    EXPECT_FALSE(fs::exists(c.database + "-wal"));
  }
}

// A text in another encoding than UTF-8 (here Latin-1 bytes in a date column and in a
// name the run copies) must not stop the run at its very end: the report and the change
// list stay JSON, with U+FFFD for the stray bytes.
TEST(RunOnOddText, TextThatIsNotUtf8ReachesTheReportAndTheChangeListAsReplacementCharacters) {
  ScratchDir dir;
  const std::string database = (dir.Path() / "latin1.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "create", database}, dir.Path()).code, 0);
  {
    db::SqliteDatabase db(database, db::SqliteDatabase::Mode::ReadWrite);
    db.Exec(R"(INSERT INTO "System" ("Serial") VALUES ('ORDINARY');
               INSERT INTO "Customer" ("Code", "Name", "Balance") VALUES (1, CAST(X'436166E9' AS TEXT), 5);
               INSERT INTO "Order" ("Order", "Code", "Quantity", "Date") VALUES (5, 1, 10, CAST(X'E93132' AS TEXT));)");
  }
  const ProcessResult r =
      RunProgram({kQuorvane, "--database", database, "--today-far", "--today", "2024-03-14", "--ui", "none", "--report",
                  (dir.Path() / "r.json").string(), "--changes", (dir.Path() / "c.jsonl").string()},
                 dir.Path());
  ASSERT_TRUE(r.code == 0 || r.code == 3) << r.code << r.out << r.err;
  const auto report = nlohmann::json::parse(ReadFile(dir.Path() / "r.json"));
  bool found = false;
  for (const auto& v : report["invalidValues"])
    if (v["column"] == "Date") found = v["value"] == "'\uFFFD12'";  // the value check quotes text
  EXPECT_TRUE(found) << report["invalidValues"].dump();
  std::istringstream lines(ReadFile(dir.Path() / "c.jsonl"));
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  EXPECT_GT(n, 0);
}

// The file cannot grow (a full disk, here a file-size limit the kernel enforces): the
// commit fails and SQLite drops the group. The run must stop, say that the work since
// its last commit was undone, and count none of it as done.
TEST(StoppedRun, AFullDiskUndoesTheGroupAndTheReportSaysSo) {
  ScratchDir dir;
  const std::string database = (dir.Path() / "full.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "sample", "sqlite:" + database, "--orders", "200", "--seed", "5"}, dir.Path()).code,
            0);
  const char* figures = R"(SELECT "Order", "Totproduct", "Shipped", "Billed", "Instock" FROM "Order" ORDER BY rowid)";
  std::string before;
  {
    db::SqliteDatabase db(database, db::SqliteDatabase::Mode::ReadOnly);
    before = Dump(db, figures);
  }
  // Writes past 256 KiB of any file fail with EFBIG instead of killing the process.
  const ProcessResult r = RunProgram({"sh", "-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"", kQuorvane,
                                      "--database", database, "--today-far", "--today", "2024-03-14", "--report",
                                      (dir.Path() / "r.json").string()},
                                     dir.Path());
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the database undid the work after the last commit"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("is not counted as done"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("nothing was rolled back"), std::string::npos) << r.err;
  const auto report = nlohmann::json::parse(ReadFile(dir.Path() / "r.json"));
  EXPECT_EQ(report["error"]["workUndone"], true);
  db::SqliteDatabase db(database, db::SqliteDatabase::Mode::ReadOnly);
  EXPECT_EQ(Dump(db, "PRAGMA integrity_check"), "ok|\n");
  if (!report["error"].contains("storedUpTo")) {
    // Nothing was committed: nothing of the run is in the file, and nothing counts as done.
    EXPECT_TRUE(Dump(db, figures) == before);
    for (const auto& pass : report["passes"]) EXPECT_EQ(pass["done"], 0) << pass.dump();
  }
}


// SIGTERM while the order pass runs: the run stops at the next record, stores what it
// did, prints its summary with "interrupted" and exits 128 + 15.
TEST(StoppedRun, ASignalEndsTheRunAtTheNextRecordWithItsSummary) {
  ScratchDir dir;
  const std::string database = (dir.Path() / "signal.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "sample", "sqlite:" + database, "--orders", "1500", "--seed", "3"}, dir.Path()).code,
            0);
  const std::string reportPath = (dir.Path() / "r.json").string();
  const SignalledResult r = RunAndSignal({kQuorvane, "--database", database, "--today-far", "--today", "2025-09-06", "--ui", "plain",
                                          "--report", reportPath},
                                         dir.Path(), "quorvane: orders pass", SIGTERM);
  ASSERT_TRUE(r.signalled) << r.result.err;
  EXPECT_EQ(r.result.code, 128 + SIGTERM) << r.result.err;
  EXPECT_NE(r.result.out.find("Result: interrupted before "), std::string::npos) << r.result.out;
  EXPECT_EQ(r.result.err.find("stopped on an error"), std::string::npos) << r.result.err;
  const auto report = nlohmann::json::parse(ReadFile(reportPath));
  EXPECT_EQ(report["status"], "interrupted");
  EXPECT_EQ(report["exitCode"], 128 + SIGTERM);
  db::SqliteDatabase db(database, db::SqliteDatabase::Mode::ReadOnly);
  EXPECT_EQ(Dump(db, "PRAGMA integrity_check"), "ok|\n");
}

// A run reads figures the run before it stored, so one run is not a fixed point; but
// a run cut short and then two runs give what two whole runs give, and the run after
// the cut says that it starts from a partial state.
TEST(StoppedRun, ACutRunThenTwoRunsGiveWhatTwoWholeRunsGive) {
  ScratchDir dir;
  const std::string whole = (dir.Path() / "whole.db").string();
  const std::string cut = (dir.Path() / "cut.db").string();
  ASSERT_EQ(RunProgram({kQuorvaneDb, "sample", "sqlite:" + whole, "--orders", "1500", "--seed", "4"}, dir.Path()).code, 0);
  fs::copy_file(whole, cut);
  const std::vector<std::string> run = {kQuorvane, "--today-far", "--today", "2025-09-06", "--ui", "plain", "--database"};
  auto with = [&](const std::string& database) {
    std::vector<std::string> args = run;
    args.push_back(database);
    return args;
  };
  for (int i = 0; i < 2; ++i) ASSERT_LE(RunProgram(with(whole), dir.Path()).code, 3);

  // Interrupted during the order walk: the orders worked so far are stored, the rest
  // not, the state a kill right after a commit leaves.
  const SignalledResult first = RunAndSignal(with(cut), dir.Path(), "quorvane: orders pass", SIGTERM);
  ASSERT_TRUE(first.signalled);
  ASSERT_EQ(first.result.code, 128 + SIGTERM) << first.result.err;
  const ProcessResult second = RunProgram(with(cut), dir.Path());
  ASSERT_LE(second.code, 3) << second.err;
  EXPECT_NE(second.out.find("the previous run on this database did not complete"), std::string::npos) << second.out;
  const ProcessResult third = RunProgram(with(cut), dir.Path());
  ASSERT_LE(third.code, 3) << third.err;
  EXPECT_EQ(third.out.find("did not complete"), std::string::npos) << third.out;

  db::SqliteDatabase a(whole, db::SqliteDatabase::Mode::ReadOnly);
  db::SqliteDatabase b(cut, db::SqliteDatabase::Mode::ReadOnly);
  for (const char* table : {"Order", "Customer", "Raw", "OrSched", "PoTran", "PoHead", "RawPlant", "OrderExt",
                            "OrderRolls", "Btran"}) {
    SCOPED_TRACE(table);
    const std::string sql = std::string("SELECT * FROM \"") + table + "\" ORDER BY rowid";
    EXPECT_TRUE(Dump(a, sql) == Dump(b, sql));
  }
}

}  // namespace
}  // namespace quorvane::testing
