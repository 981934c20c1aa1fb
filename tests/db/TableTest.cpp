#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "db/Table.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

using testing::Def;

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const DatabaseError& e) {
    return e.what();
  }
  return "";
}

// Orders 1..3; lines for orders 1 and 3; headers for two bills.
struct Shipments : ::testing::Test {
  void SetUp() override {
    for (int o : {1, 2, 3}) d.fx.Insert("Order", {{"Order", o}, {"Code", 10 * o}});
    d.fx.Insert("Btran", {{"ORDER", 1}, {"BOL", 501}, {"QUANTITY", 10}});
    d.fx.Insert("Btran", {{"ORDER", 3}, {"BOL", 502}, {"QUANTITY", 30}});
    d.fx.Insert("Btran", {{"ORDER", 1}, {"BOL", 502}, {"QUANTITY", 11}});
    d.fx.Insert("BlHead", {{"BOL", 501}, {"SHIPPED", "yes"}});
    d.fx.Insert("BlHead", {{"BOL", 502}, {"SHIPPED", "NO"}});
  }
  testing::LayerDb d;
};

TEST_F(Shipments, DetailsFollowTheMaster) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  Table head(d.conn, Def("blhead", "BlHead", "BOL", {}, {"BOL"}));
  lines.SetMasterSource(&order);
  head.SetMasterSource(&lines);
  order.Open();
  lines.Open();
  head.Open();

  std::vector<std::string> seen;
  for (order.First(); !order.Eof(); order.Next()) {
    std::string s = order.FieldByName("Order").AsString() + ":";
    for (lines.First(); !lines.Eof(); lines.Next())
      s += " " + lines.FieldByName("QUANTITY").AsString() + "/" + head.FieldByName("SHIPPED").AsString();
    seen.push_back(s);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1: 10/yes 11/NO", "2:", "3: 30/NO"}));

  // Past the last order the details show nothing.
  EXPECT_TRUE(order.Eof());
  EXPECT_TRUE(lines.Eof());
  EXPECT_EQ(lines.RecordCount(), 0);
}

// Inside a write transaction a detail linked by a number reads the records of many
// masters at once. Walking 700 orders (some without lines, one with more lines than
// one such read holds, a filter hiding some lines), every order must show exactly its
// own visible lines, also after a script changed the lines and after the master
// moved back.
TEST(TableFollow, EveryMasterShowsItsOwnRecords) {
  testing::LayerDb d;
  std::map<int, std::string> expected;  // order -> its visible quantities
  d.fx.Exec("BEGIN");
  for (int o = 1; o <= 700; ++o) {
    d.fx.Insert("Order", {{"Order", o}, {"Code", o % 7}});
    const int lines = o == 300 ? 400 : (o % 5 == 0 ? 0 : o % 4 + 1);
    for (int i = 0; i < lines; ++i) {
      const bool hidden = (o + i) % 6 == 0;
      d.fx.Insert("Btran", {{"ORDER", static_cast<double>(o)}, {"BOL", i}, {"QUANTITY", o * 10 + i},
                            {"OutSourced", hidden ? 1 : 0}});
      if (!hidden) expected[o] += " " + std::to_string(o * 10 + i);
    }
  }
  d.fx.Exec("COMMIT");
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  lines.SetFilter("outsourced <> true");
  lines.SetFiltered(true);
  order.Open();
  lines.Open();
  Query script(d.conn, "QryFix");
  script.SetText("UPDATE Btran SET QUANTITY = QUANTITY + 100000 WHERE \"ORDER\" = 402");
  auto shown = [&] {
    std::string s;
    for (lines.First(); !lines.Eof(); lines.Next()) s += " " + lines.FieldByName("QUANTITY").AsString();
    return s;
  };
  d.conn.BeginWork();
  for (order.First(); !order.Eof(); order.Next()) {
    const int o = order.FieldByName("Order").AsInteger();
    if (o == 401) {
      script.ExecSQL();
      std::string changed;
      for (int i = 0; i < 402 % 4 + 1; ++i)
        if ((402 + i) % 6 != 0) changed += " " + std::to_string(402 * 10 + i + 100000);
      expected[402] = changed;
    }
    ASSERT_EQ(shown(), expected[o]) << "order " << o;
  }
  ASSERT_TRUE(order.FindKey("5"));
  EXPECT_EQ(shown(), expected[5]);
  ASSERT_TRUE(order.FindKey("299"));
  EXPECT_EQ(shown(), expected[299]);
  d.conn.CommitWork();
}

