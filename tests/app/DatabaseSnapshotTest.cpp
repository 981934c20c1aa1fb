// The private copy a dry run works on, taken of a server's database: every row keeps
// its number and its values, the copy is one snapshot whatever other programs commit
// during it, the run's work table comes along, and a database the run would refuse is
// refused before anything is copied.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/DatabaseSnapshot.h"
#include "app/PrivateFolder.h"
#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SchemaText.h"
#include "db/SqlQuote.h"
#include "tests/support/Fixture.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Every row of every table of the conventions that DB has, by table and row number
// (the row identity: the key on a server, the row number in the file).
using RowsByNumber = std::map<std::string, std::map<std::int64_t, std::vector<db::Value>>>;

RowsByNumber ReadByNumber(db::Database& database) {
  db::Catalog catalog(database);
  RowsByNumber out;
  for (const db::TableInfo& t : db::TablesMadeBy(db::SchemaSql())) {
    const db::TableInfo* have = catalog.FindTable(t.name);
    if (!have) continue;
    std::string sql = "SELECT " + database.GetDialect().rowIdentity;
    for (const db::ColumnInfo& c : t.columns) sql += ", " + db::QuoteName(c.name);
    auto st = database.Prepare(sql + " FROM " + db::QuoteName(have->name));
    auto& rows = out[t.name];
    while (st->Step()) {
      std::vector<db::Value> row;
      for (int c = 1; c < st->ColumnCount(); ++c) row.push_back(st->Column(c));
      rows[st->ColumnInteger(0)] = row;
    }
  }
  return out;
}

std::vector<std::int64_t> Numbers(const std::map<std::int64_t, std::vector<db::Value>>& rows) {
  std::vector<std::int64_t> out;
  for (const auto& [number, row] : rows) out.push_back(number);
  return out;
}

std::unique_ptr<db::Database> OpenCopy(const db::DatabaseUri& copy) {
  return db::OpenDatabase(copy, db::OpenMode::ReadOnly);
}

class ServerSnapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    QUORVANE_REQUIRE_PG();
    server_ = std::make_unique<Fixture>(Backend::Postgres);
    server_->Insert("System", {{"Serial", "S"}});
    for (int code = 1; code <= 6; ++code)
      server_->Insert("Customer", {{"Code", code}, {"Balance", 10.5 * code}, {"Credithold", code % 2 == 0}});
    for (const char* raw : {"0.5 CPP CLR 20", "2.0 LDPE BLU 57", "1.0 PET CLR 48"})
      server_->Insert("Raw", {{"Desc", raw}, {"Stock", 100.0}});
  }

  db::DatabaseUri Copy(const tools::CopyProgress& progress = {}) {
    return CopyDatabase(server_->Uri(), folder_.Path() / "copy.db", progress);
  }

  std::unique_ptr<Fixture> server_;
  PrivateFolder folder_;
};

TEST_F(ServerSnapshot, EveryRowKeepsItsNumberAndItsValues) {
  // Numbers with gaps and one far beyond the rest, so that a copy numbering the rows
  // anew in their order would give other numbers.
  const std::string identity = server_->Db().GetDialect().rowIdentity;
  server_->Db().Exec("DELETE FROM \"Customer\" WHERE \"Code\" IN (2, 4)");
  server_->Db().Exec("DELETE FROM \"Raw\" WHERE \"Desc\" = '0.5 CPP CLR 20'");
  server_->Db().Exec("INSERT INTO \"Customer\" (" + identity +
                     ", \"Code\", \"Name\", \"Lpdate\", \"Lpamount\", \"Discount\", \"Credithold\", \"Fax\") "
                     "VALUES (7000, 77, 'Padded   ', '2024-02-29', 12.3456, 0.1, true, NULL)");
  server_->Db().Exec("INSERT INTO \"Customer\" (" + identity + ", \"Code\", \"Lpamount\") VALUES (6999, 78, 12.0000)");

  const db::DatabaseUri copy = Copy();
  const RowsByNumber onServer = ReadByNumber(server_->Db());
  const RowsByNumber inCopy = ReadByNumber(*OpenCopy(copy));
  EXPECT_EQ(Numbers(inCopy.at("Customer")), (std::vector<std::int64_t>{1, 3, 5, 6, 6999, 7000}));
  EXPECT_EQ(Numbers(inCopy.at("Raw")), (std::vector<std::int64_t>{2, 3}));
  ASSERT_EQ(inCopy.size(), onServer.size());
  for (const auto& [table, rows] : onServer) {
    SCOPED_TRACE(table);
    EXPECT_EQ(inCopy.at(table), rows);
  }
  // The file holds the values as the run reads them from the server: a logical as 1,
  // a whole money value as an integer, a date as ISO text, trailing blanks kept.
  auto file = OpenCopy(copy);
  EXPECT_EQ(ScalarOf(*file, "SELECT \"Credithold\" FROM \"Customer\" WHERE \"Code\" = 77"), db::Value(1));
  EXPECT_EQ(ScalarOf(*file, "SELECT \"Lpamount\" FROM \"Customer\" WHERE \"Code\" = 78"), db::Value(12));
  EXPECT_EQ(ScalarOf(*file, "SELECT \"Lpdate\" FROM \"Customer\" WHERE \"Code\" = 77"), db::Value("2024-02-29"));
  EXPECT_EQ(ScalarOf(*file, "SELECT \"Name\" FROM \"Customer\" WHERE \"Code\" = 77"), db::Value("Padded   "));
  // The run's work table is not there on the server, and so not in the copy.
  EXPECT_EQ(db::Catalog(*file).FindTable("SetTemp"), nullptr);
}

