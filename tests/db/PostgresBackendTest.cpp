// The PostgreSQL backend on its own: values by type, parameters, errors with their
// SQLSTATE, the session's settings, the connection errors a user meets, the run lock
// and the catalogue. Runs on the suite's private cluster (tests/support/PgTestDatabase.h).
#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "db/sql/ScriptEngine.h"
#include "db/postgres/PostgresCatalogSource.h"
#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresRunLock.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {
namespace {

using db::Value;

struct DecodeCase {
  const char* sql;
  Value expected;
};

TEST(PostgresBackend, DecodesValuesByTheirType) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  const DecodeCase cases[] = {
      {"SELECT 7::int2", Value(7)},
      {"SELECT 9000000000::int8", Value(std::int64_t{9000000000})},
      {"SELECT 1.25::float8", Value(1.25)},
      {"SELECT 0.1::float8", Value(0.1)},
      // Money: a whole numeric is an integer, as SQLite keeps it; others are reals.
      {"SELECT 12.0000::numeric(19,4)", Value(12)},
      {"SELECT -3::numeric(19,4)", Value(-3)},
      {"SELECT 12.3456::numeric(19,4)", Value(12.3456)},
      {"SELECT -0.5::numeric(19,4)", Value(-0.5)},
      {"SELECT true", Value(1)},
      {"SELECT false", Value(0)},
      {"SELECT DATE '2024-03-14'", Value("2024-03-14")},
      {"SELECT TIME '07:05:09'", Value("07:05:09")},
      {"SELECT 'ab'::varchar(5)", Value("ab")},
      {"SELECT 'ab'::char(4)", Value("ab  ")},
      {"SELECT NULL::bigint", Value()},
      {"SELECT '\\x00ff10'::bytea", Value(db::Blob{0x00, 0xff, 0x10})},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(ScalarOf(pg.Db(), c.sql), c.expected) << c.sql;
}

TEST(PostgresBackend, BindsEveryKindOfValue) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto st = pg.Db().Prepare("SELECT $1::bigint, $2::float8, $3::text, $4::bytea, $5::numeric(19,4), $6::bigint, "
                            "$7::boolean, $8::float8");
  st->Bind(1, Value(std::int64_t{-9000000000}));
  st->Bind(2, Value(0.1 + 0.2));
  st->Bind(3, Value("it's \\ \"x\""));
  st->Bind(4, Value(db::Blob{0, 1, 255}));
  st->Bind(5, Value(2.00005));
  st->Bind(6, Value());
  st->Bind(7, Value(true));
  st->Bind(8, Value(1e300));
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(st->Column(0), Value(std::int64_t{-9000000000}));
  EXPECT_EQ(st->Column(1), Value(0.1 + 0.2));  // exactly the same double
  EXPECT_EQ(st->Column(2), Value("it's \\ \"x\""));
  EXPECT_EQ(st->Column(3), Value(db::Blob{0, 1, 255}));
  EXPECT_EQ(st->Column(4), Value(2.0001));  // numeric rounds its input half away from zero
  EXPECT_TRUE(st->Column(5).IsNull());
  EXPECT_EQ(st->Column(6), Value(1));
  EXPECT_EQ(st->Column(7), Value(1e300));
  EXPECT_FALSE(st->Step());
  // Reset runs it again with new values; the others stay bound.
  st->Reset();
  st->Bind(1, Value(5));
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(st->Column(0), Value(5));
  EXPECT_EQ(st->Column(2), Value("it's \\ \"x\""));
  EXPECT_EQ(st->ColumnName(0), "int8");
  EXPECT_EQ(st->ColumnCount(), 8);
}

struct ErrorCase {
  const char* name;
  const char* setup;
  const char* sql;
  const char* state;
  const char* message;
  bool fatal;
  bool conflict = false;
};