TEST_F(Shipments, RecordCountRespectsMasterAndFilter) {
  d.fx.Exec("UPDATE \"Btran\" SET \"OutSourced\" = 1 WHERE \"QUANTITY\" = 11");
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  order.Open();
  lines.Open();
  EXPECT_EQ(order.RecordCount(), 3);
  EXPECT_EQ(lines.RecordCount(), 2);
  lines.SetFilter("outsourced <> true");
  lines.SetFiltered(true);
  EXPECT_EQ(lines.RecordCount(), 1);
  // Counted fresh: a line added meanwhile is seen.
  d.fx.Insert("Btran", {{"ORDER", 1}, {"QUANTITY", 12}});
  EXPECT_EQ(lines.RecordCount(), 2);
}

TEST_F(Shipments, MovingWhileEditingPostsChangesAndStoresThem) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  order.Edit();
  order.FieldByName("Shipped").SetAsFloat(21);
  order.Next();  // posts: the per-order guard relies on this
  EXPECT_EQ(order.GetState(), Table::State::Browse);
  EXPECT_EQ(order.FieldByName("Order").AsInteger(), 2);
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 1").Real(), 21.0);
}

TEST_F(Shipments, MasterMovePostsTheDetailsEdit) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  order.Open();
  lines.Open();
  lines.Edit();
  lines.FieldByName("QUANTITY").SetAsFloat(99);
  order.Next();
  EXPECT_EQ(lines.GetState(), Table::State::Browse);
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT count(*) FROM \"Btran\" WHERE \"QUANTITY\" = 99").Integer(), 1);
}

TEST_F(Shipments, PostWritesOnlyTheColumnsThatChanged) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  order.Edit();
  order.FieldByName("Shipped").SetAsFloat(5);
  // Another program stores a figure in a column we do not touch.
  d.conn.CommitWork();
  d.fx.Exec("UPDATE \"Order\" SET \"Billed\" = 77, \"Shipped\" = 1 WHERE \"Order\" = 1");
  order.Post();
  d.conn.CommitWork();
  const auto row = d.fx.Rows("SELECT \"Shipped\", \"Billed\" FROM \"Order\" WHERE \"Order\" = 1");
  EXPECT_EQ(row[0][0].Real(), 5.0);
  EXPECT_EQ(row[0][1].Real(), 77.0);
  // Back on the row, the record shows the other writer's figure too.
  order.First();
  EXPECT_EQ(order.FieldByName("Billed").AsFloat(), 77.0);
  EXPECT_EQ(order.FieldByName("Shipped").AsFloat(), 5.0);
}

// Rows bring only the columns asked for so far; a field asked for the first time
// shows the current record's value, mid-walk and while another field is being edited.
TEST_F(Shipments, AFieldAskedForLateShowsItsRecordsValue) {
  d.fx.Exec("UPDATE \"Order\" SET \"Billed\" = \"Order\" * 100, \"Shipped\" = \"Order\" * 7");
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  order.Open();
  lines.Open();
  order.Next();
  EXPECT_EQ(order.FieldByName("Code").AsInteger(), 20);
  order.Edit();
  order.FieldByName("Code").SetAsInteger(21);
  EXPECT_EQ(order.FieldByName("Billed").AsFloat(), 200.0);
  EXPECT_EQ(order.FieldByName("Code").AsInteger(), 21);  // the edit is kept
  order.Next();  // posts the edit
  EXPECT_EQ(order.FieldByName("Order").AsInteger(), 3);
  EXPECT_EQ(order.FieldByName("Billed").AsFloat(), 300.0);
  EXPECT_EQ(order.FieldByName("Shipped").AsFloat(), 21.0);
  EXPECT_EQ(lines.FieldByName("BOL").AsInteger(), 502);
  order.First();
  EXPECT_EQ(lines.FieldByName("QUANTITY").AsInteger(), 10);
  lines.Next();
  EXPECT_EQ(lines.FieldByName("BOL").AsInteger(), 502);
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Code\" FROM \"Order\" WHERE \"Order\" = 2").Integer(), 21);
}

