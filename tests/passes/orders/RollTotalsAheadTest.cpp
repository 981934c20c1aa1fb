// The roll totals read ahead for the order walk: each answer equals the per-order roll
// query's, and an answer is served only while the read it came from still holds (the
// same snapshot group on a server, nothing written to the rolls since). Counted in
// answers and round trips, never timed.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Database.h"
#include "db/GuardedUnit.h"
#include "db/Query.h"
#include "passes/orders/RollQuery.h"
#include "passes/orders/RollTotalsAhead.h"
#include "tests/support/Fixture.h"

namespace quorvane {
namespace {

using db::Value;
using testing::Fixture;
using testing::Row;

class RollTotalsAheadTest : public testing::BackendTest {
 protected:
  void Connect() {
    run_.SetDatabase(db_.Uri());
    run_.Connect();
    run_.SetSnapshotGroups(true);
  }
  void Roll(int order, Value type, Row more) {
    more.push_back({"Order", order});
    more.push_back({"Type", type});
    db_.Insert("OrderRolls", more);
  }
  // What the per-order roll query gives, on the run's connection.
  RollTotals Queried(int order, const std::string& type) {
    db::Query q(run_, "DbQuery");
    q.SetText(RollQueryText(order, type));
    q.Open();
    return RollTotals{q.FieldByName("RFeet").AsInteger(), q.FieldByName("RLb").AsInteger(),
                      q.FieldByName("RImp").AsInteger()};
  }
  std::int64_t Trips() { return run_.Database().RoundTrips(); }

