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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/postgres/PostgresRoundTrips.h"
#include "db/postgres/PostgresSession.h"
#include "db/postgres/PostgresValues.h"

struct pg_conn;
struct pg_result;

namespace quorvane::db {

class PostgresChangeRecorder;
class PostgresStatement;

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
  WriteCapture* Capture() override;
  bool SendsWithoutWaiting() const override { return true; }
  // The run compares text by the rule in its SQL, which only the index's companion
  // under the rule (PostgresSchema.h) serves: without it, every column of the index.
  std::vector<std::string> IndexColumnsOutsideTextRule(const std::string& index) override;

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

  // SAVEPOINT and RELEASE SAVEPOINT inside an open transaction answer nothing the run
  // waits for: Exec keeps them and sends them ahead of the next command, in its round
  // trip (a guarded order then costs no wait of its own for them). An error of one of
  // them is raised by that next command. ExecPrepared runs the prepared statement NAME
  // so (in a pipeline, where some are kept); FlushDeferred sends them on their own,
  // for a command that cannot take them along. Both throw DatabaseError.
  pg_result* ExecPrepared(const std::string& name, int count, const char* const* values, const int* lengths,
                          const int* formats);
  void FlushDeferred();
  // For PostgresStatement::Send: the execution of the prepared statement NAME with
  // PARAMS joins the kept requests, in order; its
  // answer goes to STATEMENT (Answered or Failed) when the kept requests are sent
  // (with the next request that waits, or FlushDeferred), in one pipeline. After a
  // request that fails the server runs none of the rest: each of them fails as not
  // run. A kept savepoint command that fails is raised by the request that sent it,
  // as before. DropUnsent takes STATEMENT's execution out of the queue unsent.
  void SendWithoutWaiting(PostgresStatement* statement, std::string name, EncodedParams params);
  void DropUnsent(PostgresStatement* statement);
  // For PostgresStatement::SendOneRowWrite: the execution of NAME (whose text is SQL)
  // with PARAMS joins the kept requests and goes with the next request that waits, in
  // its pipeline. Its answer is checked then: an error or a row count other than one
  // (NO_ROW says so) is kept as SentAheadError, and that request, and every request
  // after it but a rollback, throws it (marked SentAheadLost) until the transaction
  // ends; COMMIT is refused. A ROLLBACK drops what is kept unsent.
  void SendOneRowWrite(std::string name, const std::string& sql, EncodedParams params, std::string noRow);
  const DatabaseError* SentAheadError() const override { return lost_ ? &*lost_ : nullptr; }
  // VACUUM without giving pages back to the file system, which would take a lock
  // that shuts other sessions out of the table for a moment.
  bool DeletedRowsKeepSpace() const override { return true; }
  void ReclaimSpace(const std::string& table) override;

  // For the change tracker (PostgresChangeTracker.h). SnapshotEpoch(): equal answers
  // mean that both reads saw one snapshot: the session is in the same repeatable-read
  // transaction (begun by the dialect's snapshotBeginWork) as when it last answered.
  // Outside one every answer is new, as each statement may see other programs'
  // commits. InSnapshot(): such a transaction is open and not failed.
  std::uint64_t SnapshotEpoch();
  bool InSnapshot() const;
  // Writes of this session that no table's count can stand for: a rollback to a
  // savepoint (it undoes rows this session wrote), and, where the database has
  // triggers or rules that may write (WritesMayReachFurther), every write.
  std::uint64_t UnknownWrites() const { return unknownWrites_; }
  // Looks once whether any trigger or rule of the tables the session's statements
  // reach (those its search path shows) may write rows of other tables (or other rows)
  // than a statement names: from then on every write counts as an unknown one. A
  // trigger elsewhere fires only from a write there, which such a trigger would make.
  // Foreign-key checks do not count; cascading actions do.
  void LookForWritingTriggers();
  // Whether the database has such triggers or rules.
  bool HasWritingTriggers();

  // The change list recorded from this session's writes (PostgresChangeRecorder.h),
  // or null: it is told of every command Exec sends and given every result checked.
  void SetChangeRecorder(PostgresChangeRecorder* recorder) { recorder_ = recorder; }

 private:
  // In pipeline mode: the result of the next request sent (the caller frees it), and
  // the rest of the results up to the pipeline's sync.
  pg_result* NextPipelineResult();
  void AwaitPipelineSync();

  pg_conn* conn_ = nullptr;
  std::string where_;
  std::string schema_;
  std::int64_t changes_ = 0;
  std::uint64_t statementCounter_ = 0;
  PostgresRoundTrips roundTrips_;
  std::vector<std::string> forgotten_;  // prepared statements not yet deallocated
  // A request kept to go with the next one that waits: a savepoint command, or the
  // execution of a prepared statement that Send queued.
  struct Kept {
    std::string sql;  // the command, or the statement's name
    PostgresStatement* statement = nullptr;
    EncodedParams params;
    bool oneRow = false;  // a write of one row whose answer the session checks itself
    std::string text;     // its statement's text, for errors
    std::string noRow;    // its error when it writes no row
  };
  std::vector<Kept> deferred_;  // requests not yet sent, in order
  // Tells the change recorder of a kept command the server ran (or was sent).
  void NoteKeptSent(const std::string& command);
  std::size_t oneRowWritesKept_ = 0;  // of them, one-row writes
  bool KeepsExecutions() const;  // executions a statement collects are kept
  // Executions of prepared statements are kept (a statement's or one-row writes):
  // only a pipeline carries them.
  bool KeepsPrepared() const;
  // Sends K in the pipeline the session is in; false when libpq refused it.
  bool SendKept(const Kept& k);
  // Checks the answer R to the one-row write K (SENT: the pipeline went out), keeping
  // the first failure in lost_.
  void TakeOneRowAnswer(const Kept& k, pg_result* r, bool sent);
  // Sends the kept requests in one pipeline and hands out their answers.
  void SendKeptPipeline();
  // The same with the request SEND_REQUEST sends (false: libpq refused it) after them,
  // in the same pipeline (entered already or now); returns that request's result, for
  // the caller to check and free (null without one). A kept request that failed is
  // raised instead, its one-row writes' as SentAheadLost.
  pg_result* SendKeptWith(const std::function<bool()>& sendRequest);
  // See SnapshotEpoch and UnknownWrites.
  void NoteCommandOutcome(pg_result* result, const std::string& sql);
  std::uint64_t epoch_ = 0;
  bool snapshot_ = false;        // in a repeatable-read transaction of snapshotBeginWork
  std::uint64_t unknownWrites_ = 0;
  bool writingTriggers_ = false;
  PostgresChangeRecorder* recorder_ = nullptr;
  std::optional<DatabaseError> lost_;  // see SentAheadError
};

}  // namespace quorvane::db