TEST(PostgresBackend, ErrorsCarryTheServersMessageAndSqlstate) {
  QUORVANE_REQUIRE_PG();
  const ErrorCase cases[] = {
      {"division by zero", "", "SELECT 1 / 0", "22012", "division by zero", false},
      {"syntax error", "", "SELEC 1", "42601", "syntax error", false},
      {"missing table", "", "SELECT * FROM nowhere", "42P01", "does not exist", false},
      {"unique key", "CREATE TABLE k (a int PRIMARY KEY); INSERT INTO k VALUES (1)", "INSERT INTO k VALUES (1)",
       "23505", "duplicate key", false},
      {"aborted transaction", "BEGIN; SELECT 1 / 0", "SELECT 1", "25P02", "aborted", true},
      {"serialization failure", "", "DO $$BEGIN RAISE EXCEPTION SQLSTATE '40001' USING MESSAGE = 'x'; END$$",
       "40001", "x", false, true},
      {"deadlock", "", "DO $$BEGIN RAISE EXCEPTION SQLSTATE '40P01' USING MESSAGE = 'x'; END$$", "40P01", "x", false,
       true},
      {"other rollback of class 40", "", "DO $$BEGIN RAISE EXCEPTION SQLSTATE '40002' USING MESSAGE = 'x'; END$$",
       "40002", "x", true},
      {"lock wait limit", "", "DO $$BEGIN RAISE EXCEPTION SQLSTATE '55P03' USING MESSAGE = 'x'; END$$", "55P03", "x",
       false},
  };
  for (const ErrorCase& c : cases) {
    PgTestDatabase pg;
    if (*c.setup) {
      try {
        pg.Db().Exec(c.setup);
      } catch (const db::DatabaseError&) {
      }
    }
    try {
      auto st = pg.Db().Prepare(c.sql);
      st->Run();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const db::DatabaseError& e) {
      EXPECT_EQ(e.SqlState(), c.state) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.Statement(), c.sql) << c.name;
      EXPECT_EQ(e.Fatal(), c.fatal) << c.name;
      EXPECT_EQ(e.Conflict(), c.conflict) << c.name;
    }
  }
}

TEST(PostgresBackend, SessionStatesWhatTheSemanticsDependOn) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  pg.Db().Exec("ALTER ROLE CURRENT_USER SET DateStyle = 'SQL, DMY'");
  db::PostgresDatabase session(pg.Uri());
  pg.Db().Exec("ALTER ROLE CURRENT_USER RESET DateStyle");
  EXPECT_EQ(ScalarOf(session, "SHOW DateStyle"), Value("ISO, MDY"));
  EXPECT_EQ(ScalarOf(session, "SELECT DATE '2024-03-14'::text"), Value("2024-03-14"));
  EXPECT_EQ(ScalarOf(session, "SHOW TimeZone"), Value("UTC"));
  EXPECT_EQ(ScalarOf(session, "SHOW lock_timeout"), Value("10s"));
  EXPECT_EQ(ScalarOf(session, "SHOW standard_conforming_strings"), Value("on"));
  EXPECT_EQ(session.Schema(), pg.Schema());
  db::PostgresDatabase limited(pg.Uri(), {.lockTimeoutMs = 250, .statementTimeoutMs = 5000});
  EXPECT_EQ(ScalarOf(limited, "SHOW lock_timeout"), Value("250ms"));
  EXPECT_EQ(ScalarOf(limited, "SHOW statement_timeout"), Value("5s"));
  // A limit the URI's options state holds; the other keeps the default.
  db::PostgresDatabase fromUri(pg.Uri() + "%20-clock_timeout%3D750");
  EXPECT_EQ(ScalarOf(fromUri, "SHOW lock_timeout"), Value("750ms"));
  EXPECT_EQ(ScalarOf(fromUri, "SHOW statement_timeout"), Value("0"));
  EXPECT_EQ(ScalarOf(fromUri, "SHOW search_path"), Value(pg.Schema()));
}

TEST(PostgresBackend, ChangesAndTransactionState) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::PostgresDatabase& db = pg.Db();
  db.Exec("CREATE TABLE t (a int); INSERT INTO t SELECT generate_series(1, 5)");
  EXPECT_TRUE(db.AutoCommit());
  db.Exec("BEGIN");
  EXPECT_FALSE(db.AutoCommit());
  auto st = db.Prepare("UPDATE t SET a = a + 1 WHERE a > $1");
  st->Bind(1, Value(2));
  st->Run();
  EXPECT_EQ(db.Changes(), 3);
  db.Exec("COMMIT");
  EXPECT_TRUE(db.AutoCommit());
  EXPECT_EQ(ScalarOf(db, "SELECT sum(a) FROM t"), Value(18));
}

