// The change recorder on a small database: what a statement assigns, what a trigger
// changes beside it, and what SQLite undoes when a statement fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "db/DatabaseError.h"
#include "db/sqlite/SqliteChangeRecorder.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {
namespace {

namespace fs = std::filesystem;

class ChangeRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvane-recorder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = std::make_unique<SqliteDatabase>((dir_ / "t.db").string(), SqliteDatabase::Mode::Create);
    db_->Exec(
        "CREATE TABLE Item(Code TEXT, Qty INTEGER, Price REAL, Note TEXT CHECK (Note <> 'bad'));"
        "CREATE TABLE Total(Qty INTEGER);"
        "INSERT INTO Item VALUES ('A', 1, 2.5, 'x'), ('B', 2, 3.0, 'y'), ('C', 3, 4.0, 'z');"
        "INSERT INTO Total VALUES (6);"
        "CREATE TABLE Pair(a TEXT PRIMARY KEY, b INTEGER) WITHOUT ROWID;"
        "INSERT INTO Pair VALUES ('p', 1), ('q', 1);"
        // A trigger changes another table within the statement that fires it.
        "CREATE TRIGGER ItemQty AFTER UPDATE OF Qty ON Item BEGIN "
        "  UPDATE Total SET Qty = Qty + NEW.Qty - OLD.Qty; END;");
    ChangeListSettings settings;
    settings.storePath = (dir_ / "store.db").string();
    settings.outputPath = (dir_ / "list.jsonl").string();
    settings.keys = {{"Item", {"Code"}}};
    recorder_ = std::make_unique<SqliteChangeRecorder>(settings);
    recorder_->Attach(*db_);
  }
  void TearDown() override {
    recorder_.reset();
    db_.reset();
    fs::remove_all(dir_);
  }

  void Run(const std::string& sql) {
    SqliteStatement st(*db_, sql);
    st.Run();
  }

  // The list's lines, finished.
  std::set<std::string> List() {
    recorder_->Finish(*db_);
    EXPECT_EQ(recorder_->Error(), "");
    std::ifstream in(dir_ / "list.jsonl");
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
  }

  fs::path dir_;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<SqliteChangeRecorder> recorder_;
};

TEST_F(ChangeRecorderTest, ListsWhatAStatementAssignsAndWhatItsTriggerChanges) {
  Run("UPDATE Item SET Qty = Qty * 2, Price = Price WHERE Code <> 'C'");  // Price keeps its value
  Run("UPDATE Item SET Note = 'w' WHERE Code = 'C'");
  EXPECT_EQ(List(), (std::set<std::string>{
                        R"({"table":"Item","row":1,"key":"A","column":"Qty","old":1,"new":2})",
                        R"({"table":"Item","row":2,"key":"B","column":"Qty","old":2,"new":4})",
                        R"({"table":"Item","row":3,"key":"C","column":"Note","old":"z","new":"w"})",
                        R"({"table":"Total","row":1,"column":"Qty","old":6,"new":9})",
                    }));
}

TEST_F(ChangeRecorderTest, LeavesOutATableWithoutRowidWhoseRowsItCannotName) {
  // SQLite reports every row of such a table as row 0: listed, the two rows would
  // fold into one cell with the first row's old value and the last row's new one.
  Run("UPDATE Pair SET b = CASE a WHEN 'p' THEN 2 ELSE 3 END");
  Run("UPDATE Item SET Qty = 5 WHERE Code = 'A'");
  EXPECT_EQ(List(), (std::set<std::string>{
                        R"({"table":"Item","row":1,"key":"A","column":"Qty","old":1,"new":5})",
                        R"({"table":"Total","row":1,"column":"Qty","old":6,"new":10})",
                    }));
}

TEST_F(ChangeRecorderTest, TextThatIsNotUtf8IsListedWithReplacementCharacters) {
  // Latin-1 bytes (é alone, and a lead byte cut short) beside a well-formed UTF-8 é.
  Run("UPDATE Item SET Note = CAST(X'E961' AS TEXT) WHERE Code = 'A'");
  Run("UPDATE Item SET Note = CAST(X'C3A9C3' AS TEXT) WHERE Code = 'B'");
  EXPECT_EQ(List(), (std::set<std::string>{
                        "{\"table\":\"Item\",\"row\":1,\"key\":\"A\",\"column\":\"Note\",\"old\":\"x\",\"new\":\"\xEF\xBF\xBD" "a\"}",
                        "{\"table\":\"Item\",\"row\":2,\"key\":\"B\",\"column\":\"Note\",\"old\":\"y\",\"new\":\"\xC3\xA9\xEF\xBF\xBD\"}",
                    }));
}

TEST_F(ChangeRecorderTest, AFailedStatementListsNothingOfWhatSqliteUndid) {
  Run("UPDATE Item SET Qty = 10 WHERE Code = 'A'");
  // Changes rows A and B (and Total through the trigger), then fails on C's Note.
  EXPECT_THROW(Run("UPDATE Item SET Qty = Qty + 100, Note = CASE Code WHEN 'C' THEN 'bad' ELSE Note END"),
               DatabaseError);
  // Of SQL run in one go, the statement before the failing one stays done.
  EXPECT_THROW(db_->Exec("UPDATE Item SET Price = 0; UPDATE Item SET Note = 'bad'"), DatabaseError);
  Run("UPDATE Item SET Price = 9 WHERE Code = 'B'");
  EXPECT_EQ(List(), (std::set<std::string>{
                        R"({"table":"Item","row":1,"key":"A","column":"Qty","old":1,"new":10})",
                        R"({"table":"Item","row":1,"key":"A","column":"Price","old":2.5,"new":0.0})",
                        R"({"table":"Item","row":2,"key":"B","column":"Price","old":3.0,"new":9.0})",
                        R"({"table":"Item","row":3,"key":"C","column":"Price","old":4.0,"new":0.0})",
                        R"({"table":"Total","row":1,"column":"Qty","old":6,"new":15})",
                    }));
}

}  // namespace
}  // namespace quorvane::db
