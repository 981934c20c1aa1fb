// SqliteStatement: one prepared SQLite statement, owned.
//
// Usage: construct (prepares; throws DatabaseError with the text on a syntax or name
// error), Bind parameters (1-based), Step until it returns false, read columns of the
// current row with Column(i). Reset() makes it ready to run again with new bindings,
// which is how repeated statements stay cheap. The statement must not outlive the
// SqliteDatabase it was prepared on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/Statement.h"
#include "db/Value.h"

struct sqlite3_stmt;

namespace quorvane::db {

class SqliteDatabase;

class SqliteStatement final : public Statement {
 public:
  SqliteStatement(SqliteDatabase& db, std::string_view sql);
  ~SqliteStatement() override;
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  using Statement::Bind;
  void Bind(int index, const Value& value) override;
  void ClearBindings() override;
  int ParameterCount() const;

  // Advances to the next row: true when a row is there, false when done.
  // Throws DatabaseError (with the statement text) on failure.
  bool Step() override;
  // Steps to completion, ignoring rows.
  void Run() override;
  void Reset() override;

  int ColumnCount() const override;
  std::string ColumnName(int i) const override;
  // The declared type of a result column taken straight from a table column, else "".
  std::string ColumnDeclaredType(int i) const;
  Value Column(int i) const override;
  bool ColumnIsNull(int i) const;
  std::int64_t ColumnInteger(int i) const override;
  double ColumnReal(int i) const;
  std::string ColumnText(int i) const;

  const std::string& Sql() const override { return sql_; }
  sqlite3_stmt* Handle() const { return stmt_; }

 private:
  void Finalize();
  SqliteDatabase* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
};

}  // namespace quorvane::db
