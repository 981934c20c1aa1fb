// The dataset layer on text stored padded to its column's width: master links, FindKey,
// filters and walks treat 'A1    ' as 'A1', and a padded value written back unchanged
// is not rewritten. Every case runs on the columns as a site may have declared them
// and with COLLATE RTRIM, as quorvane-db declares them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Table.h"
#include "tests/db/LayerFixture.h"

namespace quorvane::db {
namespace {

using testing::Def;

constexpr const char* kSchema = R"sql(
CREATE TABLE "Order" ("Order" INTEGER, "Itemno" CHAR(20));
CREATE INDEX "Order_by_Order" ON "Order" ("Order");
CREATE TABLE "OrdFinish" ("Order" INTEGER, "ItemNo" CHAR(20), "Total" DOUBLE, "Desc" CHAR(10));
CREATE INDEX "OrdFinish_OrdItemNo" ON "OrdFinish" ("ItemNo");
CREATE TABLE "Raw" ("Desc" CHAR(40), "Lbs" DOUBLE, "Note" CHAR(10));
CREATE INDEX "Raw_by_Desc" ON "Raw" ("Desc");
)sql";

std::string SchemaFor(bool collated) {
  std::string schema = kSchema;
  if (!collated) return schema;
  for (std::size_t at = schema.find("CHAR("); at != std::string::npos; at = schema.find("CHAR(", at + 1))
    schema.insert(schema.find(')', at) + 1, " COLLATE RTRIM");
  return schema;
}

class PaddedText : public ::testing::TestWithParam<bool> {
 protected:
  testing::LayerDb d{SchemaFor(GetParam())};
};

// More records of one key than a detail reads in one statement, padded and not,
// interleaved: each is shown once, and only under its master.
TEST_P(PaddedText, MasterLinkOnAPaddedTextKey) {
  d.fx.Exec("BEGIN");
  d.fx.Insert("Order", {{"Order", 1}, {"Itemno", "A1"}});
  d.fx.Insert("Order", {{"Order", 2}, {"Itemno", "B2      "}});
  d.fx.Insert("Order", {{"Order", 3}, {"Itemno", " A1"}});
  for (int i = 0; i < 150; ++i) d.fx.Insert("OrdFinish", {{"ItemNo", i % 2 ? "A1" : "A1     "}, {"Total", i}});
  d.fx.Insert("OrdFinish", {{"ItemNo", "B2"}, {"Total", 1000}});
  d.fx.Insert("OrdFinish", {{"ItemNo", "A1" "\t"}, {"Total", 2000}});
  d.fx.Exec("COMMIT");
  Table order(d.conn, Def("TblOrder", "Order", "", {"Order"}));
  Table finish(d.conn, Def("TblOrdFinish", "OrdFinish", "OrdItemNo", {}, {"Itemno"}));
  finish.SetMasterSource(&order);
  order.Open();
  finish.Open();
  std::vector<std::multiset<double>> totals;
  for (order.First(); !order.Eof(); order.Next()) {
    totals.emplace_back();
    for (finish.First(); !finish.Eof(); finish.Next()) totals.back().insert(finish.FieldByName("Total").AsFloat());
  }
  std::multiset<double> a1;
  for (int i = 0; i < 150; ++i) a1.insert(i);
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0], a1);
  EXPECT_EQ(totals[1], std::multiset<double>{1000});
  EXPECT_EQ(totals[2], std::multiset<double>{});  // leading blanks count
}

TEST_P(PaddedText, FindKeyAndFilterIgnoreTrailingBlanks) {
  d.fx.Insert("Raw", {{"Desc", "FILM A     "}, {"Lbs", 5}});
  d.fx.Insert("Raw", {{"Desc", "FILM B"}, {"Lbs", 6}});
  d.fx.Insert("OrdFinish", {{"ItemNo", "X"}, {"Desc", "KEEP      "}, {"Total", 1}});
  d.fx.Insert("OrdFinish", {{"ItemNo", "X"}, {"Desc", "DROP"}, {"Total", 2}});
  Table raw(d.conn, Def("TblRaw", "Raw", "", {"Desc"}));
  raw.Open();
  EXPECT_TRUE(raw.FindKey("FILM A"));
  EXPECT_EQ(raw.FieldByName("Lbs").AsFloat(), 5);
  EXPECT_TRUE(raw.FindKey("FILM B   "));
  EXPECT_EQ(raw.FieldByName("Lbs").AsFloat(), 6);
  EXPECT_FALSE(raw.FindKey(" FILM B"));

  Table finish(d.conn, Def("TblOrdFinish", "OrdFinish", "OrdItemNo", {}));
  finish.SetFilter("Desc = 'KEEP' and Desc <> 'DROP  '");
  finish.SetFiltered(true);
  finish.Open();
  EXPECT_EQ(finish.RecordCount(), 1);
  EXPECT_EQ(finish.FieldByName("Total").AsFloat(), 1);
}

// A walk ordered by a text key, longer than one read ahead, with texts equal but for
// trailing blanks and a tab (which sorts between 'A' and 'A ' byte-wise): every record
// is visited exactly once.
TEST_P(PaddedText, WalkByATextKeyVisitsEveryRecordOnce) {
  d.fx.Exec("BEGIN");
  const char* descs[] = {"A", "A   ", "A\t", "B  ", "B", "AB"};
  for (int i = 0; i < 200; ++i) d.fx.Insert("Raw", {{"Desc", descs[i % 6]}, {"Lbs", i}});
  d.fx.Exec("COMMIT");
  Table raw(d.conn, Def("TblRaw", "Raw", "", {"Desc"}));
  raw.Open();
  std::multiset<double> seen;
  for (raw.First(); !raw.Eof(); raw.Next()) seen.insert(raw.FieldByName("Lbs").AsFloat());
  std::multiset<double> all;
  for (int i = 0; i < 200; ++i) all.insert(i);
  EXPECT_EQ(seen, all);
}

// A column written back with the value it shows keeps its blanks; a new value is
// stored without them.
TEST_P(PaddedText, PaddedValueWrittenBackUnchangedIsNotRewritten) {
  d.fx.Insert("Raw", {{"Desc", "A"}, {"Note", "SAME      "}});
  d.fx.Insert("Raw", {{"Desc", "B"}, {"Note", "OLD       "}});
  Table raw(d.conn, Def("TblRaw", "Raw", "", {"Desc"}));
  raw.Open();
  for (raw.First(); !raw.Eof(); raw.Next()) {
    raw.Edit();
    Field& note = raw.FieldByName("Note");
    note.SetAsString(note.AsString() == "SAME" ? "SAME" : "NEW  ");
    raw.Post();
  }
  d.conn.Disconnect();
  EXPECT_EQ(d.fx.Scalar(R"(SELECT group_concat('[' || "Note" || ']', ',') FROM "Raw" ORDER BY rowid)").Text(),
            "[SAME      ],[NEW]");
}

INSTANTIATE_TEST_SUITE_P(Columns, PaddedText, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Collated" : "AsDeclared");
                         });

}  // namespace
}  // namespace quorvane::db
