// Round trips of a PostgreSQL session: what each request costs in waits for the
// server (the figure the benchmark models a network with), and that the cheaper forms
// keep the session sound: a statement is prepared and described in one round trip,
// and statements no longer used are deallocated in batches, never inside a failed
// transaction, so that neither the server's memory nor the count grows per statement.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/Catalog.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/sql/ScriptEngine.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {

std::int64_t PreparedOnServer(db::Database& db) {
  auto st = db.Prepare("SELECT count(*) FROM pg_prepared_statements");
  return st->Step() ? st->ColumnInteger(0) : -1;
}

std::unique_ptr<db::Database> Session(const PgTestDatabase& pg) {
  std::string error;
  return db::OpenDatabase(*db::ParseDatabaseUri(pg.Uri(), "/", &error), db::OpenMode::ReadWrite);
}

TEST(PostgresRoundTrips, EachRequestCostsOneWait) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  std::int64_t before = db->RoundTrips();
  auto st = db->Prepare("SELECT $1::bigint + 1");
  EXPECT_EQ(db->RoundTrips() - before, 1) << "prepare and describe together";
  EXPECT_EQ(st->ColumnCount(), 1) << "the description came with the prepare";

  before = db->RoundTrips();
  for (int i = 0; i < 3; ++i) {
    st->Reset();
    st->Bind(1, db::Value(i));
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(st->ColumnInteger(0), i + 1);
    EXPECT_FALSE(st->Step()) << "the rows came with the execution";
  }
  EXPECT_EQ(db->RoundTrips() - before, 3);

  before = db->RoundTrips();
  db->Exec("SET work_mem = '8MB'; SET work_mem = '4MB'");
  EXPECT_EQ(db->RoundTrips() - before, 1) << "one text of several commands";

  before = db->RoundTrips();
  st.reset();
  EXPECT_EQ(db->RoundTrips() - before, 0) << "a statement's end waits for the next batch";
}

// A guarded unit's savepoint and its release go to the server with the next command:
// the unit costs only its own statements' waits, and what they did is as it would be.
TEST(PostgresRoundTrips, SavepointsTravelWithTheNextCommand) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  db->Exec("CREATE TABLE t (v bigint)");
  auto insert = db->Prepare("INSERT INTO t VALUES ($1)");
  db->Exec("BEGIN");
  const std::int64_t before = db->RoundTrips();
  for (int i = 1; i <= 3; ++i) {
    db->Exec("SAVEPOINT g");
    insert->Reset();
    insert->Bind(1, db::Value(i));
    insert->Run();
    if (i == 2)
      db->Exec("ROLLBACK TO SAVEPOINT g");  // the unit undone: its savepoint was there
    db->Exec("RELEASE SAVEPOINT g");
  }
  EXPECT_EQ(db->RoundTrips() - before, 4) << "three inserts and the rollback";
  db->Exec("COMMIT");
  auto sum = db->Prepare("SELECT sum(v) FROM t");
  ASSERT_TRUE(sum->Step());
  EXPECT_EQ(sum->ColumnInteger(0), 4);

  // A kept command that fails is raised by the command it travels with, which never
  // runs; the transaction is then failed, as after any error.
  db->Exec("BEGIN");
  db->Exec("RELEASE SAVEPOINT nosuch");
  insert->Reset();
  insert->Bind(1, db::Value(100));
  try {
    insert->Run();
    ADD_FAILURE() << "no error";
  } catch (const db::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("nosuch"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(db->TransactionFailed());
  db->Exec("ROLLBACK");
  ASSERT_TRUE((sum->Reset(), sum->Step()));
  EXPECT_EQ(sum->ColumnInteger(0), 4);
}

TEST(PostgresRoundTrips, AFailedPrepareReportsItsErrorAndLeavesTheSessionUsable) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  try {
    db->Prepare("SELEC 1");
    FAIL() << "a syntax error was accepted";
  } catch (const db::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
  }
  try {
    db->Prepare("SELECT no_such_column FROM pg_class");
    FAIL() << "an unknown column was accepted";
  } catch (const db::DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_column"), std::string::npos) << e.what();
  }
  auto st = db->Prepare("SELECT 41 + 1");
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(st->ColumnInteger(0), 42);
}