// A detail's walk shows the records as they are when the cursor reaches them: a
// change made meanwhile, on this connection or by another program, is seen.
TEST_F(Shipments, ADetailWalkSeesChangesMadeDuringIt) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  order.Open();
  lines.Open();
  Query script(d.conn, "QryFix");
  script.SetText("UPDATE Btran SET QUANTITY = QUANTITY + 1 WHERE QUANTITY = 11");
  struct Case {
    const char* name;
    bool inWork;
    bool otherProgram;
  };
  for (const Case& c : {Case{"this connection, in work", true, false}, Case{"this connection", false, false},
                        Case{"another program", false, true}}) {
    SCOPED_TRACE(c.name);
    d.fx.Exec("UPDATE \"Btran\" SET \"QUANTITY\" = 11 WHERE \"BOL\" = 502 AND \"ORDER\" = 1");
    if (c.inWork) d.conn.BeginWork();
    order.First();
    EXPECT_EQ(lines.FieldByName("QUANTITY").AsInteger(), 10);
    if (c.otherProgram) d.fx.Exec("UPDATE \"Btran\" SET \"QUANTITY\" = 12 WHERE \"QUANTITY\" = 11");
    else script.ExecSQL();
    lines.Next();
    EXPECT_EQ(lines.FieldByName("QUANTITY").AsInteger(), 12);
    lines.Next();
    EXPECT_TRUE(lines.Eof());
    d.conn.CommitWork();
  }
}

// A walk reads the records after the current one ahead while in a write transaction.
// Whatever writes the table meanwhile (a script, another dataset's post, a post of
// the walk's own key) must show.
TEST_F(Shipments, AWalkReadingAheadSeesWritesMadeMeanwhile) {
  for (int o : {4, 5, 6}) d.fx.Insert("Order", {{"Order", o}, {"Code", 10 * o}});
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table other(d.conn, Def("TblOrder2", "Order", "", {"Order", "Code"}));
  Query script(d.conn, "QryFix");
  order.Open();
  other.Open();
  auto code = [&] { return order.FieldByName("Code").AsInteger(); };
  // A post on the walk's own record keeps it in a write transaction from here on.
  order.Edit();
  order.FieldByName("Shipped").SetAsFloat(1);
  order.Next();  // posts order 1, then reads 2.. ahead
  EXPECT_TRUE(d.conn.InWork());
  EXPECT_EQ(code(), 20);
  script.SetText("UPDATE \"Order\" SET Code = 333 WHERE \"Order\" = 3");
  script.ExecSQL();
  order.Next();
  EXPECT_EQ(code(), 333);
  EXPECT_TRUE(other.FindKey("4"));
  other.Edit();
  other.FieldByName("Code").SetAsInteger(444);
  other.Post();
  order.Edit();
  order.FieldByName("Shipped").SetAsFloat(3);  // its own post keeps what it read ahead
  order.Next();
  EXPECT_EQ(code(), 444);
  // Order 4 becomes (5, 444), after order (5, 50) in key order: the walk goes on from
  // the new key, as the keyset step does, not with the records read before.
  order.Edit();
  order.FieldByName("Order").SetAsInteger(5);
  order.Next();
  EXPECT_EQ(order.FieldByName("Order").AsInteger(), 6);
  order.Next();
  EXPECT_TRUE(order.Eof());
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT count(*) FROM \"Order\" WHERE \"Order\" = 5").Integer(), 2);
}

// The first record of a table without a master is kept while nothing can have
// changed the table; a script, another dataset's post, or another program after a
// commit must all show.
TEST_F(Shipments, AKeptFirstRecordShowsEveryWrite) {
  d.fx.Insert("System", {{"Serial", "A1"}, {"Company", "01"}});
  Table sys(d.conn, Def("TblSys", "System", "", {}));
  Table other(d.conn, Def("TblSys2", "System", "", {}));
  Query script(d.conn, "QryFix");
  sys.Open();
  other.Open();
  auto serial = [&] {
    sys.First();
    return sys.FieldByName("Serial").AsString();
  };
  d.conn.BeginWork();
  EXPECT_EQ(serial(), "A1");
  EXPECT_EQ(serial(), "A1");
  script.SetText("UPDATE System SET Serial = 'B2'");
  script.ExecSQL();
  EXPECT_EQ(serial(), "B2");
  other.First();
  other.Edit();
  other.FieldByName("Serial").SetAsString("C3");
  other.Post();
  EXPECT_EQ(serial(), "C3");
  d.conn.CommitWork();
  d.fx.Exec("UPDATE \"System\" SET \"Serial\" = 'D4'");
  EXPECT_EQ(serial(), "D4");
  d.conn.BeginWork();
  EXPECT_EQ(serial(), "D4");
  script.SetText("DELETE FROM System");
  script.ExecSQL();
  sys.First();
  EXPECT_TRUE(sys.Eof());
  d.conn.CommitWork();
}