TEST(PostgresBackend, DialectDescribesTheServer) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  const db::Dialect& d = pg.Db().GetDialect();
  EXPECT_TRUE(d.failedStatementAbortsTransaction);
  EXPECT_FALSE(d.oneWriterExcludesAll);
  EXPECT_FALSE(d.nullsSortFirst);
  EXPECT_TRUE(d.typedParameters);
  EXPECT_EQ(d.Parameter(3), "$3");
  // What the dialect says holds on the server: nulls sort last, an error aborts.
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT x FROM (VALUES (1), (NULL)) v(x) ORDER BY x LIMIT 1"), Value(1));
}

// Connection failures: one line, naming where, never the password.
TEST(PostgresBackend, ConnectionErrorsAreOneLineWithoutThePassword) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  const std::string uri = *PgTestUri();
  const std::string host = uri.substr(uri.find("host=") + 5, uri.find('&') - uri.find("host=") - 5);
  struct Case {
    std::string uri;
    std::string expected;
  };
  const Case cases[] = {
      {"postgresql://quorvane:s3cret@127.0.0.1:1/ruzu",
       "cannot reach the PostgreSQL server at 127.0.0.1 port 1: Connection refused"},
      {"postgresql://quorvane:s3cret@/ruzu?host=/nonexistent-folder",
       "cannot reach the PostgreSQL server at /nonexistent-folder port 5432"},
      {"postgresql://postgres:s3cret@/quorvane_missing?host=" + host,
       "PostgreSQL database \"quorvane_missing\" does not exist on the server at " + host + " port 5432"},
      {"postgresql://nobody_here:s3cret@/quorvane_test?host=" + host,
       "PostgreSQL authentication failed for user \"nobody_here\" at " + host + " port 5432"},
  };
  for (const Case& c : cases) {
    try {
      db::PostgresDatabase db(c.uri);
      ADD_FAILURE() << c.uri << ": connected";
    } catch (const db::DatabaseError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
  }
}

// A COMMIT of a transaction an error aborted is a ROLLBACK on the server: it must not
// pass for a commit, or the work would count as stored.
TEST(PostgresBackend, CommitOfAnAbortedTransactionIsAFatalError) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::PostgresDatabase& db = pg.Db();
  db.Exec("CREATE TABLE t (a int)");
  db.Exec("BEGIN");
  db.Exec("INSERT INTO t VALUES (1)");
  EXPECT_THROW(db.Exec("SELECT 1 / 0"), db::DatabaseError);
  EXPECT_TRUE(db.TransactionFailed());
  try {
    db.Exec("COMMIT");
    FAIL() << "COMMIT of an aborted transaction passed";
  } catch (const db::DatabaseError& e) {
    EXPECT_TRUE(e.Fatal()) << e.what();
  }
  EXPECT_TRUE(db.AutoCommit());
  EXPECT_EQ(ScalarOf(db, "SELECT count(*) FROM t"), Value(0));
}

// Where an error aborts the transaction, a guarded unit runs under a savepoint: a
// failed one is undone alone, the group's earlier and later work is stored.
TEST(PostgresBackend, AFailedGuardedUnitIsUndoneAloneAndTheGroupGoesOn) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  pg.Db().Exec("CREATE TABLE t (qv_row_id bigint GENERATED BY DEFAULT AS IDENTITY, a bigint)");
  db::Connection c;
  pg.Connect(c);
  c.Engine().Execute("INSERT INTO t (a) VALUES (1)");
  ASSERT_TRUE(c.InWork());
  try {
    db::GuardedUnit unit(c);
    c.Engine().Execute("INSERT INTO t (a) VALUES (20)");
    c.Engine().Execute("SELECT a / 0 FROM t");
    unit.Completed();
    FAIL() << "no error";
  } catch (const db::DatabaseError& e) {
    EXPECT_FALSE(e.Fatal()) << e.what();
    c.CheckWorkIntact();
  }
  // A TRY block's failed statement likewise, the statement before it kept.
  c.Engine().Execute("TRY INSERT INTO t (a) VALUES (300); SELECT a / 0 FROM t; CATCH ALL END TRY");
  c.Engine().Execute("INSERT INTO t (a) VALUES (4000)");
  c.CommitWork();
  EXPECT_FALSE(c.WorkUndone());
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT sum(a) FROM t"), Value(4301));
}

