// The dry run and the change list on a generated database: the dry run leaves the
// file exactly as it was (bytes, journal mode, no file beside it), and both its list
// and a real run's list are, value for value, the difference between the database
// before and after the real run, which this test works out itself from the two files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

#include "db/sqlite/SqliteDatabase.h"
#include "tests/e2e/Process.h"

namespace quorvane::testing {
namespace {
namespace fs = std::filesystem;

const std::string kQuorvane = QUORVANE_BIN;
const std::string kQuorvaneDb = QUORVANE_DB_BIN;
// The tables the run empties and fills again are listed row by row.
const std::set<std::string> kRefilled = {"RawPlant", "SetTemp"};

nlohmann::json Value(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
    case SQLITE_TEXT: return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    case SQLITE_NULL: return nullptr;
    default: ADD_FAILURE() << "unexpected blob"; return nullptr;
  }
}

// Every row of every table, by table and rowid, each row a JSON object of its columns.
using Contents = std::map<std::string, std::map<std::int64_t, nlohmann::ordered_json>>;

Contents ReadAll(const std::string& path) {
  db::SqliteDatabase db(path, db::SqliteDatabase::Mode::ReadOnly);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.Handle(), "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite%'", -1,
                     &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  Contents all;
  for (const std::string& t : tables) {
    auto& rows = all[t];
    sqlite3_prepare_v2(db.Handle(), ("SELECT rowid, * FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      nlohmann::ordered_json row = nlohmann::ordered_json::object();
      for (int i = 1; i < sqlite3_column_count(st); ++i) row[sqlite3_column_name(st, i)] = Value(st, i);
      rows[sqlite3_column_int64(st, 0)] = row;
    }
    sqlite3_finalize(st);
  }
  return all;
}

// The difference of two states as the lines of a change list, without keys,
// each as canonical text.
std::multiset<std::string> Difference(const Contents& before, const Contents& after) {
  std::multiset<std::string> out;
  auto line = [&](const std::string& table, std::int64_t row, const char* side, const nlohmann::ordered_json& v) {
    out.insert(nlohmann::json{{"table", table}, {"row", row}, {side, nlohmann::json::parse(v.dump())}}.dump());
  };
  std::set<std::string> tables;
  for (const auto& [t, rows] : before) tables.insert(t);
  for (const auto& [t, rows] : after) tables.insert(t);
  static const std::map<std::int64_t, nlohmann::ordered_json> kNone;
  for (const std::string& t : tables) {
    const auto& b = before.count(t) ? before.at(t) : kNone;
    const auto& a = after.count(t) ? after.at(t) : kNone;
    for (const auto& [row, content] : b) {
      const auto it = a.find(row);
      if (it == a.end() || (kRefilled.count(t) && it->second.dump() != content.dump())) {
        line(t, row, "removed", content);
        continue;
      }
      if (kRefilled.count(t)) continue;
      for (const auto& [column, old] : content.items())
        if (old.dump() != it->second[column].dump())
          out.insert(nlohmann::json{{"table", t}, {"row", row}, {"column", column}, {"old", old},
                                    {"new", it->second[column]}}
                         .dump());
    }
    for (const auto& [row, content] : a) {
      const auto it = b.find(row);
      if (it == b.end() || (kRefilled.count(t) && it->second.dump() != content.dump())) line(t, row, "added", content);
    }
  }
  return out;
}

// A change list read back, each line canonical and without its key; KEYS gets the
// keys of Customer lines by rowid.
std::multiset<std::string> ReadList(const fs::path& path, std::map<std::int64_t, nlohmann::json>* keys = nullptr) {
  std::multiset<std::string> out;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    nlohmann::json j = nlohmann::json::parse(text);
    if (j.contains("key")) {
      if (keys && j["table"] == "Customer") (*keys)[j["row"].get<std::int64_t>()] = j["key"];
      j.erase("key");
    }
    out.insert(j.dump());
  }
  return out;
}

std::string JournalMode(const std::string& path) {
  db::SqliteDatabase db(path, db::SqliteDatabase::Mode::ReadOnly);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.Handle(), "PRAGMA journal_mode", -1, &st, nullptr);
  std::string mode = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
  sqlite3_finalize(st);
  return mode;
}

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class ChangeList : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_ / "data";
    fs::create_directories(data_);
    database_ = (data_ / "sample.db").string();
    const ProcessResult made = RunProgram(
        {kQuorvaneDb, "sample", "sqlite:" + database_, "--orders", "300", "--seed", "7"}, dir_.Path());
    ASSERT_EQ(made.code, 0) << made.err;
  }

  ProcessResult Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {kQuorvane, "--database", database_, "--today", "2024-03-14", "--today-far", "--ui", "none"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, dir_.Path());
  }

  ScratchDir dir_{"qv-e2e-changes"};
  fs::path data_;
  std::string database_;
};