TEST_F(ServerSnapshot, WhatOthersCommitDuringTheCopyIsNotInIt) {
  const RowsByNumber before = ReadByNumber(server_->Db());
  const std::unique_ptr<db::Database> other = db::OpenDatabase(server_->Uri(), db::OpenMode::ReadWrite);
  bool changed = false;
  // After the first table (System) is copied, another program changes tables copied
  // later, in three transactions of its own.
  const db::DatabaseUri copy = Copy([&](const std::string&, std::int64_t, std::int64_t) {
    if (changed) return;
    changed = true;
    other->Exec("UPDATE \"Customer\" SET \"Balance\" = -1");
    other->Exec("INSERT INTO \"Customer\" (\"Code\") VALUES (99)");
    other->Exec("DELETE FROM \"Raw\"");
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(ScalarOf(server_->Db(), "SELECT count(*) FROM \"Raw\""), db::Value(0)) << "the other program's delete";
  EXPECT_EQ(ReadByNumber(*OpenCopy(copy)), before);
}

TEST_F(ServerSnapshot, TheRunsWorkTableComesAlongWithItsRowsAndKinds) {
  server_->Db().Exec(
      "CREATE TABLE \"SetTemp\" (\"Plant\" varchar(5), \"OrderNo\" bigint, \"PrintStep\" boolean, \"DueDate\" date)");
  server_->Db().Exec("INSERT INTO \"SetTemp\" VALUES ('NJ', 100001, true, '2024-05-01'), ('GA', 100002, NULL, NULL)");
  auto file = OpenCopy(Copy());
  const db::TableInfo* setTemp = db::Catalog(*file).FindTable("SetTemp");
  ASSERT_NE(setTemp, nullptr);
  std::vector<db::ColumnKind> kinds;
  for (const db::ColumnInfo& c : setTemp->columns) kinds.push_back(c.type.kind);
  EXPECT_EQ(kinds, (std::vector<db::ColumnKind>{db::ColumnKind::Text, db::ColumnKind::Integer,
                                                 db::ColumnKind::Logical, db::ColumnKind::Date}));
  auto st = file->Prepare("SELECT \"Plant\", \"OrderNo\", \"PrintStep\", \"DueDate\" FROM \"SetTemp\" ORDER BY 2");
  std::vector<std::vector<db::Value>> rows;
  while (st->Step()) rows.push_back({st->Column(0), st->Column(1), st->Column(2), st->Column(3)});
  EXPECT_EQ(rows, (std::vector<std::vector<db::Value>>{{db::Value("NJ"), db::Value(100001), db::Value(1),
                                                         db::Value("2024-05-01")},
                                                        {db::Value("GA"), db::Value(100002), db::Value(), db::Value()}}));
}

TEST_F(ServerSnapshot, ADatabaseTheRunWouldRefuseIsRefusedBeforeAnythingIsCopied) {
  server_->Db().Exec("ALTER TABLE \"Customer\" DROP COLUMN \"Balance\"");
  try {
    Copy();
    FAIL() << "the copy of a database without Customer.Balance was made";
  } catch (const db::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Balance"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(folder_.Path() / "copy.db"));
}

}  // namespace
}  // namespace quorvane::testing