TEST(PostgresBackend, RunLockIsOnePerDatabaseAndGoesWithTheSession) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  auto first = std::make_unique<db::PostgresDatabase>(pg.Uri());
  db::PostgresDatabase second(pg.Uri());
  {
    db::PostgresRunLock held(*first);
    EXPECT_THROW(db::PostgresRunLock again(second), db::RunLockHeld);
  }
  // Released by its holder: the other session takes it.
  { db::PostgresRunLock taken(second); }
  // Another schema (other tables) is another run's.
  {
    PgTestDatabase other;
    db::PostgresDatabase elsewhere(other.Uri());
    db::PostgresRunLock held(second);
    EXPECT_NO_THROW(db::PostgresRunLock there(elsewhere));
  }
  // A session that goes away (a killed run) leaves no lock behind.
  auto lock = std::make_unique<db::PostgresRunLock>(*first);
  lock.release();  // never unlocked by its holder
  first.reset();
  for (int attempt = 0;; ++attempt) {  // the server ends the session asynchronously
    try {
      db::PostgresRunLock taken(second);
      break;
    } catch (const db::RunLockHeld&) {
      ASSERT_LT(attempt, 200) << "the lock outlived its session";
      ScalarOf(second, "SELECT pg_sleep(0.05)");
    }
  }
}

TEST(PostgresBackend, CatalogueFindsTablesWithoutRegardToCaseAndReadsKindsFromTypes) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  pg.Db().Exec(
      "CREATE TABLE \"Order\" (qv_row_id bigint GENERATED BY DEFAULT AS IDENTITY, \"Order\" bigint, "
      "\"Amt\" numeric(19,4), \"Ratio\" numeric(9,2), \"Count\" numeric(9,0), \"F\" double precision, "
      "\"Code\" character varying(8), \"Pad\" character(3), \"Notes\" text, \"Hold\" boolean, \"D\" date, "
      "\"T\" time(0), \"B\" bytea, \"Cash\" money);"
      "CREATE INDEX \"Order_Code\" ON \"Order\" (\"Code\", \"Order\");"
      "CREATE TABLE customer (code integer); CREATE TEMP TABLE \"#tmp\" (x int);"
      "CREATE TABLE \"CUSTOMER\" (x int)");
  db::PostgresCatalogSource catalog(pg.Db());
  const auto order = catalog.Load("order", false);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->name, "Order");
  EXPECT_FALSE(order->temporary);
  const std::vector<std::pair<const char*, std::string>> kinds = {
      {"Order", "integer"}, {"Amt", "money"},     {"Ratio", "float"}, {"Count", "integer"}, {"F", "float"},
      {"Code", "text(8)"},  {"Pad", "text(3)"},   {"Notes", "memo"},  {"Hold", "logical"},  {"D", "date"},
      {"T", "time"},        {"B", "blob"},        {"Cash", "unknown"}};
  ASSERT_EQ(order->columns.size(), kinds.size());  // the row key is not listed
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(order->columns[i].name, kinds[i].first);
    EXPECT_EQ(db::KindName(order->columns[i].type), kinds[i].second) << kinds[i].first;
    EXPECT_EQ(order->columns[i].position, static_cast<int>(i));
  }
  ASSERT_NE(order->FindIndex("order_code"), nullptr);
  EXPECT_EQ(order->FindIndex("order_code")->columns, (std::vector<std::string>{"Code", "Order"}));
  EXPECT_TRUE(catalog.HasRowKey("ORDER"));
  // An exact spelling wins over another letter case; temporary tables are found.
  EXPECT_EQ(catalog.Load("customer", false)->name, "customer");
  EXPECT_EQ(catalog.Load("CUSTOMER", false)->name, "CUSTOMER");
  EXPECT_EQ(catalog.Load("Customer", false)->columns.size(), 1u);
  EXPECT_FALSE(catalog.HasRowKey("customer"));
  ASSERT_TRUE(catalog.Load("#TMP", true));
  EXPECT_TRUE(catalog.Load("#TMP", true)->temporary);
  EXPECT_FALSE(catalog.Load("#TMP", false));  // asked among the permanent tables
  EXPECT_FALSE(catalog.Load("Order", true));
  EXPECT_FALSE(catalog.Load("nothing", false));
  // Oldest first.
  EXPECT_EQ(catalog.TableNames(), (std::vector<std::string>{"Order", "customer", "CUSTOMER"}));
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The need script drops and makes its work table once per raw material. On a server
// other programs use, that must not lock the shared table against every session each
// time: the table is emptied instead, and holds what the last script put in it.
TEST(PostgresBackend, AWorkTableMadeAgainTakesNoExclusiveLock) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::Connection c;
  pg.Connect(c);
  auto script = [](int n) {
    return "TRY DROP TABLE SetTemp; CATCH ALL END TRY; CREATE TABLE SetTemp (OrderNo INTEGER, Plant CHAR(5)); "
           "INSERT INTO SetTemp (OrderNo, Plant) VALUES (" +
           std::to_string(n) + ", 'P1')";
  };
  c.Engine().Execute(script(1));
  c.CommitWork();
  const std::int64_t pid = ScalarOf(c.Database(), "SELECT pg_backend_pid()").Integer();
  c.BeginWork();
  c.Engine().Execute(script(2));
  c.Engine().Execute(script(3));
  // Locks are held to the end of the transaction: all those the two scripts took.
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT count(*) FROM pg_locks l JOIN pg_class r ON r.oid = l.relation "
                              "WHERE l.pid = " + std::to_string(pid) +
                              " AND l.mode = 'AccessExclusiveLock' AND r.relpersistence <> 't'"),
            Value(0));
  c.CommitWork();
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT string_agg(\"OrderNo\"::text, ',') FROM \"SetTemp\""), Value("3"));
}