// A master with more detail records than are read ahead at once: every one is seen,
// in order, once.
TEST_F(Shipments, ALongDetailGroupIsWalkedWhole) {
  constexpr int kLines = 150;
  for (int i = 1; i <= kLines; ++i) d.fx.Insert("Btran", {{"ORDER", 2}, {"BOL", 600 + i}, {"QUANTITY", i}});
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  Table lines(d.conn, Def("bltran", "Btran", "", {"ORDER"}, {"Order"}));
  lines.SetMasterSource(&order);
  order.Open();
  lines.Open();
  d.conn.BeginWork();
  order.Next();
  int seen = 0;
  bool inOrder = true;
  for (lines.First(); !lines.Eof(); lines.Next()) {
    ++seen;
    inOrder = inOrder && lines.FieldByName("QUANTITY").AsInteger() == seen;
  }
  EXPECT_EQ(seen, kLines);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(lines.RecordCount(), kLines);
}

// Names are found in any letter case, also when the same buffer holds one name and
// then another (lookups are remembered by where the name is).
TEST_F(Shipments, FieldByNameFollowsTheNameNotItsBuffer) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  char name[8] = "Order";
  EXPECT_EQ(order.FieldByName(name).AsInteger(), 1);
  std::copy_n("code", 5, name);
  EXPECT_EQ(order.FieldByName(name).AsInteger(), 10);
  std::copy_n("CODEX", 6, name);
  EXPECT_NE(Message([&] { order.FieldByName(name); }).find("'CODEX' not found"), std::string::npos);
  std::copy_n("ORDER", 6, name);
  EXPECT_EQ(order.FieldByName(name).AsInteger(), 1);
}

TEST_F(Shipments, UnchangedEditWritesNothing) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  order.Edit();
  (void)order.FieldByName("Shipped").AsFloat();
  d.fx.Exec("UPDATE \"Order\" SET \"Shipped\" = 8 WHERE \"Order\" = 1");
  order.Post();
  order.Edit();
  order.Next();
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Shipped\" FROM \"Order\" WHERE \"Order\" = 1").Real(), 8.0);
}

// A field set to the value it read (a whole number given as a real counts as that
// number) is not written: a figure another program stored meanwhile stays. A field
// set to another value is written, and a row where nothing changed is not written.
TEST_F(Shipments, FieldsSetToTheValueTheyHadAreNotWritten) {
  d.fx.Exec("UPDATE \"Order\" SET \"Shipped\" = 5, \"Billed\" = 7, \"Lipat\" = 'OPEN' WHERE \"Order\" = 1");
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  order.Edit();
  order.FieldByName("Code").SetAsFloat(10.0);
  order.FieldByName("Shipped").SetAsInteger(5);
  order.FieldByName("Lipat").SetAsString("OPEN");
  order.FieldByName("Billed").SetAsFloat(7.25);
  d.conn.CommitWork();
  d.fx.Exec("UPDATE \"Order\" SET \"Code\" = 99, \"Shipped\" = 6, \"Lipat\" = 'HOLD' WHERE \"Order\" = 1");
  order.Post();
  d.conn.CommitWork();
  auto row = d.fx.Rows("SELECT \"Code\", \"Shipped\", \"Lipat\", \"Billed\" FROM \"Order\" WHERE \"Order\" = 1");
  EXPECT_EQ(row[0][0].Integer(), 99);
  EXPECT_EQ(row[0][1].Real(), 6.0);
  EXPECT_EQ(row[0][2].Text(), "HOLD");
  EXPECT_EQ(row[0][3].Real(), 7.25);

  order.First();
  order.Edit();
  order.FieldByName("Shipped").SetAsFloat(6.0);
  order.FieldByName("Billed").SetAsFloat(1);
  order.FieldByName("Billed").SetAsFloat(7.25);  // back to what it read
  d.conn.CommitWork();
  d.fx.Exec("UPDATE \"Order\" SET \"Billed\" = 8 WHERE \"Order\" = 1");
  order.Post();
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Billed\" FROM \"Order\" WHERE \"Order\" = 1").Real(), 8.0);
}

