// Fixture: a temporary database with the full schema, filled with only the rows a
// test case needs, on SQLite or on the suite's PostgreSQL cluster.
//
//   Fixture db;                                   // on the running test's backend
//   db.Insert("Order", {{"Order", 1}, {"Unit", "Feet"}, {"Across", 3}});
//   EXPECT_EQ(db.Scalar("SELECT Totproduct FROM \"Order\"").Real(), 333.3);
//
// A test runs on both backends from one source by deriving its suite from
// BackendTest and instantiating it with QUORVANE_ON_BOTH_BACKENDS; a Fixture made
// without a backend is made on the running test's backend (SQLite outside such a
// test). The PostgreSQL case is skipped when the suite runs without a cluster.
//
// Column names in Insert are matched by the database (any letter case); unnamed
// columns stay null. The SQL of Exec, Scalar and Rows is the dialect the run's own
// statements are written in: SQLite runs it as it stands, and on PostgreSQL it goes
// through the dialect engine (names in any letter case, 1 and 0 as logicals), so that
// a case states its set-up and checks once. BEGIN, COMMIT and ROLLBACK go to the
// session as they are. The database is removed when the fixture goes away.
#pragma once

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/Database.h"
#include "db/DatabaseUri.h"
#include "db/Value.h"

namespace quorvane::db {
class Catalog;
class SqliteDatabase;
namespace sql {
class ScriptEngine;
}
}  // namespace quorvane::db

namespace quorvane::testing {

class PgTestDatabase;

using Row = std::vector<std::pair<std::string, db::Value>>;

enum class Backend { Sqlite, Postgres };

// The backend of the running BackendTest; SQLite when no such test runs.
Backend CurrentBackend();

// A suite whose cases run once per backend. The backend is chosen when the test
// object is made, so that fixtures among its members are made on it; SetUp skips the
// PostgreSQL case when the suite runs without a cluster (its members are then made on
// SQLite and never used).
class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  BackendTest();
  ~BackendTest() override;
  void SetUp() override;
};

// The parameter's name in test names: "Sqlite" or "Postgres"; and as GoogleTest prints it.
std::string BackendParamName(const ::testing::TestParamInfo<Backend>& info);
void PrintTo(Backend backend, std::ostream* out);

#define QUORVANE_ON_BOTH_BACKENDS(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                \
                           ::testing::Values(::quorvane::testing::Backend::Sqlite,                         \
                                             ::quorvane::testing::Backend::Postgres),                      \
                           ::quorvane::testing::BackendParamName)

class Fixture {
 public:
  // A new database with the whole schema, on BACKEND (the running test's backend when
  // none is named).
  Fixture();
  explicit Fixture(Backend backend);
  // A new database made by SCHEMA_SQL instead: CREATE TABLE and CREATE INDEX in the
  // conventions' declared types, as db/schema.sql writes them.
  explicit Fixture(const std::string& schemaSql);
  Fixture(Backend backend, const std::string& schemaSql);
  ~Fixture();
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  Backend GetBackend() const { return backend_; }
  // What the run is pointed at to open this database.
  const db::DatabaseUri& Uri() const { return uri_; }
  // The SQLite file. REQUIRES: a SQLite fixture.
  const std::string& Path() const;
  // A direct handle for setting up and checking; separate from the run's connection.
  db::Database& Db() { return *db_; }
  // The same handle as SQLite's own. REQUIRES: a SQLite fixture.
  db::SqliteDatabase& Sqlite();

  void Insert(const std::string& table, const Row& row);
  void Exec(const std::string& sql);
  // The first column of the first row of SQL (null when no row).
  db::Value Scalar(const std::string& sql);
  // Every row of SQL.
  std::vector<std::vector<db::Value>> Rows(const std::string& sql);

  // The text of db/schema.sql.
  static std::string SchemaText();

 private:
  void CreateSqlite(const std::string& schemaSql);
  void CreatePostgres(const std::string& schemaSql);
  db::Catalog& Catalog();
  db::sql::ScriptEngine& Engine();

  Backend backend_;
  std::string path_;
  std::unique_ptr<PgTestDatabase> pg_;
  db::DatabaseUri uri_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<db::Catalog> catalog_;  // names for Insert, and the engine's
  // PostgreSQL: the engine that runs the cases' SQL.
  std::unique_ptr<db::sql::ScriptEngine> engine_;
};

}  // namespace quorvane::testing
