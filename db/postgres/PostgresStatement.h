// PostgresStatement: one statement prepared on a PostgreSQL session, owned.
//
// Constructing it prepares the text on the server (a syntax or name error throws
// DatabaseError with the text). Parameters are "$1".."$n"; their types are what the
// server infers from the text, so the printer casts a parameter wherever its context
// leaves the type open. The first Step() after a Reset() runs the statement with the
// bound values and fetches its whole result; Step() then walks it. Values come back by
// their type as the layer reads SQLite's (PostgresValues.h). The statement must not
// outlive its PostgresDatabase; the server forgets it when it is destroyed. Send queues
// the execution with the session (PostgresDatabase::SendWithoutWaiting) and Collect
// reads its answer, sending the queue first if it has not gone out yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Value.h"

struct pg_result;

namespace quorvane::db {

class PostgresDatabase;

class PostgresStatement final : public Statement {
 public:
  PostgresStatement(PostgresDatabase& db, std::string_view sql);
  ~PostgresStatement() override;
  PostgresStatement(const PostgresStatement&) = delete;
  PostgresStatement& operator=(const PostgresStatement&) = delete;

  using Statement::Bind;
  void Bind(int index, const Value& value) override;
  bool Step() override;
  void Run() override;
  void Send() override;
  void Collect() override;
  bool SendOneRowWrite(const std::string& noRow) override;
  void Reset() override;

  // For PostgresDatabase, when a request Send queued is answered: RESULT (owned from
  // now on), or the error it met.
  void Answered(pg_result* result);
  void Failed(const DatabaseError& error);

  int ColumnCount() const override;
  std::string ColumnName(int i) const override;
  Value Column(int i) const override;
  std::int64_t ColumnInteger(int i) const override;

  const std::string& Sql() const override { return sql_; }

 private:
  void Execute();
  // The result whose columns describe this statement: the fetched rows, else the
  // server's description of the prepared statement.
  const pg_result* Shape() const;

  PostgresDatabase* db_;
  std::string sql_;
  std::string name_;
  int parameterCount_ = 0;
  std::vector<Value> params_;
  pg_result* result_ = nullptr;
  mutable pg_result* description_ = nullptr;
  bool executed_ = false;
  int row_ = -1;
  bool queued_ = false;                  // sent by Send, not yet answered
  std::optional<DatabaseError> error_;   // the answer to Send, when it failed
};

}  // namespace quorvane::db
