#include "db/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include "db/AsciiCase.h"
#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sqlite/SqliteCatalogSource.h"
#include "db/sqlite/SqliteChangeTracker.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/SqliteFunctions.h"
#include "db/sqlite/SqlitePrinter.h"
#include "db/sqlite/SqliteStatement.h"
#include "db/sqlite/SqliteStatementObserver.h"

namespace quorvane::db {

namespace {

// SQLite keeps its allocation counts under a process-wide mutex taken on every malloc
// and free, unless told otherwise before its first use; nothing here reads them (no
// soft heap limit, no memory statistics). Told once, before the first connection
// opens; told too late (SQLite already in use) it keeps counting, which is harmless.
void StopAllocationCounts() {
  static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)once;
}

}  // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Mode mode, int busyTimeoutMs) : path_(path) {
  StopAllocationCounts();
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("cannot open database " + path + ": " + message, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // SQLite 3.40 builds an automatic index with the column's own collation and then
  // probes it with the comparison's: a join on `a.x COLLATE RTRIM = b.y` over a column
  // declared without RTRIM finds no row at all. Texts compare by the RTRIM collation
  // (db/TrailingBlanks.h) on any schema, so automatic indexes stay off; the run's
  // lookups use the schema's indexes and the indexes the engine makes on temporary
  // tables.
  if (const int off = sqlite3_exec(db_, "PRAGMA automatic_index = OFF", nullptr, nullptr, nullptr); off != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError("cannot configure database " + path, off);
  }
}

SqliteDatabase::~SqliteDatabase() {
  // sqlite3_close_v2 defers the close until any statement still alive is finalized.
  if (db_) sqlite3_close_v2(db_);
}

void SqliteDatabase::Exec(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  if (observer_) {
    observer_->Preparing();
    observer_->Starting(nullptr);
  }
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    if (observer_) observer_->Failed(nullptr);
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqliteError(message, sqlite3_extended_errcode(db_), text);
  }
}

std::unique_ptr<Statement> SqliteDatabase::Prepare(std::string_view sql) {
  return std::make_unique<SqliteStatement>(*this, sql);
}

// SQLite: an error undoes only its own statement; one writer at a time locks the whole
// file; nulls sort first; parameters are "?N" and take any type; rows are named by
// their row number.
const Dialect& SqliteDatabase::GetDialect() const {
  static const Dialect sqlite{.failedStatementAbortsTransaction = false,
                              .oneWriterExcludesAll = true,
                              .nullsSortFirst = true,
                              .typedParameters = false,
                              .rowIdentity = "rowid",
                              .parameterPrefix = '?'};
  return sqlite;
}

std::unique_ptr<sql::BackendPrinter> SqliteDatabase::MakeEnginePrinter() {
  sql::RegisterSqliteFunctions(db_);
  return sql::MakeSqlitePrinter();
}

std::unique_ptr<CatalogSource> SqliteDatabase::MakeCatalogSource() {
  return std::make_unique<SqliteCatalogSource>(*this);
}

std::unique_ptr<ChangeTracker> SqliteDatabase::MakeChangeTracker() {
  return std::make_unique<SqliteChangeTracker>(*this);
}

std::int64_t SqliteDatabase::Changes() const { return sqlite3_changes64(db_); }

bool SqliteDatabase::AutoCommit() const { return sqlite3_get_autocommit(db_) != 0; }

bool SqliteDatabase::BeginSnapshotRead() {
  SqliteStatement mode(*this, "PRAGMA journal_mode");
  const bool walMode = mode.Step() && mode.Column(0).IsText() && mode.Column(0).Text() == "wal";
  mode.Reset();
  if (!walMode) return false;
  // The snapshot is taken by the first read inside the transaction, here.
  Exec("BEGIN");
  Exec("SELECT count(*) FROM sqlite_schema");
  return true;
}

void SqliteDatabase::Interrupt() { sqlite3_interrupt(db_); }

DatabaseUri SqliteDatabase::CopyInto(const std::string& file) {
  SqliteDatabase to(file, Mode::Create);
  sqlite3_backup* backup = sqlite3_backup_init(to.Handle(), "main", db_, "main");
  if (!backup) throw DatabaseError("cannot copy the database " + path_ + ": " + to.ErrorMessage());
  // All pages in one step: one read transaction on the original, so the copy is one
  // consistent state.
  const int step = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE || finish != SQLITE_OK)
    throw DatabaseError("cannot copy the database " + path_ + " for the dry run: " + to.ErrorMessage(),
                        step != SQLITE_DONE ? step : finish);
  return SqliteUri(file);
}

void SqliteDatabase::BeginDisposableLoad() {
  Exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144;"
       " PRAGMA temp_store = MEMORY");
}

std::vector<std::string> SqliteDatabase::IndexColumnsOutsideTextRule(const std::string& index) {
  std::vector<std::string> columns;
  SqliteStatement st(*this, "PRAGMA index_xinfo(" + QuoteName(index) + ")");
  while (st.Step()) {
    // seqno, cid, name, desc, coll, key; an expression has no name
    if (st.ColumnInteger(5) == 0 || st.ColumnIsNull(2)) continue;
    if (!AsciiEqualIgnoringCase(st.ColumnText(4), kTextCollation)) columns.push_back(st.ColumnText(2));
  }
  return columns;
}

std::string SqliteDatabase::ErrorMessage() const { return sqlite3_errmsg(db_); }

}  // namespace quorvane::db
