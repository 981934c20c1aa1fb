// Where a rule uses one of several rows, or stores rows in an order, the engine states
// the order: the smallest values first, nulls last (see the README's decisions). Each
// case sets up its rows twice, in the order given and reversed (so that they get their
// row identities the other way round), runs the statement and must get the same answer
// both times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/StoredScripts.h"
#include "passes/customers/CustomerStatements.h"
#include "tests/sql/EngineTestSupport.h"

namespace quorvane::testing {
namespace {

struct TieCase {
  const char* name;
  std::vector<std::string> rows;  // plain SQLite, one row each; run forwards and reversed
  std::string script;             // the dialect
  const char* check;              // plain SQLite
  const char* expected;
};

std::string Stored(const char* component) { return std::string(*db::StoredScript(component)); }

const std::vector<TieCase>& Cases() {
  static const std::vector<TieCase> kCases = {
      // The customer pass's texts.
      {"last payment: the latest date, then the smallest total",
       {R"(INSERT INTO "Customer" ("Code") VALUES (1))",
        R"(INSERT INTO "Cash" ("Code", "Date", "Total") VALUES (1, '2024-03-01', 36433.51))",
        R"(INSERT INTO "Cash" ("Code", "Date", "Total") VALUES (1, '2024-03-01', 1.72))",
        R"(INSERT INTO "Cash" ("Code", "Date", "Total") VALUES (1, '2024-02-01', 0.5))"},
       LastPaymentStatement(), R"(SELECT "Lpdate", "Lpamount" FROM "Customer")", "2024-03-01|1.72"},
      {"last payment: a known total before a null one",
       {R"(INSERT INTO "Customer" ("Code", "Lpamount") VALUES (1, 9))",
        R"(INSERT INTO "Cash" ("Code", "Date", "Total") VALUES (1, '2024-03-01', NULL))",
        R"(INSERT INTO "Cash" ("Code", "Date", "Total") VALUES (1, '2024-03-01', 250))"},
       LastPaymentStatement(), R"(SELECT "Lpamount" FROM "Customer")", "250"},
      {"last sale: the latest date, then the smallest total",
       {R"(INSERT INTO "Customer" ("Code") VALUES (1))",
        R"(INSERT INTO "InHead" ("Invoice", "Code", "Date", "Total") VALUES (11, 1, '2024-03-01', 500))",
        R"(INSERT INTO "InHead" ("Invoice", "Code", "Date", "Total") VALUES (12, 1, '2024-03-01', 75.25))"},
       LastSaleStatement(), R"(SELECT "Lsdate", "Lsamount" FROM "Customer")", "2024-03-01|75.25"},
      // Purchase-order closing: a receipt without an item number is counted against
      // the first line (smallest item number) of its material, so the received
      // quantities of the lines do not change with the order of the lines.
      {"receipt item number and received quantities",
       {R"(INSERT INTO "PoTran" ("PO", "Item", "ITEMNO", "Um", "Quantity") VALUES (7, 3, 'PE', 'LB', 100))",
        R"(INSERT INTO "PoTran" ("PO", "Item", "ITEMNO", "Um", "Quantity") VALUES (7, 1, 'PE', 'LB', 100))",
        R"(INSERT INTO "OrdRaw" ("PO", "Item", "DESC", "RawDesc", "Lbs") VALUES (7, 0, 'PE', 'PE', 29))",
        R"(INSERT INTO "OrdRaw" ("PO", "Item", "DESC", "RawDesc", "Lbs") VALUES (7, 3, 'PE', 'PE', 19))"},
       Stored("QryClosePoOver90"),
       R"(SELECT group_concat("Item" || ':' || "Package", ' ') FROM (SELECT * FROM "PoTran" ORDER BY "Item"))",
       "1:29.0 3:19.0"},
      // The engine's rules themselves.
      {"update from: the smallest new values, column by column, nulls last",
       {R"(INSERT INTO "Raw" ("Desc") VALUES ('PE'))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 5))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', NULL))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 2))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 7))"},
       "UPDATE r SET Cost = f.Cost, TypeFilm = f.TypeFilm FROM Raw r INNER JOIN FilmCost f ON f.TypeFilm = r.\"Desc\"",
       R"(SELECT "Cost", "TypeFilm" FROM "Raw")", "2|PE"},
      {"update from a table that is not the target: the smallest new value",
       {R"(INSERT INTO "Raw" ("Desc") VALUES ('PE'))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 5))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 3))"},
       "UPDATE Raw SET Cost = FilmCost.Cost FROM FilmCost WHERE FilmCost.TypeFilm = Raw.\"Desc\"",
       R"(SELECT "Cost" FROM "Raw")", "3"},
      {"a scalar subquery of several rows: the smallest value, nulls last",
       {R"(INSERT INTO "Raw" ("Desc") VALUES ('PE'))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', NULL))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 8))",
        R"(INSERT INTO "FilmCost" ("TypeFilm", "Cost") VALUES ('PE', 4))"},
       "UPDATE Raw SET Cost = (SELECT f.Cost FROM FilmCost f WHERE f.TypeFilm = Raw.\"Desc\")",
       R"(SELECT "Cost" FROM "Raw")", "4"},
      // Rows stored by INSERT ... SELECT take their row identities in the order of
      // their values: RawPlant by plant, then raw material.
      {"rawplant is filled by plant, then raw material",
       {R"(INSERT INTO "System" ("RawStart") VALUES ('2020-01-01'))",
        R"(INSERT INTO "Raw" ("Desc", "Inactive") VALUES ('PE', 0))",
        R"(INSERT INTO "Raw" ("Desc", "Inactive") VALUES ('CPP', 0))",
        R"(INSERT INTO "Plant" ("Plant", "ID") VALUES ('P2', 2))",
        R"(INSERT INTO "Plant" ("Plant", "ID") VALUES ('P1', 1))"},
       Stored("QryGetValuePlant"),
       R"(SELECT group_concat("Plant" || '/' || "RawDesc", ' ') FROM (SELECT * FROM "RawPlant" ORDER BY rowid))",
       "P1/CPP P1/PE P2/CPP P2/PE"},
  };
  return kCases;
}

class TieBreak : public ::testing::TestWithParam<TieCase> {};

TEST_P(TieBreak, SameAnswerInEitherRowOrder) {
  const TieCase& c = GetParam();
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "rows reversed" : "rows as given");
    EngineDb db;
    std::vector<std::string> rows = c.rows;
    if (reversed) std::reverse(rows.begin(), rows.end());
    for (const std::string& row : rows) db.Fx().Exec(row);
    db.Run(c.script);
    EXPECT_EQ(db.Query(c.check), c.expected);
  }
}

std::string CaseName(const ::testing::TestParamInfo<TieCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(StatedOrders, TieBreak, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace quorvane::testing
