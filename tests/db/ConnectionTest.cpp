#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Table.h"
#include "db/sql/ScriptEngine.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

TEST(Connection, MissingDatabaseIsNeverCreated) {
  const std::string path = "/tmp/quorvane-layer-missing-" + std::to_string(getpid()) + ".db";
  Connection c;
  c.SetDatabasePath(path);
  try {
    c.Connect();
    FAIL() << "connected to a missing database";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "database not found: " + path);
  }
  EXPECT_FALSE(c.IsConnected());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A script statement makes datasets drop what they kept of the table it writes, and
// only of that one; a DELETE of every row (which SQLite runs without visiting rows)
// counts as well.
TEST(Connection, AScriptWriteChangesTheReadStampOfItsTableOnly) {
  testing::LayerDb d;
  d.fx.Insert("Customer", {{"CODE", 1}});
  struct Case {
    const char* script;
    bool customerChanges;
  };
  const Case cases[] = {
      {"SELECT Name FROM Customer", false},
      {"UPDATE Customer SET Name = 'x'", true},
      {"UPDATE Customer SET Name = 'y' WHERE CODE = 2", true},  // writes no row, still counts
      {"DELETE FROM customer", true},
      {"INSERT INTO Btran (BOL) VALUES (1)", false},
      {"SELECT CODE INTO #Copy FROM Customer", false},
      {"DROP TABLE #Copy", false},
  };
  for (const Case& c : cases) {
    const Connection::ReadStamp order = d.conn.StampFor("Order");
    const Connection::ReadStamp customer = d.conn.StampFor("Customer");
    d.conn.Engine().Execute(c.script);
    EXPECT_EQ(d.conn.StampFor("Order"), order) << c.script;
    EXPECT_EQ(d.conn.StampFor("Customer") != customer, c.customerChanges) << c.script;
  }
}

TEST(Connection, GroupedWritesAreCommittedByCommitWorkAndDisconnect) {
  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  d.fx.Insert("Order", {{"Order", 2}});
  d.conn.SetCommitInterval(std::chrono::hours(1));
  Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order"}));
  t.Open();
  t.Edit();
  t.FieldByName("Shipped").SetAsFloat(1);
  t.Post();
  EXPECT_TRUE(d.conn.InWork());
  // Another connection does not see the group before it is committed.
  EXPECT_TRUE(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 1").IsNull());
  d.conn.CommitWork();
  EXPECT_FALSE(d.conn.InWork());
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 1").Real(), 1.0);

  t.Next();
  t.Edit();
  t.FieldByName("Shipped").SetAsFloat(2);
  t.Post();
  d.conn.Disconnect();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 2").Real(), 2.0);
}

TEST(Connection, AZeroIntervalCommitsEveryPost) {
  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  d.conn.SetCommitInterval(std::chrono::milliseconds(0));
  Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order"}));
  t.Open();
  t.Edit();
  t.FieldByName("Shipped").SetAsFloat(3);
  t.Post();
  EXPECT_FALSE(d.conn.InWork());
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\"").Real(), 3.0);
}

TEST(Connection, AnErrorLeavingTheLayerCommitsEarlierWork) {
  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  d.conn.SetCommitInterval(std::chrono::hours(1));
  Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order"}));
  t.Open();
  t.Edit();
  t.FieldByName("Shipped").SetAsFloat(4);
  t.Post();
  Table missing(d.conn, testing::Def("TblX", "NoSuchTable", "", {}));
  EXPECT_THROW(missing.Open(), DatabaseError);
  EXPECT_FALSE(d.conn.InWork());
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\"").Real(), 4.0);
}

// A run killed in the middle of grouped writes leaves a sound file with every
// committed group in it.
TEST(Connection, KilledMidGroupLeavesASoundFile) {
  testing::Fixture fx(testing::kLayerSchema);
  for (int i = 1; i <= 200; ++i) fx.Insert("Order", {{"Order", i}});
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    Connection c;
    c.SetDatabasePath(fx.Path());
    c.Connect();
    c.SetCommitInterval(std::chrono::milliseconds(0));
    Table t(c, testing::Def("TblOrder", "Order", "", {"Order"}));
    t.Open();
    for (int round = 0;; ++round) {
      for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.FieldByName("Shipped").SetAsInteger(round);
        t.Post();
        if (round == 1 && t.FieldByName("Order").AsInteger() == 100) {
          const char x = 1;
          (void)!write(ready[1], &x, 1);
        }
      }
    }
  }
  close(ready[1]);
  char x = 0;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  EXPECT_EQ(fx.Scalar("PRAGMA integrity_check").Text(), "ok");
  // Every row was written at least once in round 0, committed post by post.
  EXPECT_EQ(fx.Scalar("SELECT count(*) FROM \"Order\" WHERE \"Shipped\" IS NULL").Integer(), 0);
}