TEST(PostgresRoundTrips, StatementsNoLongerUsedAreDeallocatedInBatches) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  const std::int64_t before = db->RoundTrips();
  for (int i = 0; i < 1000; ++i) db->Prepare("SELECT " + std::to_string(i))->Run();
  // 1,000 prepares and executions, and a few batches of deallocations instead of 1,000.
  EXPECT_LE(db->RoundTrips() - before, 2000 + 20);
  EXPECT_LT(PreparedOnServer(*db), 100) << "the server keeps statements nobody uses";
}

TEST(PostgresRoundTrips, StatementsThatEndInsideAFailedTransactionAreDeallocatedAfterIt) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  std::vector<std::unique_ptr<db::Statement>> statements;
  for (int i = 0; i < 200; ++i) statements.push_back(db->Prepare("SELECT " + std::to_string(i)));
  db->Exec("BEGIN");
  db->Exec("SAVEPOINT s");
  EXPECT_THROW(db->Exec("SELECT 1 / 0"), db::DatabaseError);
  // The failed transaction refuses every command but a rollback: a deallocation sent
  // now would be lost, and the statements kept on the server for the whole session.
  statements.clear();
  db->Exec("ROLLBACK TO SAVEPOINT s");
  EXPECT_FALSE(db->TransactionFailed());
  db->Exec("COMMIT");
  for (int i = 0; i < 100; ++i) db->Prepare("SELECT " + std::to_string(i))->Run();
  EXPECT_LT(PreparedOnServer(*db), 100);
}

// A script's writes, one after the other outside TRY, go to the server together inside
// a transaction: one wait for the run of them. A failure among them is its own
// statement's, and nothing after it ran; outside a transaction each still waits.
TEST(PostgresRoundTrips, AScriptsWritesInATransactionGoTogether) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto db = Session(pg);
  db->Exec(
      "CREATE TABLE \"T\" (qv_row_id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, \"a\" bigint, "
      "\"b\" bigint CHECK (\"b\" < 100));"
      "INSERT INTO \"T\" (\"a\", \"b\") VALUES (1, 1), (2, 2)");
  db::Catalog catalog(*db);
  db::sql::ScriptEngine engine(*db, catalog, db->MakeEnginePrinter());
  const std::string script = "UPDATE T SET a = a + 1; UPDATE T SET b = b + 1; UPDATE T SET a = a + b";
  db->Exec("BEGIN");
  engine.Execute(script);  // prepares each statement
  std::int64_t before = db->RoundTrips();
  engine.Execute(script);
  EXPECT_EQ(db->RoundTrips() - before, 1);
  EXPECT_EQ(ScalarOf(*db, "SELECT string_agg(a || ',' || b, ' ' ORDER BY qv_row_id) FROM \"T\"").Text(),
            "8,3 11,4");
  db->Exec("COMMIT");

  // The second write breaks the CHECK: its error names it, the third never ran.
  const std::string failing = "UPDATE T SET a = 0; UPDATE T SET b = 100; UPDATE T SET a = 7";
  db->Exec("BEGIN");
  try {
    engine.Execute(failing);
    engine.Execute(failing);
    FAIL() << "the CHECK held";
  } catch (const db::DatabaseError& e) {
    EXPECT_EQ(e.StatementNumber(), 2) << e.what();
    EXPECT_NE(std::string(e.what()).find("check"), std::string::npos) << e.what();
  }
  db->Exec("ROLLBACK");
  EXPECT_EQ(ScalarOf(*db, "SELECT string_agg(a || ',' || b, ' ' ORDER BY qv_row_id) FROM \"T\"").Text(),
            "8,3 11,4");

  before = db->RoundTrips();
  engine.Execute(script);  // outside a transaction: each statement on its own
  EXPECT_EQ(db->RoundTrips() - before, 3);
}

}  // namespace
}  // namespace quorvane::testing
