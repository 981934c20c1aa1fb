#include "tests/support/Fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/AsciiCase.h"
#include "db/BulkInsert.h"
#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"
#include "db/sql/ScriptEngine.h"
#include "db/sqlite/SqliteDatabase.h"
#include "tests/support/PgTestDatabase.h"

namespace quorvane::testing {

namespace {

Backend runningBackend = Backend::Sqlite;

// Statements that a fixture on PostgreSQL hands to its session as they stand: the
// engine runs statements, not transaction control.
bool IsTransactionControl(const std::string& sql) {
  std::string word;
  for (char c : sql) {
    if (c == ';' || c == ' ' || c == '\n' || c == '\t') {
      if (!word.empty()) break;
      continue;
    }
    word += c;
  }
  for (const char* control : {"BEGIN", "COMMIT", "ROLLBACK", "END"})
    if (db::AsciiEqualIgnoringCase(word, control)) return true;
  return false;
}

}  // namespace

Backend CurrentBackend() { return runningBackend; }

BackendTest::BackendTest() {
  runningBackend = GetParam() == Backend::Postgres && !PgTestUri() ? Backend::Sqlite : GetParam();
}

BackendTest::~BackendTest() { runningBackend = Backend::Sqlite; }

void BackendTest::SetUp() {
  if (GetParam() == Backend::Postgres && !PgTestUri())
    GTEST_SKIP() << "QUORVANE_TEST_PG is not set: no PostgreSQL cluster for this test (ctest starts one)";
}

std::string BackendParamName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Postgres ? "Postgres" : "Sqlite";
}

void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::Postgres ? "Postgres" : "Sqlite"); }

std::string Fixture::SchemaText() {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/db/schema.sql");
  if (!in) throw std::runtime_error("cannot read db/schema.sql");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Fixture::Fixture() : Fixture(CurrentBackend()) {}

Fixture::Fixture(Backend backend) : Fixture(backend, SchemaText()) {}

Fixture::Fixture(const std::string& schemaSql) : Fixture(CurrentBackend(), schemaSql) {}

Fixture::Fixture(Backend backend, const std::string& schemaSql) : backend_(backend) {
  if (backend == Backend::Postgres)
    CreatePostgres(schemaSql);
  else
    CreateSqlite(schemaSql);
}

void Fixture::CreateSqlite(const std::string& schemaSql) {
  std::string pattern = "/tmp/quorvane-test-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file");
  close(fd);
  path_ = pattern;
  std::remove(path_.c_str());
  path_ += ".db";
  uri_ = db::SqliteUri(path_);
  db_ = std::make_unique<db::SqliteDatabase>(path_, db::SqliteDatabase::Mode::Create);
  // A test database need not survive a power cut: a sync per CREATE would make every
  // case slow. (The schema text may open its own transaction, so none is opened here.)
  db_->Exec("PRAGMA synchronous = OFF");
  db_->Exec(schemaSql);
}

void Fixture::CreatePostgres(const std::string& schemaSql) {
  if (!PgTestUri()) throw std::runtime_error("a PostgreSQL fixture needs QUORVANE_TEST_PG");
  pg_ = std::make_unique<PgTestDatabase>();
  std::string error;
  const auto uri = db::ParseDatabaseUri(pg_->Uri(), "", &error);
  if (!uri) throw std::runtime_error("the test cluster's URI: " + error);
  uri_ = *uri;
  db_ = db::OpenDatabase(uri_, db::OpenMode::ReadWrite);
  // The schema is written in the conventions' declared types; the server gets the
  // tables the catalogue reads from it, as quorvane-db create makes them.
  db_->Exec("BEGIN");
  for (const std::string& sql : db::SchemaStatementsFor(uri_, db::TablesMadeBy(schemaSql))) db_->Exec(sql);
  db_->Exec("COMMIT");
}

Fixture::~Fixture() {
  engine_.reset();
  catalog_.reset();
  db_.reset();
  pg_.reset();
  if (!path_.empty()) {
    db::RemoveSqliteFiles(path_);
    std::remove((path_ + ".lock").c_str());
    // A run a test stops on purpose leaves its marker beside the database.
    std::remove((path_ + ".running").c_str());
  }
}

const std::string& Fixture::Path() const {
  if (backend_ != Backend::Sqlite) throw std::logic_error("Fixture::Path: a PostgreSQL fixture has no file");
  return path_;
}

db::SqliteDatabase& Fixture::Sqlite() {
  if (backend_ != Backend::Sqlite) throw std::logic_error("Fixture::Sqlite: not a SQLite fixture");
  return static_cast<db::SqliteDatabase&>(*db_);
}

db::Catalog& Fixture::Catalog() {
  if (!catalog_) catalog_ = std::make_unique<db::Catalog>(*db_);
  return *catalog_;
}

db::sql::ScriptEngine& Fixture::Engine() {
  if (!engine_) engine_ = std::make_unique<db::sql::ScriptEngine>(*db_, Catalog(), db_->MakeEnginePrinter());
  return *engine_;
}

void Fixture::Insert(const std::string& table, const Row& row) {
  // The names as the database stores them, so that a case may name them in any case.
  const db::TableInfo* info = Catalog().FindTable(table);
  if (!info) throw std::runtime_error("Fixture::Insert: no table " + table);
  std::vector<std::string> columns;
  std::vector<db::Value> values;
  for (const auto& [name, value] : row) {
    const db::ColumnInfo* column = info->FindColumn(name);
    if (!column) throw std::runtime_error("Fixture::Insert: no column " + table + "." + name);
    columns.push_back(column->name);
    values.push_back(value);
  }
  if (columns.empty()) {
    db_->Exec("INSERT INTO " + db::QuoteName(info->name) + " DEFAULT VALUES");
    return;
  }
  const auto insert = db::InsertRowByRow(*db_, info->name, columns);
  insert->Add(values);
  insert->Finish();
}

void Fixture::Exec(const std::string& sql) {
  if (backend_ == Backend::Sqlite || IsTransactionControl(sql))
    db_->Exec(sql);
  else
    Engine().Execute(sql);
  // The statement may have made or dropped a table.
  if (catalog_) catalog_->Invalidate();
}

db::Value Fixture::Scalar(const std::string& sql) {
  const auto rows = Rows(sql);
  return rows.empty() || rows.front().empty() ? db::Value() : rows.front().front();
}

std::vector<std::vector<db::Value>> Fixture::Rows(const std::string& sql) {
  if (backend_ == Backend::Postgres) {
    db::sql::ScriptOutcome out = Engine().Execute(sql);
    return out.lastSelect ? std::move(out.lastSelect->rows) : std::vector<std::vector<db::Value>>{};
  }
  auto st = db_->Prepare(sql);
  std::vector<std::vector<db::Value>> rows;
  while (st->Step()) {
    std::vector<db::Value> r;
    for (int i = 0; i < st->ColumnCount(); ++i) r.push_back(st->Column(i));
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace quorvane::testing
