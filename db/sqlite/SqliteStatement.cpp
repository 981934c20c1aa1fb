/*
 * Wraps one owned sqlite3_stmt: the constructor prepares it, Bind fills parameters, Step drives it
 * row by row, and the Column readers decode the current row by its storage class. When the
 * database has a statement observer, it is told of preparation, of the first step of each run, of
 * a failed step and of finalisation. Failures become SqliteError with SQLite's message, extended
 * code and the statement text.
 */
#include "db/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include "db/DatabaseError.h"
#include "db/sqlite/SqliteError.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatementObserver.h"

namespace quorvane::db {

SqliteStatement::SqliteStatement(SqliteDatabase& db, std::string_view sql) : db_(&db), sql_(sql) {
  SqliteStatementObserver* observer = db.StatementObserver();
  if (observer) observer->Preparing();
  // PERSISTENT tells SQLite the statement will be kept and reused, as Reset and a new run do.
  const int rc = sqlite3_prepare_v3(db.Handle(), sql_.data(), static_cast<int>(sql_.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    // The message is copied first so that the text thrown is the one of this preparation failure.
    std::string message = sqlite3_errmsg(db.Handle());
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw SqliteError(message, sqlite3_extended_errcode(db.Handle()), sql_);
  }
  if (observer) observer->Prepared(stmt_);
}

SqliteStatement::~SqliteStatement() { Finalize(); }

void SqliteStatement::Finalize() {
  // Only a live statement is reported. A moved-from one has stmt_ null, and sqlite3_finalize on
  // null does nothing.
  if (stmt_ && db_->StatementObserver()) db_->StatementObserver()->Finalizing(stmt_);
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), sql_(std::move(other.sql_)) {
  // The source keeps no handle, so only one object ever finalises it.
  other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The self check above keeps this from finalising the statement about to be kept.
    Finalize();
    db_ = other.db_;
    stmt_ = other.stmt_;
    sql_ = std::move(other.sql_);
    other.stmt_ = nullptr;
  }
  return *this;
}

void SqliteStatement::Bind(int index, const Value& v) {
  int rc;
  if (v.IsNull()) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (v.IsInteger()) {
    rc = sqlite3_bind_int64(stmt_, index, v.Integer());
  } else if (v.IsReal()) {
    rc = sqlite3_bind_double(stmt_, index, v.Real());
  } else if (v.IsText()) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value may be destroyed before Step.
    rc = sqlite3_bind_text(stmt_, index, v.Text().data(), static_cast<int>(v.Text().size()),
                           SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_blob(stmt_, index, v.Bytes().data(), static_cast<int>(v.Bytes().size()),
                           SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK)
    throw SqliteError(sqlite3_errmsg(db_->Handle()), sqlite3_extended_errcode(db_->Handle()), sql_);
}

void SqliteStatement::ClearBindings() { sqlite3_clear_bindings(stmt_); }

int SqliteStatement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

bool SqliteStatement::Step() {
  SqliteStatementObserver* observer = db_->StatementObserver();
  // A statement not yet busy is at the start of a run (fresh or just reset), so Starting comes
  // once per run, not per row.
  if (observer && !sqlite3_stmt_busy(stmt_)) observer->Starting(stmt_);
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Message and code are read before the reset, which could replace them. The reset leaves the
  // statement ready to run again after the throw.
  std::string message = sqlite3_errmsg(db_->Handle());
  const int code = sqlite3_extended_errcode(db_->Handle());
  if (observer) observer->Failed(stmt_);
  sqlite3_reset(stmt_);
  throw SqliteError(message, code, sql_);
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() { sqlite3_reset(stmt_); }

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqliteStatement::ColumnName(int i) const {
  const char* name = sqlite3_column_name(stmt_, i);
  return name ? name : "";
}

std::string SqliteStatement::ColumnDeclaredType(int i) const {
  const char* decl = sqlite3_column_decltype(stmt_, i);
  return decl ? decl : "";
}

Value SqliteStatement::Column(int i) const {
  // A column of none of these classes (SQLITE_NULL) gives the empty Value.
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return Value(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: return Value(ColumnText(i));
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
      return Value(Blob(p, p + sqlite3_column_bytes(stmt_, i)));
    }
    default: return Value();
  }
}

bool SqliteStatement::ColumnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

std::int64_t SqliteStatement::ColumnInteger(int i) const { return sqlite3_column_int64(stmt_, i); }

double SqliteStatement::ColumnReal(int i) const { return sqlite3_column_double(stmt_, i); }

std::string SqliteStatement::ColumnText(int i) const {
  // The text is fetched before its byte count, so the count is that of the UTF-8 form; the
  // explicit length also keeps embedded zero bytes. A null pointer gives an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
}

}  // namespace quorvane::db
