/*
 * Exercises Query, a named SQL text bound to a Connection. The text is kept as lines that can be
 * replaced one at a time, and changing it closes and unprepares the query. Open runs every
 * statement of a script but shows only the last SELECT's first row. A script with no result can
 * only be run through ExecSQL. Fields declared before Open must appear in that result with a
 * compatible kind; otherwise Open throws a DatabaseError that names the field, and the query stays
 * inactive.
 */
#include <gtest/gtest.h>

#include "db/DatabaseError.h"
#include "db/Query.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

TEST(QueryLines, Operations) {
  Connection c;
  Query q(c, "QryUpdOpenOrd");
  // CR LF and LF both end a line, and the final newline adds no empty line, so the text gives
  // exactly three lines.
  q.SetText("Declare SelCode Integer;\r\nSet SelCode = 0;\nSELECT 1 AS OpenOrd FROM System\n");
  EXPECT_EQ(q.Lines(), (std::vector<std::string>{"Declare SelCode Integer;", "Set SelCode = 0;",
                                                  "SELECT 1 AS OpenOrd FROM System"}));
  q.SetLine(1, "Set SelCode = 17;");
  EXPECT_EQ(q.Lines()[1], "Set SelCode = 17;");
  // Text joins the lines with a plain LF, so neither the CR nor the trailing newline of the set
  // text comes back.
  EXPECT_EQ(q.Text(), "Declare SelCode Integer;\nSet SelCode = 17;\nSELECT 1 AS OpenOrd FROM System");
  EXPECT_THROW(q.SetLine(3, "x"), DatabaseError);
  q.Clear();
  EXPECT_TRUE(q.Lines().empty());
  q.Add("SELECT 1");
  q.Add("AS X");
  EXPECT_EQ(q.Text(), "SELECT 1\nAS X");
}

struct Queries : ::testing::Test {
  // This is the only order row, so over it SUM(Shipped) is 2.5 and COUNT(*) is 1, and the tests
  // below read these back.
  void SetUp() override { d.fx.Insert("Order", {{"Order", 1}, {"Shipped", 2.5}, {"Price", 1.25}}); }
  testing::LayerDb d;
};

TEST_F(Queries, OpenKeepsTheLastSelectOnItsFirstRow) {
  Query q(d.conn, "DbQuery");
  q.SetText("UPDATE \"Order\" SET \"Billed\" = 3;\nSELECT \"Order\" AS A FROM \"Order\";\n"
            "SELECT SUM(\"Shipped\") AS RFeet, COUNT(*) AS Rolls FROM \"Order\"");
  q.Open();
  ASSERT_TRUE(q.Active());
  EXPECT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("RFeet").AsInteger(), 2);  // 2.5 halves to even
  // Field names match in any letter case; the column is Rolls.
  EXPECT_EQ(q.FieldByName("rolls").AsInteger(), 1);
  // A belongs to the second statement's SELECT, which is not the kept result.
  EXPECT_THROW(q.FieldByName("A"), DatabaseError);
  q.Next();
  EXPECT_TRUE(q.Eof());
  // The script's UPDATE took effect, but the fixture sees it only once the connection commits.
  d.conn.CommitWork();
  EXPECT_EQ(d.fx.Scalar("SELECT \"Billed\" FROM \"Order\"").Real(), 3.0);
  // Changing the text closes the query and unprepares it.
  q.Prepare();
  EXPECT_TRUE(q.Prepared());
  q.SetLine(0, "UPDATE \"Order\" SET \"Billed\" = 4;");
  EXPECT_FALSE(q.Active());
  EXPECT_FALSE(q.Prepared());
}

TEST_F(Queries, NullSumsReadAsZero) {
  Query q(d.conn, "DbQuery");
  q.SetText("SELECT SUM(\"Shipped\") AS RFeet FROM \"Order\" WHERE \"Order\" = 99");
  q.Open();
  EXPECT_TRUE(q.FieldByName("RFeet").IsNull());
  EXPECT_EQ(q.FieldByName("RFeet").AsInteger(), 0);
}

TEST_F(Queries, DeclaredFieldsBindByKind) {
  const struct {
    const char* select;
    ColumnKind declared;
    bool strictMoney;
    bool binds;
  } cases[] = {
      {"SELECT \"Shipped\" AS OpenOrd FROM \"Order\"", ColumnKind::Float, false, true},
      {"SELECT \"Price\" AS OpenOrd FROM \"Order\"", ColumnKind::Float, false, true},
      {"SELECT \"Price\" AS OpenOrd FROM \"Order\"", ColumnKind::Money, true, true},
      {"SELECT \"Shipped\" AS OpenOrd FROM \"Order\"", ColumnKind::Money, true, false},
      {"SELECT \"Lipat\" AS OpenOrd FROM \"Order\"", ColumnKind::Float, false, false},
      {"SELECT \"Shipped\" AS Other FROM \"Order\"", ColumnKind::Float, false, false},
  };
  // A Float field binds to both numeric columns, while a strict Money field binds only to Price. A
  // field backed by Lipat is refused, and so is one missing from the result because it was aliased
  // Other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    Query q(d.conn, "QryUpdOpenOrd");
    q.DeclareField("OpenOrd", c.declared, c.strictMoney);
    q.SetText(c.select);
    if (c.binds) {
      EXPECT_NO_THROW(q.Open());
      EXPECT_GT(q.FieldByName("OpenOrd").AsCurrency().Units(), 0);
    } else {
      try {
        q.Open();
        ADD_FAILURE() << "opened";
      } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("OpenOrd"), std::string::npos) << e.what();
      }
      EXPECT_FALSE(q.Active());
    }
  }
}

TEST_F(Queries, ScriptWithoutResultCannotOpen) {
  Query q(d.conn, "QueryDB");
  q.SetText("UPDATE \"Order\" SET \"Billed\" = 1");
  // An UPDATE alone gives no result set, so Open refuses it while ExecSQL runs it.
  EXPECT_THROW(q.Open(), DatabaseError);
  EXPECT_NO_THROW(q.ExecSQL());

  // A SELECT that failed inside TRY leaves no result; the error says why.
  q.SetText("TRY SELECT \"Shipped\" / 0 AS OpenOrd FROM \"Order\"; CATCH ALL END TRY;");
  try {
    q.Open();
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("TRY"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace quorvane::db
