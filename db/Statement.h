// Statement: one prepared statement of a database backend (see Database.h), owned.
//
// Usage: Database::Prepare (throws DatabaseError with the text on a syntax or name
// error), Bind parameters (1-based, in the order the backend's parameter syntax
// numbers them), Step until it returns false, read columns of the current row with
// Column(i). Reset() makes it ready to run again with new bindings, which is how
// repeated statements stay cheap. A statement must not outlive its Database.
// Errors throw DatabaseError carrying the backend's code and the statement text.
#pragma once

#include <cstdint>
#include <string>

#include "db/RowId.h"
#include "db/Value.h"

namespace quorvane::db {

class Statement {
 public:
  virtual ~Statement() = default;

  virtual void Bind(int index, const Value& value) = 0;
  void Bind(int index, const RowId& row) { Bind(index, row.AsValue()); }

  // Advances to the next row: true when a row is there, false when done.
  virtual bool Step() = 0;
  // Steps to completion, ignoring rows.
  virtual void Run() = 0;
  // Runs the statement, whose rows nobody reads, without waiting for its answer where
  // the backend can (a server: the request goes out with the next request that must
  // wait, in one round trip). Collect() gives the outcome then: it throws the
  // statement's error. Every Send is collected before the statement is run, reset or
  // bound again; one reset or destroyed uncollected is never run. Default: Send runs
  // the statement at once, Collect has nothing to give.
  virtual void Send() { Run(); }
  virtual void Collect() {}
  // Sends the execution with the values bound now, a write of exactly one row, to go
  // with the session's next request that waits; nobody collects it, and the statement
  // may be bound and sent again at once. Its answer is checked when it comes: an error,
  // or a row count other than one (NO_ROW names that), makes the request that waited
  // fail with the error marked SentAheadLost, and the session stays failed
  // (Database::SentAheadError) until the transaction is rolled back. False where the
  // backend keeps no such writes: the caller runs the statement itself.
  virtual bool SendOneRowWrite(const std::string& noRow) {
    (void)noRow;
    return false;
  }
  virtual void Reset() = 0;
  // Drops the values bound, so that a statement kept for later holds no large value.
  virtual void ClearBindings() {}

  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int i) const = 0;
  virtual Value Column(int i) const = 0;
  virtual std::int64_t ColumnInteger(int i) const = 0;
  // The row identity in column I of a row the layer fetched (see RowId).
  RowId ColumnRowId(int i) const { return RowId(ColumnInteger(i)); }

  virtual const std::string& Sql() const = 0;
};

}  // namespace quorvane::db