// A work table emptied and filled again for each of many items keeps the space of
// what it held before on a server, which every statement on it then reads, until a
// vacuum: reclaiming it vacuums the table as stored (named here in another letter
// case), in its own transaction, once per item. How much a vacuum frees depends on the
// other sessions' snapshots, so the vacuums are what is counted.
TEST(PostgresBackend, ReclaimingAWorkTablesSpaceVacuumsItAfterEachItem) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::Connection c;
  pg.Connect(c);
  c.Engine().Execute("CREATE TABLE SetTemp (OrderNo INTEGER, Note CHAR(100))");
  c.CommitWork();
  const auto vacuums = [&] {
    return ScalarOf(pg.Db(), "SELECT vacuum_count FROM pg_stat_user_tables WHERE relname = 'SetTemp' AND "
                             "schemaname = '" + pg.Schema() + "'");
  };
  for (int item = 0; item < 5; ++item) {
    c.Engine().Execute("DELETE FROM SetTemp; INSERT INTO SetTemp (OrderNo, Note) VALUES (1, 'x')");
    ASSERT_TRUE(c.InWork());
    c.ReclaimSpace("settemp");
    EXPECT_FALSE(c.InWork()) << "the item's group was left open";
  }
  EXPECT_EQ(vacuums(), Value(5));
  EXPECT_EQ(ScalarOf(pg.Db(), "SELECT count(*) FROM \"SetTemp\""), Value(1));
}

// The planner estimates a work table's rows from what its last vacuum counted. Once a
// large item has grown the table, the pages later items leave empty must still be
// counted, or the estimate keeps the large item's rows and every later statement on
// the table is planned for them (a need script's join read every roll for a few).
TEST(PostgresBackend, AWorkTablesRowEstimateFollowsItsItems) {
  QUORVANE_REQUIRE_PG();
  PgTestDatabase pg;
  db::Connection c;
  pg.Connect(c);
  c.Engine().Execute("CREATE TABLE SetTemp (OrderNo INTEGER, Note CHAR(200))");
  c.CommitWork();
  const auto item = [&](int rows) {
    pg.Db().Exec("DELETE FROM \"SetTemp\"; INSERT INTO \"SetTemp\" SELECT g, repeat('x', 190) FROM "
                 "generate_series(1, " + std::to_string(rows) + ") g");
    c.ReclaimSpace("SetTemp");
    return ScalarOf(pg.Db(), "SELECT reltuples::bigint FROM pg_class WHERE oid = '\"SetTemp\"'::regclass");
  };
  EXPECT_EQ(item(20000), Value(20000));
  EXPECT_EQ(item(0), Value(0));
  EXPECT_EQ(item(5000), Value(5000));
  EXPECT_EQ(item(10), Value(10));
}

}  // namespace
}  // namespace quorvane::testing
