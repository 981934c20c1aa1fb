#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "db/DatabaseError.h"
#include "db/Table.h"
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

}  // namespace
}  // namespace quorvane::db