TEST_F(Shipments, CancelRestoresTheStoredValues) {
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  order.Open();
  order.Edit();
  order.FieldByName("Code").SetAsInteger(123);
  order.Cancel();
  EXPECT_EQ(order.FieldByName("Code").AsInteger(), 10);
  EXPECT_EQ(d.fx.Scalar("SELECT \"Code\" FROM \"Order\" WHERE \"Order\" = 1").Integer(), 10);
}

// FindKey answers are kept per key while nothing can have changed the table; a key
// a script adds, one another program adds after a commit, and one a post moves away
// must all be answered afresh.
TEST_F(Shipments, KeptFindKeyAnswersFollowWrites) {
  d.fx.Insert("Customer", {{"CODE", 10}, {"Name", "Ten"}});
  Table customer(d.conn, Def("TblCustomer", "Customer", "", {"CODE"}));
  Query script(d.conn, "QryFix");
  customer.Open();
  auto name = [&](const char* code) {
    return customer.FindKey(code) ? customer.FieldByName("Name").AsString() : std::string("-");
  };
  d.conn.BeginWork();
  EXPECT_EQ(name("10"), "Ten");
  EXPECT_EQ(name("20"), "-");
  script.SetText("INSERT INTO Customer (CODE, Name) VALUES (20, 'Twenty')");
  script.ExecSQL();
  EXPECT_EQ(name("20"), "Twenty");
  EXPECT_EQ(name("30"), "-");
  d.conn.CommitWork();
  d.fx.Insert("Customer", {{"CODE", 30}, {"Name", "Thirty"}});
  EXPECT_EQ(name("30"), "Thirty");
  d.conn.BeginWork();
  EXPECT_EQ(name("10"), "Ten");
  customer.Edit();
  customer.FieldByName("CODE").SetAsInteger(11);
  customer.Post();
  EXPECT_EQ(name("10"), "-");
  EXPECT_EQ(name("11"), "Ten");
  d.conn.CommitWork();
}

