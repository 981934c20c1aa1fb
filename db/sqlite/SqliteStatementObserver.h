// SqliteStatementObserver: told of the life of every statement a SqliteDatabase
// prepares and runs, for a component that must know which statement makes the row
// changes SQLite reports (the change recorder).
//
// Preparing/Prepared bracket the preparation of a statement (the authorizer callbacks
// SQLite makes in between belong to it); Starting comes with the first step of a run of
// a statement (nullptr for SQL run with Exec, which has no statement of its own);
// Failed when a step fails, which SQLite answers by undoing what that run of the
// statement changed; Finalizing before the statement is freed (its address may be
// reused). Calls come on the database's thread and must not use the database.
#pragma once

struct sqlite3_stmt;

namespace quorvane::db {

class SqliteStatementObserver {
 public:
  virtual ~SqliteStatementObserver() = default;
  virtual void Preparing() = 0;
  virtual void Prepared(sqlite3_stmt* statement) = 0;
  virtual void Starting(sqlite3_stmt* statement) = 0;
  virtual void Failed(sqlite3_stmt* statement) = 0;
  virtual void Finalizing(sqlite3_stmt* statement) = 0;
};

}  // namespace quorvane::db
