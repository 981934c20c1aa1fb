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