  Fixture db_;
  db::Connection run_;
};
QUORVANE_ON_BOTH_BACKENDS(RollTotalsAheadTest);

TEST_P(RollTotalsAheadTest, EveryAnswerIsThePerOrderQuerys) {
  // Orders 1..40 with rolls that the query counts and rolls it leaves out, a padded
  // and a lower-case type, halves that read as integers, and order 500 beyond the
  // first span.
  for (int order = 1; order <= 40; ++order) {
    Roll(order, "P", {{"Roll", 1}, {"Imp", order * 10}, {"Lb", 2.5 * order}, {"Feet", 100 + order}});
    Roll(order, "P", {{"Roll", 2}, {"Imp", 1}, {"Hold", 0}});
    if (order % 2 == 0) Roll(order, "S  ", {{"Roll", 3}, {"Imp", 7}, {"Lb", 0.5}});
    if (order % 3 == 0) Roll(order, "L1", {{"Roll", 4}, {"Feet", 1.5}, {"Hold", 1}});
    if (order % 5 == 0) Roll(order, "p", {{"Roll", 5}, {"Imp", 1000}});
    if (order % 7 == 0) Roll(order, "C", {{"Roll", 99999}, {"Imp", 64}});
    if (order % 7 == 0) Roll(order, "C", {{"Roll", 11111}, {"Imp", 64}});
    if (order % 11 == 0) Roll(order, Value(), {{"Roll", 6}, {"Imp", 5}});
    if (order % 4 == 0) Roll(order, "B", {{"Imp", 3}});  // no roll number: never counted
  }
  Roll(500, "P", {{"Roll", 1}, {"Imp", 9}});
  Connect();
  run_.BeginWork();
  const std::vector<std::string> types = {"P", "S", "L1", "L2", "L3", "C", "B"};
  std::vector<int> orders;
  for (int order = 1; order <= 45; ++order) orders.push_back(order);
  orders.push_back(500);
  for (int order : orders) {
    for (const std::string& type : types) {
      RollTotalsAhead ahead(run_);
      const auto answer = ahead.Find(order, type);
      ASSERT_TRUE(answer.has_value()) << order << " " << type;
      const RollTotals queried = Queried(order, type);
      EXPECT_EQ(answer->feet, queried.feet) << order << " " << type;
      EXPECT_EQ(answer->lb, queried.lb) << order << " " << type;
      EXPECT_EQ(answer->imp, queried.imp) << order << " " << type;
    }
  }
  // One reader walking the orders reads them in few statements.
  RollTotalsAhead ahead(run_);
  for (int order : orders)
    for (const std::string& type : types) ASSERT_TRUE(ahead.Find(order, type).has_value());
  EXPECT_EQ(ahead.Reads(), 2) << "1..64 and 500..";
  EXPECT_EQ(ahead.Find(20, "P")->imp, 201) << "an earlier order of a kept read";
  run_.CommitWork();
}

TEST_P(RollTotalsAheadTest, NothingIsServedOnceTheGroupCommittedOrTheRollsWereWritten) {
  Roll(1, "P", {{"Roll", 1}, {"Imp", 1}});
  Connect();
  RollTotalsAhead ahead(run_);
  run_.BeginWork();
  EXPECT_EQ(ahead.Find(1, "P")->imp, 1);
  const std::int64_t before = Trips();
  EXPECT_EQ(ahead.Find(2, "P")->imp, 0);
  EXPECT_EQ(Trips() - before, 0) << "served from the read of order 1";
  run_.CommitWork();

  // Another program adds a roll of order 2 between two groups: the next group reads
  // again and counts it.
  Roll(2, "P", {{"Roll", 1}, {"Imp", 4}});
  run_.BeginWork();
  EXPECT_EQ(ahead.Find(2, "P")->imp, 4);
  EXPECT_EQ(ahead.Reads(), 2);
  run_.CommitWork();

  // The run's own statement writes the rolls within the group: read again.
  Roll(3, "P", {{"Roll", 1}, {"Imp", 2}});
  db::Query update(run_, "QryUpdate");
  update.SetText("UPDATE OrderRolls SET Imp = 8 WHERE \"Order\" = 3");
  run_.BeginWork();
  EXPECT_EQ(ahead.Find(3, "P")->imp, 2);
  update.ExecSQL();
  EXPECT_EQ(ahead.Find(3, "P")->imp, 8);
  EXPECT_EQ(ahead.Reads(), 4);
  run_.CommitWork();
}

// A walk's orders, each in its guarded unit, on a server where a group takes a limited
// number of units: a read covers the orders the group can still take, so the orders
// after the group's commit are not summed twice (once more by the next group), also
// where the order numbers go in steps of ten or some orders ask for no totals (they
// count no rolls). One roll per order: the rows read count the orders summed.
TEST_P(RollTotalsAheadTest, AReadCoversNoMoreOrdersThanItsGroupCanStillTake) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "SQLite's groups take any number of units";
  struct Case {
    int step;       // between order numbers
    int notAsking;  // every so many orders asks for nothing; 0: all ask
  };
  for (const Case c : {Case{1, 0}, Case{10, 0}, Case{1, 4}}) {
    SCOPED_TRACE("order numbers in steps of " + std::to_string(c.step) + ", every " +
                 std::to_string(c.notAsking) + "th asking nothing");
    db_.Exec("DELETE FROM OrderRolls");
    constexpr int kOrders = 200;
    for (int n = 1; n <= kOrders; ++n) Roll(n * c.step, "P", {{"Roll", 1}, {"Imp", n}});
    Connect();
    int commits = 0;
    run_.SetCommitListener([&commits] { ++commits; });
    RollTotalsAhead ahead(run_);
    std::vector<std::int64_t> answers, expected;
    for (int n = 1; n <= kOrders; ++n) {
      if (c.notAsking && n % c.notAsking == 0) {
        db::RunGuarded(run_, [] {});
        continue;
      }
      db::RunGuarded(run_, [&] { answers.push_back(ahead.Find(n * c.step, "P")->imp); });
      expected.push_back(n);
    }
    run_.CommitWork();
    run_.Disconnect();
    EXPECT_EQ(answers, expected);
    EXPECT_LE(ahead.RowsRead(), kOrders + kOrders / 10) << "orders summed again by the group after their read's";
    // These units only read, so one group may take them all; a read still covers no
    // more than a group of units that write could take.
    const int spans = std::max(commits, kOrders / db::Connection::kGuardsPerGroup);
    EXPECT_LE(ahead.Reads(), 2 * spans + 2) << commits << " groups";
  }
}

// What a session read is never served on the next one, whose read stamps may repeat
// the old one's.
TEST_P(RollTotalsAheadTest, NothingIsServedFromAnEarlierSession) {
  Roll(1, "P", {{"Roll", 1}, {"Imp", 1}});
  Connect();
  RollTotalsAhead ahead(run_);
  run_.BeginWork();
  EXPECT_EQ(ahead.Find(1, "P")->imp, 1);
  run_.CommitWork();
  run_.Disconnect();
  db_.Exec("UPDATE OrderRolls SET Imp = 5");
  Connect();
  run_.BeginWork();
  EXPECT_EQ(ahead.Find(1, "P")->imp, 5);
  run_.CommitWork();
}

// Outside a snapshot group a server's reads never hold: no grouped read is made, and
// the caller's own query answers.
TEST_P(RollTotalsAheadTest, NoReadWhereKeptReadsCannotHold) {
  if (GetParam() != testing::Backend::Postgres) GTEST_SKIP() << "SQLite's kept reads hold outside groups";
  Roll(1, "P", {{"Roll", 1}, {"Imp", 1}});
  run_.SetDatabase(db_.Uri());
  run_.Connect();
  RollTotalsAhead ahead(run_);
  EXPECT_FALSE(ahead.Find(1, "P").has_value());
  EXPECT_EQ(ahead.Reads(), 0);
}

}  // namespace
}  // namespace quorvane
