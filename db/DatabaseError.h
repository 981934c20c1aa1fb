// DatabaseError: the one error type the data-access layer and the SQL engine throw.
//
// It carries the database's own message and result code and, where a script was
// running, the number of the failing statement (1-based, in script order) and its
// text, so that the run's error report can say exactly what failed and where.
// Business code catches it only where the run decides to (the per-order guard,
// the guarded opens of the customer loop), and never when it is Fatal(): after a
// fatal error the database may have undone work the run counted as stored (disk
// full, I/O error, damaged file, out of memory, or the grouped transaction rolled back
// by the database itself), so no guard or TRY block may swallow it.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane::db {

class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& message, int code = 0,
                         std::string statement = {}, int statementNumber = 0)
      : std::runtime_error(message),
        code_(code),
        statement_(std::move(statement)),
        statementNumber_(statementNumber) {}

  // The database's result code (SQLite extended code), 0 when the layer itself failed.
  int Code() const noexcept { return code_; }
  // The five-character SQLSTATE of a server's error ("23505"), empty when the backend
  // has none.
  const std::string& SqlState() const noexcept { return sqlState_; }
  DatabaseError& SetSqlState(std::string state) {
    sqlState_ = std::move(state);
    return *this;
  }
  // The text of the statement that failed, empty when no statement was involved.
  const std::string& Statement() const noexcept { return statement_; }
  // 1-based number of the failing statement within its script, 0 when unknown.
  int StatementNumber() const noexcept { return statementNumber_; }

  // True when the run must stop: see the header comment. The backend decides.
  bool Fatal() const noexcept { return fatal_; }
  DatabaseError& SetFatal(bool fatal = true) noexcept {
    fatal_ = fatal;
    return *this;
  }

  // True for a conflict with another session that ended only this statement's or
  // unit's work and may not recur (a deadlock, a serialization failure): a guarded
  // unit is rolled back and run again (RunGuarded), a TRY block never traps it.
  bool Conflict() const noexcept { return conflict_; }
  DatabaseError& SetConflict(bool conflict = true) noexcept {
    conflict_ = conflict;
    return *this;
  }

  // True when a write sent without waiting for its answer (Connection::SetPostsAhead)
  // failed, or wrote no row, after the run had gone on: work counted as done since
  // then is not in the database as counted. The grouped transaction is rolled back
  // whole (Connection::AbandonGroup) and its records are done again; nothing before
  // that may commit it, and no guard may take it for one record's error.
  bool SentAheadLost() const noexcept { return sentAheadLost_; }
  DatabaseError& SetSentAheadLost(bool lost = true) noexcept {
    sentAheadLost_ = lost;
    return *this;
  }

  // The same error, placed at statement NUMBER of a script whose text is STATEMENT.
  DatabaseError At(std::string statement, int number) const {
    DatabaseError e(what(), code_, std::move(statement), number);
    e.fatal_ = fatal_;
    e.conflict_ = conflict_;
    e.sentAheadLost_ = sentAheadLost_;
    e.sqlState_ = sqlState_;
    return e;
  }

 private:
  int code_;
  std::string statement_;
  int statementNumber_;
  bool fatal_ = false;
  bool conflict_ = false;
  bool sentAheadLost_ = false;
  std::string sqlState_;
};

}  // namespace quorvane::db
