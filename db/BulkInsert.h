// BulkInsert: rows appended to one table as fast as the backend takes them, for
// copying whole tables (quorvane-db copy).
//
// Made by Database::BeginBulkInsert for a table and its columns; Add() takes one row
// (a value per column, in that order), Finish() completes the load and must be
// called before anything else is done on the database. The default form is a
// prepared INSERT per row (the caller groups the rows in a transaction); a backend
// may stream them instead (PostgreSQL: COPY ... FROM STDIN). Throws DatabaseError. A
// load abandoned without Finish() leaves the table as the backend leaves a failed
// statement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/Value.h"

namespace quorvane::db {

class Database;

class BulkInsert {
 public:
  virtual ~BulkInsert() = default;
  virtual void Add(const std::vector<Value>& row) = 0;
  virtual void Finish() = 0;
};

// The default form, on any backend: a prepared INSERT INTO TABLE (COLUMNS) per row.
std::unique_ptr<BulkInsert> InsertRowByRow(Database& db, const std::string& table,
                                           const std::vector<std::string>& columns);

}  // namespace quorvane::db