TEST_F(ChangeList, DryRunLeavesTheFileAsItWasAndListsWhatTheRealRunThenWrites) {
  // Twice: on the file as generated (rollback journal), and after a real run has
  // switched it to write-ahead logging and left figures that a second run changes.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string bytes = ReadFile(database_);
    const std::string mode = JournalMode(database_);
    const std::set<std::string> files = FilesIn(data_);
    const Contents before = ReadAll(database_);

    const ProcessResult dry = Run({"--dry-run", "--changes", (dir_ / "dry.jsonl").string()});
    ASSERT_TRUE(dry.code == 0 || dry.code == 3) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("Dry run: nothing was written"), std::string::npos) << dry.out;
    EXPECT_TRUE(ReadFile(database_) == bytes) << "the dry run changed the database file";
    EXPECT_EQ(JournalMode(database_), mode);
    EXPECT_EQ(FilesIn(data_), files) << "a file beside the database was left or removed";

    const ProcessResult real = Run({"--changes", (dir_ / "real.jsonl").string()});
    ASSERT_EQ(real.code, dry.code) << real.out << real.err;
    const std::multiset<std::string> expected = Difference(before, ReadAll(database_));
    EXPECT_FALSE(expected.empty());
    std::map<std::int64_t, nlohmann::json> keys;
    EXPECT_TRUE(ReadList(dir_ / "dry.jsonl", &keys) == expected) << "the dry run's list differs from the real change";
    EXPECT_TRUE(ReadList(dir_ / "real.jsonl") == expected) << "the real run's list differs from its change";
    // Customer lines carry the customer's code as their key.
    ASSERT_FALSE(keys.empty());
    for (const auto& [row, key] : keys) EXPECT_EQ(key, before.at("Customer").at(row)["Code"]) << row;
  }
}

TEST_F(ChangeList, DryRunReadsTheMarkerOfARunThatDidNotCompleteAndLeavesIt) {
  const fs::path marker = database_ + ".running";
  const std::string left = "started 2024-03-13 22:00:00 by process 77\n";
  {
    std::ofstream out(marker);
    out << left;
  }
  const ProcessResult dry = Run({"--dry-run"});
  ASSERT_TRUE(dry.code == 0 || dry.code == 3) << dry.out << dry.err;
  EXPECT_NE(dry.out.find("the previous run on this database did not complete (started 2024-03-13 22:00:00"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(ReadFile(marker), left) << "the dry run rewrote or removed the site's run marker";
  // The real run reads it too, then removes it when it completes.
  const ProcessResult real = Run({});
  ASSERT_TRUE(real.code == 0 || real.code == 3) << real.out << real.err;
  EXPECT_NE(real.out.find("the previous run on this database did not complete"), std::string::npos) << real.out;
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ChangeList, ARunThatChangesNothingListsNothing) {
  ASSERT_TRUE(Run({}).code != 1);
  const ProcessResult again = Run({"--changes", (dir_ / "again.jsonl").string()});
  ASSERT_TRUE(again.code == 0 || again.code == 3) << again.err;
  const Contents before = ReadAll(database_);
  const ProcessResult third = Run({"--dry-run", "--changes", (dir_ / "third.jsonl").string()});
  ASSERT_TRUE(third.code == 0 || third.code == 3) << third.err;
  EXPECT_TRUE(Difference(before, ReadAll(database_)).empty());
  EXPECT_TRUE(ReadList(dir_ / "third.jsonl").empty()) << ReadFile(dir_ / "third.jsonl").substr(0, 2000);
}

}  // namespace
}  // namespace quorvane::testing
