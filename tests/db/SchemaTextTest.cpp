// The compiled-in schema taken apart into its CREATE statements: every table and
// index once, in schema order, each statement whole even where a comment, a quoted
// name or a text holds a semicolon.
#include <gtest/gtest.h>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"
#include "db/sqlite/SqliteCatalogSource.h"

namespace quorvane::db {
namespace {

// SplitSchema must cut only at semicolons outside comments, quoted identifiers and string
// literals. It drops a comment that precedes a statement but keeps one inside it, and it sorts
// CREATE TABLE and CREATE INDEX statements into separate lists.
TEST(SchemaText, SplitsStatementsAtTheirOwnSemicolonsOnly) {
  struct Case {
    const char* sql;
    std::vector<std::string> tables;
    std::vector<std::string> indexes;
  };
  // Spaces before a semicolon are trimmed, a doubled quote stays inside its literal, and input
  // holding only a comment yields no statements.
  const Case cases[] = {
      {"-- a comment; with a semicolon\nCREATE TABLE \"A\" (\"x\" INTEGER);\n", {"CREATE TABLE \"A\" (\"x\" INTEGER)"}, {}},
      {"CREATE TABLE \"A;B\" (\"x\" CHAR(2) DEFAULT ';')  ;", {"CREATE TABLE \"A;B\" (\"x\" CHAR(2) DEFAULT ';')"}, {}},
      {"CREATE TABLE \"A\" (\n  \"x\" INTEGER -- the key; never null\n);",
       {"CREATE TABLE \"A\" (\n  \"x\" INTEGER -- the key; never null\n)"}, {}},
      {"/* header; */ CREATE INDEX \"A_x\" ON \"A\" (\"x\");\nCREATE UNIQUE INDEX \"A_y\" ON \"A\" (\"y\")",
       {}, {"CREATE INDEX \"A_x\" ON \"A\" (\"x\")", "CREATE UNIQUE INDEX \"A_y\" ON \"A\" (\"y\")"}},
      {"create table \"It's\" ('a''b;' TEXT);", {"create table \"It's\" ('a''b;' TEXT)"}, {}},
      {"  \n-- only a comment\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const SchemaParts parts = SplitSchema(c.sql);
    EXPECT_EQ(parts.tables, c.tables);
    EXPECT_EQ(parts.indexes, c.indexes);
  }
  // A statement that makes neither a table nor an index, here a DROP, makes the split fail.
  EXPECT_THROW(SplitSchema("CREATE TABLE \"A\" (\"x\" INTEGER); DROP TABLE \"A\";"), DatabaseError);
}

// Made table by table and index by index, the schema gives the database that running
// its whole text gives.
TEST(SchemaText, StatementsMakeTheSameDatabaseAsTheWholeText) {
  // There are two fresh scratch databases: one gets SchemaSql in a single Exec, and the other gets
  // each split statement on its own.
  const std::unique_ptr<Database> whole = OpenScratchDatabase();
  whole->Exec(SchemaSql());
  const std::unique_ptr<Database> parts = OpenScratchDatabase();
  const SchemaParts schema = SchemaStatements();
  // Tables run first so that every index finds its table already made.
  for (const std::string& sql : schema.tables) parts->Exec(sql);
  for (const std::string& sql : schema.indexes) parts->Exec(sql);

  // The catalogs of both databases are compared column by column and index by index, including
  // each partial index's condition.
  Catalog want(*whole);
  Catalog have(*parts);
  ASSERT_EQ(have.TableNames(), want.TableNames());
  // There must be one split statement per table, and below one per index, so no statement was
  // merged or lost.
  EXPECT_EQ(schema.tables.size(), want.TableNames().size());
  std::size_t indexes = 0;
  for (const std::string& name : want.TableNames()) {
    SCOPED_TRACE(name);
    const TableInfo* w = want.FindTable(name);
    const TableInfo* h = have.FindTable(name);
    ASSERT_TRUE(w && h);
    ASSERT_EQ(h->columns.size(), w->columns.size());
    for (std::size_t i = 0; i < w->columns.size(); ++i) {
      EXPECT_EQ(h->columns[i].name, w->columns[i].name);
      EXPECT_EQ(h->columns[i].declaredType, w->columns[i].declaredType);
      EXPECT_EQ(h->columns[i].bytewiseText, w->columns[i].bytewiseText);
    }
    ASSERT_EQ(h->indexes.size(), w->indexes.size());
    for (std::size_t i = 0; i < w->indexes.size(); ++i) {
      EXPECT_EQ(h->indexes[i].name, w->indexes[i].name);
      EXPECT_EQ(h->indexes[i].columns, w->indexes[i].columns);
      EXPECT_EQ(h->indexes[i].condition, w->indexes[i].condition);
    }
    indexes += w->indexes.size();
  }
  EXPECT_EQ(schema.indexes.size(), indexes);
  // The rolls on hold are indexed apart: the catalogue says which rows that index holds.
  const IndexInfo* onHold = want.FindTable("OrderRolls")->FindIndex("OrderRolls_on_hold_by_RawDesc_Type_Plant");
  ASSERT_NE(onHold, nullptr);
  EXPECT_EQ(onHold->condition, "\"Hold\" = 1");
  // The index on the same columns without a condition reports an empty one.
  EXPECT_EQ(want.FindTable("OrderRolls")->FindIndex("OrderRolls_by_RawDesc_Type_Plant")->condition, "");
}

TEST(SchemaText, APartialIndexsConditionIsWhatFollowsItsColumnList) {
  // Parentheses and quotes inside names or literals do not end the column list, and a quoted index
  // name holding ON ( is not taken for the table clause. The condition is trimmed of spaces and of
  // a trailing semicolon, and WHEREVER is not the WHERE keyword, so it gives no condition.
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE INDEX \"A\" ON \"T\" (\"x\")", ""},
      {"CREATE INDEX \"A\" ON \"T\" (\"x\") WHERE \"x\" = 1", "\"x\" = 1"},
      {"create unique index a on t (x, \"y)\")\n  where  x > 0 and \"y)\" <> ')';", "x > 0 and \"y)\" <> ')'"},
      {"CREATE INDEX \"in ON (\" ON \"T\" (lower(\"x\"), \"y\") WHERE \"y\"", "\"y\""},
      {"CREATE INDEX \"A\" ON \"T\" (\"x\") WHEREVER", ""},
  };
  for (const auto& [sql, condition] : cases) EXPECT_EQ(IndexConditionOf(sql), condition) << sql;
}

}  // namespace
}  // namespace quorvane::db
