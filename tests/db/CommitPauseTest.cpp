// The pause after a periodic commit: where one writer locks out all others (SQLite),
// the next group leaves the write lock free for a while first, so that other programs
// waiting to write get their turn; where writers lock rows (a server) nobody waits for
// the group as a whole, and the next group begins at once. Counted, never timed.
#include <gtest/gtest.h>

#include <chrono>

#include "db/Connection.h"
#include "db/Table.h"
#include "tests/db/LayerFixture.h"
#include "tests/support/Fixture.h"

namespace quorvane::testing {
namespace {

class CommitPause : public BackendTest {};
QUORVANE_ON_BOTH_BACKENDS(CommitPause);

TEST_P(CommitPause, OnlyWhereOneWriterLocksOutAllOthers) {
  constexpr int kOrders = 4;
  Fixture fx(kLayerSchema);
  for (int i = 1; i <= kOrders; ++i) fx.Insert("Order", {{"Order", i}});
  db::Connection conn;
  conn.SetDatabase(fx.Uri());
  conn.Connect();
  // Every post is a group of its own, committed as soon as it is written.
  conn.SetCommitInterval(std::chrono::milliseconds(0));
  db::Table t(conn, Def("TblOrder", "Order", "", {"Order"}));
  t.Open();
  for (int i = 1; !t.Eof(); t.Next(), ++i) {
    t.Edit();
    t.FieldByName("Shipped").SetAsFloat(10 * i);
    t.Post();
    EXPECT_FALSE(conn.InWork()) << "order " << i << ": its group was committed at once";
  }
  // Each group after the first began after a periodic commit.
  const bool oneWriter = GetParam() == Backend::Sqlite;
  EXPECT_EQ(conn.LockFreePauses(), oneWriter ? kOrders - 1 : 0);
  conn.Disconnect();
  EXPECT_EQ(fx.Scalar("SELECT sum(Shipped) FROM \"Order\"").Number(), 10 + 20 + 30 + 40);
}

}  // namespace
}  // namespace quorvane::testing