// When the database rolls the grouped transaction back by itself (here a trigger does,
// as SQLite does on a full disk), the work of the group is gone: whichever call finds
// it, the error is Fatal() and the connection says the work was undone, also inside a
// script's TRY block, which must not trap it.
TEST(Connection, AGroupTheDatabaseRolledBackIsNeverTakenForStored) {
  struct Case {
    const char* name;
    std::function<void(Connection&, Table&)> loseTheGroup;
  };
  const Case cases[] = {
      {"a post", [](Connection&, Table& t) {
         t.Next();
         t.Edit();
         t.FieldByName("Shipped").SetAsFloat(99);
         t.Post();
       }},
      {"a statement", [](Connection& c, Table&) {
         Query q(c, "Q");
         q.SetText("UPDATE \"Order\" SET \"Shipped\" = 99 WHERE \"Order\" = 2");
         q.ExecSQL();
       }},
      {"a statement inside TRY", [](Connection& c, Table&) {
         Query q(c, "Q");
         q.SetText("TRY UPDATE \"Order\" SET \"Shipped\" = 99 WHERE \"Order\" = 2; CATCH ALL END TRY");
         q.ExecSQL();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LayerDb d;
    d.fx.Insert("Order", {{"Order", 1}});
    d.fx.Insert("Order", {{"Order", 2}});
    d.fx.Exec(R"(CREATE TRIGGER "undo" BEFORE UPDATE ON "Order" WHEN NEW."Shipped" = 99
                 BEGIN SELECT RAISE(ROLLBACK, 'rolled back by a trigger'); END;)");
    d.conn.SetCommitInterval(std::chrono::hours(1));
    Table t(d.conn, testing::Def("TblOrder", "Order", "", {"Order"}));
    t.Open();
    t.Edit();
    t.FieldByName("Shipped").SetAsFloat(1);
    t.Post();  // in the group, not committed
    try {
      c.loseTheGroup(d.conn, t);
      ADD_FAILURE() << "the lost group went unnoticed";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.Fatal()) << e.what();
      EXPECT_NE(std::string(e.what()).find("undone"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(d.conn.WorkUndone());
    EXPECT_TRUE(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 1").IsNull());
  }
}

// A damaged file is not one statement's failure: a TRY block does not trap it.
TEST(Connection, ADamagedFileIsFatalEvenInsideTry) {
  testing::LayerDb d("CREATE TABLE \"Big\" (\"a\" INTEGER, \"b\" CHAR(200));");
  d.fx.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "INSERT INTO \"Big\" SELECT i, printf('%.200c', 'x') FROM n");
  const auto pages = d.fx.Rows("SELECT pageno FROM dbstat WHERE name = 'Big' AND pagetype = 'leaf'");
  ASSERT_GT(pages.size(), 2u);
  const auto pageSize = d.fx.Scalar("PRAGMA page_size").Integer();
  d.conn.Disconnect();
  d.fx.Exec("PRAGMA wal_checkpoint(TRUNCATE)");  // every page in the file itself
  {
    std::fstream file(d.fx.Path(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(static_cast<size_t>(pageSize), '\xff');
    for (const auto& row : pages) {
      file.seekp((row[0].Integer() - 1) * pageSize);
      file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
  }
  d.conn.Connect();
  Query q(d.conn, "Q");
  q.SetText("TRY SELECT sum(\"a\") AS s FROM \"Big\"; CATCH ALL END TRY");
  try {
    q.ExecSQL();
    ADD_FAILURE() << "the damaged table was read as a failing statement";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.Fatal()) << e.what();
  }
}

}  // namespace
}  // namespace quorvane::db
