// PostgresDatabase: an open session with a PostgreSQL server, owned.
//
// Opened from a libpq connection URI (postgresql://user@host:port/db?..., with the
// password from the URI, ~/.pgpass or PGPASSWORD as libpq finds it). Connecting
// fails with one line naming what went wrong and where (the server cannot be
// reached at host and port, authentication failed, the database does not exist);
// the password is never part of a message. The session is then set up so that
// nothing the dialect's semantics depend on comes from the server's or the role's
// defaults (PostgresSession.h). Errors throw DatabaseError with the server's message
// and its SQLSTATE. Not thread-safe; one session belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "db/postgres/PostgresRoundTrips.h"
#include "db/postgres/PostgresSession.h"

struct pg_conn;
struct pg_result;

namespace quorvane::db {

// The dialect of every PostgreSQL session (PostgresDatabase::GetDialect), for the
// parts that make SQL without one (the schema).
const Dialect& PostgresDialect();

class PostgresDatabase final : public Database {
 public:
  // Connects to URI and sets the session up with SETTINGS. Throws DatabaseError.
  explicit PostgresDatabase(const std::string& uri, const SessionSettings& settings = {});
  ~PostgresDatabase() override;
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::unique_ptr<Statement> Prepare(std::string_view sql) override;
  void Exec(std::string_view sql) override;
  std::int64_t Changes() const override { return changes_; }
  bool AutoCommit() const override;
  bool TransactionFailed() const override;
  const Dialect& GetDialect() const override;
  std::unique_ptr<sql::BackendPrinter> MakeEnginePrinter() override;
  std::unique_ptr<CatalogSource> MakeCatalogSource() override;
  std::unique_ptr<ChangeTracker> MakeChangeTracker() override;
  std::unique_ptr<BulkInsert> BeginBulkInsert(const std::string& table, const std::vector<std::string>& columns) override;
  std::int64_t RoundTrips() const override { return roundTrips_.Total(); }

  // Where this session is, for messages: "host:port/database" (never a password).
  const std::string& Where() const { return where_; }
  // The schema the session's unqualified names resolve to (its search_path's first).
  const std::string& Schema() const { return schema_; }

  pg_conn* Handle() const { return conn_; }

  // For PostgresStatement: a new name for a prepared statement, and the outcome of
  // a command (throws DatabaseError for a failed one; RESULT is freed then).
  std::string NextStatementName();
  void Check(pg_result* result, const std::string& sql);
  // For PostgresStatement: prepares SQL as NAME and describes it in one round trip.
  // Returns the description's result and sets PREPARED to the prepare's; the caller
  // checks and frees both.
  pg_result* PrepareAndDescribe(const std::string& name, const std::string& sql, pg_result** prepared);
  // For PostgresStatement: the prepared statement NAME is no longer used. The server is
  // told in batches (one round trip for many), and never inside a failed transaction,
  // which refuses every command but a rollback.
  void ForgetStatement(const std::string& name);
  // For the statements and loads of this session: one more wait for the server, for SQL.
  void CountRoundTrip(const std::string& sql) { roundTrips_.Count(sql); }

 private:
  pg_conn* conn_ = nullptr;
  std::string where_;
  std::string schema_;
  std::int64_t changes_ = 0;
  std::uint64_t statementCounter_ = 0;
  PostgresRoundTrips roundTrips_;
  std::vector<std::string> forgotten_;  // prepared statements not yet deallocated
};

}  // namespace quorvane::db