TEST_F(Shipments, FindKeyMovesOnlyWhenFound) {
  Table customer(d.conn, Def("TblCustomer", "Customer", "", {"CODE"}));
  for (int c : {10, 20, 30}) d.fx.Insert("Customer", {{"CODE", c}, {"Name", "C" + std::to_string(c)}});
  customer.Open();
  const struct {
    const char* key;
    bool found;
    const char* nameAfter;
  } cases[] = {
      {"20", true, "C20"}, {"15", false, "C20"}, {"", false, "C20"},
      {"abc", false, "C20"}, {" 30 ", true, "C30"}, {"10", true, "C10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(customer.FindKey(c.key), c.found);
    EXPECT_EQ(customer.FieldByName("Name").AsString(), c.nameAfter);
  }
}

TEST(TableOpen, MissingPartsAreNamed) {
  const struct {
    TableDef def;
    const char* named;
  } cases[] = {
      {Def("TblX", "NoSuchTable", "", {}), "NoSuchTable"},
      {Def("blhead", "BlHead", "NOTAG", {}), "NOTAG"},
      {Def("TblOrder", "Order", "", {"Code", "Order"}), "Code, Order"},
      {Def("TblOrder", "Order", "", {"Order"}, {}, {"Order", "Totproduct"}), "Totproduct"},
  };
  for (const auto& c : cases) {
    testing::LayerDb d;
    Table t(d.conn, c.def);
    const std::string message = Message([&] { t.Open(); });
    SCOPED_TRACE(message);
    EXPECT_NE(message.find(c.named), std::string::npos);
    EXPECT_NE(message.find(c.def.component), std::string::npos);
    EXPECT_FALSE(t.Active());
  }
}

TEST(TableOpen, BoundColumnOfTheWrongKind) {
  testing::LayerDb d;
  TableDef def = Def("TblOrder", "Order", "", {"Order"});
  def.kinds = {{"Shipped", ColumnKind::Float}, {"Lipat", ColumnKind::Logical}};
  Table t(d.conn, def);
  const std::string message = Message([&] { t.Open(); });
  EXPECT_NE(message.find("Lipat"), std::string::npos) << message;

  // An integer column is no logical (the schema check's rule too).
  def.kinds = {{"Code", ColumnKind::Logical}};
  Table integerAsLogical(d.conn, def);
  const std::string refused = Message([&] { integerAsLogical.Open(); });
  EXPECT_NE(refused.find("'Code' of table 'Order' is integer, expected logical"), std::string::npos) << refused;

  def.kinds = {{"shipped", ColumnKind::Integer}, {"lipat", ColumnKind::Text}, {"CommPaid", ColumnKind::Logical}};
  Table ok(d.conn, def);
  EXPECT_NO_THROW(ok.Open());
}

TEST(TableOpen, NamesMatchWithoutRegardToCase) {
  testing::LayerDb d;
  d.fx.Insert("BlHead", {{"BOL", 7}, {"SHIPPED", "YES  "}});
  Table t(d.conn, Def("blhead", "blhead", "bol", {}, {}, {"bol", "shipped"}));
  t.Open();
  EXPECT_EQ(t.FieldByName("Shipped").AsString(), "YES");
}

// The walk visits every row once, in index order then row id, nulls first, also
// while the rows it passed are being updated.
TEST(TableWalk, KeysetOrderWithNullsAndDuplicates) {
  testing::LayerDb d;
  const std::vector<std::pair<Value, Value>> rows = {
      {Value(2), Value(5)}, {Value(1), Value()},  {Value(), Value(3)}, {Value(2), Value(5)},
      {Value(1), Value(4)}, {Value(), Value()},   {Value(2), Value()}, {Value(1), Value(4)},
  };
  for (const auto& [o, c] : rows) d.fx.Insert("Order", {{"Order", o}, {"Code", c}});
  Table t(d.conn, Def("TblOrder", "Order", "", {"Order", "Code"}));
  t.Open();
  int n = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    t.Edit();
    t.FieldByName("Shipped").SetAsInteger(++n);
  }
  d.conn.CommitWork();
  const auto stored = d.fx.Rows("SELECT \"Shipped\" FROM \"Order\" ORDER BY \"Order\", \"Code\", rowid");
  ASSERT_EQ(stored.size(), rows.size());
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i][0], Value(static_cast<double>(i + 1))) << i;
}

TEST(TableWalk, NaturalOrderIsRowOrder) {
  testing::LayerDb d;
  for (const char* s : {"B", "A", "C"}) d.fx.Insert("System", {{"Serial", s}});
  Table t(d.conn, Def("TblSys", "System", "", {}));
  t.Open();
  std::string seen;
  for (; !t.Eof(); t.Next()) seen += t.FieldByName("Serial").AsString();
  EXPECT_EQ(seen, "BAC");
  EXPECT_THROW(t.FindKey("A"), DatabaseError);
}

TEST(TableWalk, DisconnectPostsAndCloses) {
  testing::LayerDb d;
  d.fx.Insert("Order", {{"Order", 1}});
  Table t(d.conn, Def("TblOrder", "Order", "", {"Order"}));
  t.Open();
  t.Edit();
  t.FieldByName("Lipat").SetAsString("CLOSE");
  Query q(d.conn, "DbQuery");
  q.SetText("SELECT \"Order\" FROM \"Order\"");
  q.Open();
  d.conn.Disconnect();
  EXPECT_FALSE(t.Active());
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(d.fx.Scalar("SELECT \"Lipat\" FROM \"Order\"").Text(), "CLOSE");
}

}  // namespace
}  // namespace quorvane::db

namespace quorvane::db {
namespace {

TEST(TableOpen, MasterMustBindTheLinkFields) {
  testing::LayerDb d;
  Table order(d.conn, testing::Def("TblOrder", "Order", "", {"Order"}, {}, {"Order", "Code"}));
  Table lines(d.conn, testing::Def("bltran", "Btran", "", {"ORDER"}, {"OrderNo"}));
  lines.SetMasterSource(&order);
  order.Open();
  std::string message;
  try {
    lines.Open();
  } catch (const DatabaseError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("OrderNo"), std::string::npos) << message;
  EXPECT_FALSE(lines.Active());
}

}  // namespace
}  // namespace quorvane::db
