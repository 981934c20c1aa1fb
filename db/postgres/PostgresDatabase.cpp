#include "db/postgres/PostgresDatabase.h"

#include <libpq-fe.h>

#include <algorithm>
#include <functional>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/postgres/PostgresCatalogSource.h"
#include "db/postgres/PostgresChangeRecorder.h"
#include "db/postgres/PostgresChangeTracker.h"
#include "db/postgres/PostgresCopyIn.h"
#include "db/postgres/PostgresError.h"
#include "db/postgres/PostgresPrinter.h"
#include "db/postgres/PostgresSchema.h"
#include "db/postgres/PostgresStatement.h"
#include "db/postgres/RowKey.h"

namespace quorvane::db {

PostgresDatabase::PostgresDatabase(const std::string& uri, const SessionSettings& settings) {
  // Defaults first: a URI that states its own connect_timeout or application_name
  // overrides them (the expanded dbname's values win over earlier keywords).
  const std::string timeout = std::to_string(settings.connectTimeoutSeconds);
  const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {timeout.c_str(), "quorvane", uri.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  roundTrips_.Count("(connect)");
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    DatabaseError e = ConnectionError(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw e;
  }
  where_ = ConnectionWhere(conn_);
  std::string options;
  if (PQconninfoOption* info = PQconninfo(conn_)) {
    for (const PQconninfoOption* o = info; o->keyword; ++o)
      if (std::string_view(o->keyword) == "options" && o->val) options = o->val;
    PQconninfoFree(info);
  }
  Exec(SessionSetUp(settings, options));
  auto schema = Prepare("SELECT current_schema()");
  if (schema->Step() && !schema->Column(0).IsNull()) schema_ = schema->Column(0).Text();
}

PostgresDatabase::~PostgresDatabase() {
  if (conn_) PQfinish(conn_);
}

namespace {

// Prepared statements forgotten before the server is told, in one command.
constexpr std::size_t kDeallocateBatch = 64;
// The most one-row writes kept before they are sent on their own. A pipeline is sent
// whole before its answers are read, so both sides' socket buffers must hold what is
// in flight: a few hundred updates and their answers (with the rows a change list
// captures) stay well within them. A walk waits far sooner, for its next reads.
constexpr std::size_t kMostWritesKept = 256;

}  // namespace

pg_result* PostgresDatabase::PrepareAndDescribe(const std::string& name, const std::string& sql,
                                                pg_result** prepared) {
  FlushDeferred();
  roundTrips_.Count("(prepare) " + sql);
  *prepared = nullptr;
  if (PQenterPipelineMode(conn_) != 1) {
    // Not possible (a result still pending): two round trips as before.
    *prepared = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    roundTrips_.Count("(describe) " + sql);
    return PQdescribePrepared(conn_, name.c_str());
  }
  pg_result* description = nullptr;
  if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr) == 1 &&
      PQsendDescribePrepared(conn_, name.c_str()) == 1 && PQpipelineSync(conn_) == 1) {
    *prepared = NextPipelineResult();
    description = NextPipelineResult();
    AwaitPipelineSync();
  }
  PQexitPipelineMode(conn_);
  return description;
}

// Each request's result is followed by a null; the sync ends the pipeline.
pg_result* PostgresDatabase::NextPipelineResult() {
  pg_result* result = PQgetResult(conn_);
  while (pg_result* extra = PQgetResult(conn_)) PQclear(extra);
  return result;
}

void PostgresDatabase::AwaitPipelineSync() {
  while (pg_result* r = PQgetResult(conn_)) {
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
}

void PostgresDatabase::ForgetStatement(const std::string& name) {
  forgotten_.push_back(name);
  // Kept savepoint commands go with a command whose outcome is checked, never here
  // (this runs in destructors, and its outcome is not looked at).
  if (forgotten_.size() < kDeallocateBatch || !conn_ || PQtransactionStatus(conn_) == PQTRANS_INERROR ||
      !deferred_.empty())
    return;
  std::string sql;
  for (const std::string& n : forgotten_) sql += "DEALLOCATE \"" + n + "\";";
  roundTrips_.Count("(deallocate)");
  PQclear(PQexec(conn_, sql.c_str()));
  forgotten_.clear();
}

std::string PostgresDatabase::NextStatementName() { return "qv_" + std::to_string(++statementCounter_); }

void PostgresDatabase::Check(pg_result* result, const std::string& sql) {
  NoteCommandOutcome(result, sql);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (recorder_ && status == PGRES_TUPLES_OK) recorder_->TakeRows(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    const char* n = PQcmdTuples(result);
    changes_ = n && *n ? std::stoll(n) : changes_;
    return;
  }
  DatabaseError e = PostgresError(conn_, result, sql);
  PQclear(result);
  throw e;
}

void PostgresDatabase::NoteCommandOutcome(pg_result* result, const std::string& sql) {
  const PGTransactionStatusType state = PQtransactionStatus(conn_);
  // The transaction a write sent ahead left short is over.
  if (state == PQTRANS_IDLE) lost_.reset();
  if (state == PQTRANS_INTRANS && !snapshot_ && sql == PostgresDialect().snapshotBeginWork &&
      result && PQresultStatus(result) == PGRES_COMMAND_OK) {
    snapshot_ = true;
    ++epoch_;
  } else if (state != PQTRANS_INTRANS && snapshot_) {
    // Committed, rolled back or failed: the next transaction sees a newer database.
    snapshot_ = false;
    ++epoch_;
  }
  if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) return;
  const std::string_view command = PQcmdStatus(result);
  const auto startsWith = [&](std::string_view word) { return command.substr(0, word.size()) == word; };
  if (startsWith("ROLLBACK") ||
      (writingTriggers_ && (startsWith("INSERT") || startsWith("UPDATE") || startsWith("DELETE") ||
                            startsWith("MERGE") || startsWith("TRUNCATE"))))
    ++unknownWrites_;
}

std::uint64_t PostgresDatabase::SnapshotEpoch() {
  if (!InSnapshot()) ++epoch_;
  return epoch_;
}

bool PostgresDatabase::InSnapshot() const {
  return snapshot_ && !lost_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS;
}

void PostgresDatabase::LookForWritingTriggers() { writingTriggers_ = HasWritingTriggers(); }

bool PostgresDatabase::HasWritingTriggers() {
  auto st = Prepare(
      "SELECT EXISTS (SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE p.proname NOT IN "
      "('RI_FKey_check_ins', 'RI_FKey_check_upd', 'RI_FKey_noaction_del', 'RI_FKey_noaction_upd', "
      "'RI_FKey_restrict_del', 'RI_FKey_restrict_upd') AND pg_catalog.pg_table_is_visible(t.tgrelid)) "
      "OR EXISTS (SELECT 1 FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class WHERE c.relkind IN ('r', 'p') "
      "AND pg_catalog.pg_table_is_visible(c.oid))");
  return !st->Step() || st->ColumnInteger(0) != 0;
}

namespace {

bool Deferrable(const std::string& sql) { return sql.starts_with("SAVEPOINT ") || sql.starts_with("RELEASE SAVEPOINT "); }

}  // namespace

void PostgresDatabase::Exec(std::string_view sql) {
  std::string text(sql);
  // A kept command reaches the change recorder when it is sent, in its place among the
  // statements whose rows the recorder takes as their answers come (NoteKeptSent).
  if (Deferrable(text) && PQtransactionStatus(conn_) == PQTRANS_INTRANS) {
    Kept command;
    command.sql = std::move(text);
    deferred_.push_back(std::move(command));
    return;
  }
  if (text == "ROLLBACK") {
    // Whatever is kept would be undone with the rest; sent now, a kept savepoint
    // command would fail in a failed transaction and keep the rollback from running.
    for (Kept& k : deferred_)
      if (k.statement)
        k.statement->Failed(DatabaseError("not run: the transaction was rolled back", 1, k.statement->Sql()));
    deferred_.clear();
    oneRowWritesKept_ = 0;
  } else if (lost_) {
    // A transaction a write sent ahead left short is never committed, nor gone on with.
    throw DatabaseError(*lost_);
  }
  // Kept executions go in a pipeline of their own, which a simple query cannot carry.
  if (KeepsPrepared()) SendKeptPipeline();
  // The kept commands first, in the same simple query: the server runs them in order
  // and stops at the first that fails, whose error is the result.
  std::string sent;
  for (const Kept& d : deferred_) {
    sent += d.sql + ";";
    NoteKeptSent(d.sql);
  }
  deferred_.clear();
  if (recorder_) recorder_->NoteCommand(text);
  sent += text;
  roundTrips_.Count(text);
  pg_result* r = PQexec(conn_, sent.c_str());
  Check(r, text);
  // COMMIT of a transaction that an error aborted succeeds as a ROLLBACK: its work is
  // gone, which must never pass for stored.
  const bool rolledBack = text == "COMMIT" && std::string_view(PQcmdStatus(r)) == "ROLLBACK";
  PQclear(r);
  if (rolledBack && recorder_) recorder_->NoteCommand("ROLLBACK");
  if (rolledBack)
    throw DatabaseError("COMMIT rolled back a transaction that an earlier error had aborted", 1, text).SetFatal();
}

void PostgresDatabase::ReclaimSpace(const std::string& table) {
  // Every page is read, also those the last vacuum left empty (and so marked as seen
  // whole): skipped, they would keep the row count the planner estimates by at the
  // table's largest filling, and the next statements on it would be planned for that.
  Exec("VACUUM (TRUNCATE false, DISABLE_PAGE_SKIPPING) " + QuoteName(table));
}

std::vector<std::string> PostgresDatabase::IndexColumnsOutsideTextRule(const std::string& index) {
  auto companion = Prepare("SELECT 1 FROM pg_catalog.pg_class WHERE relkind = 'i' AND relname = $1 "
                           "AND pg_catalog.pg_table_is_visible(oid)");
  companion->Bind(1, Value(index + std::string(kTextRuleIndexSuffix)));
  if (companion->Step()) return {};
  auto columns = Prepare(
      "SELECT a.attname FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i ON i.oid = x.indexrelid "
      "JOIN pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = ANY (x.indkey) "
      "WHERE i.relname = $1 AND pg_catalog.pg_table_is_visible(i.oid) "
      "ORDER BY array_position(x.indkey::int2[], a.attnum)");
  columns->Bind(1, Value(index));
  std::vector<std::string> names;
  while (columns->Step()) names.push_back(columns->Column(0).Text());
  return names;
}

void PostgresDatabase::FlushDeferred() {
  if (deferred_.empty()) return;
  if (KeepsPrepared()) {
    SendKeptPipeline();
    return;
  }
  std::string sent;
  for (const Kept& d : deferred_) {
    sent += (sent.empty() ? "" : ";") + d.sql;
    NoteKeptSent(d.sql);
  }
  deferred_.clear();
  roundTrips_.Count("(savepoints)");
  Check(PQexec(conn_, sent.c_str()), sent);
}

bool PostgresDatabase::KeepsExecutions() const {
  return std::any_of(deferred_.begin(), deferred_.end(), [](const Kept& k) { return k.statement != nullptr; });
}

bool PostgresDatabase::KeepsPrepared() const { return KeepsExecutions() || oneRowWritesKept_ > 0; }

void PostgresDatabase::SendWithoutWaiting(PostgresStatement* statement, std::string name, EncodedParams params) {
  Kept k;
  k.sql = std::move(name);
  k.statement = statement;
  k.params = std::move(params);
  deferred_.push_back(std::move(k));
}

void PostgresDatabase::SendOneRowWrite(std::string name, const std::string& sql, EncodedParams params,
                                       std::string noRow) {
  Kept k;
  k.sql = std::move(name);
  k.params = std::move(params);
  k.oneRow = true;
  k.text = sql;
  k.noRow = std::move(noRow);
  deferred_.push_back(std::move(k));
  if (++oneRowWritesKept_ >= kMostWritesKept) SendKeptPipeline();
}

void PostgresDatabase::NoteKeptSent(const std::string& command) {
  if (recorder_) recorder_->NoteCommand(command);
}

void PostgresDatabase::DropUnsent(PostgresStatement* statement) {
  std::erase_if(deferred_, [&](const Kept& k) { return k.statement == statement; });
}

bool PostgresDatabase::SendKept(const Kept& k) {
  if (!k.statement && !k.oneRow)
    return PQsendQueryParams(conn_, k.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  // libpq copies the values into its buffer as it sends.
  const std::vector<const char*> values = k.params.Pointers();
  return PQsendQueryPrepared(conn_, k.sql.c_str(), k.params.Count(), values.data(), k.params.lengths.data(),
                             k.params.formats.data(), 0) == 1;
}

void PostgresDatabase::TakeOneRowAnswer(const Kept& k, pg_result* r, bool sent) {
  // After a failure the server skipped the rest (PGRES_PIPELINE_ABORTED): the first
  // failure is the one kept.
  if (!r || PQresultStatus(r) == PGRES_PIPELINE_ABORTED) {
    PQclear(r);
    if (!lost_)
      lost_ = DatabaseError(sent ? "not run: a statement sent before it failed"
                                 : "could not send the statement: " + std::string(PQerrorMessage(conn_)),
                            1, k.text);
    if (lost_) lost_->SetSentAheadLost();
    return;
  }
  try {
    Check(r, k.text);
    const char* n = PQcmdTuples(r);
    const bool one = n && std::string_view(n) == "1";
    PQclear(r);
    if (!one && !lost_) lost_ = DatabaseError(k.noRow, 1, k.text);
  } catch (const DatabaseError& e) {
    if (!lost_) lost_ = e;
  }
  if (lost_) lost_->SetSentAheadLost();
}

void PostgresDatabase::SendKeptPipeline() { SendKeptWith({}); }

pg_result* PostgresDatabase::SendKeptWith(const std::function<bool()>& sendRequest) {
  std::vector<Kept> kept = std::move(deferred_);
  deferred_.clear();
  oneRowWritesKept_ = 0;
  // A request of its own counts its round trip where it is made.
  if (!sendRequest) roundTrips_.Count("(pipeline)");
  if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1)
    throw DatabaseError("cannot send requests in a pipeline: " + std::string(PQerrorMessage(conn_)));
  bool sent = true;
  for (std::size_t i = 0; i < kept.size() && sent; ++i) sent = SendKept(kept[i]);
  sent = sent && (!sendRequest || sendRequest()) && PQpipelineSync(conn_) == 1;
  // The answers are looked at once the pipeline is over, when the session's state
  // says again whether a transaction is open.
  std::vector<pg_result*> results;
  for (std::size_t i = 0; i < kept.size(); ++i) results.push_back(sent ? NextPipelineResult() : nullptr);
  pg_result* result = sent && sendRequest ? NextPipelineResult() : nullptr;
  if (sent) AwaitPipelineSync();
  PQexitPipelineMode(conn_);
  pg_result* failed = nullptr;  // the first kept command that failed
  std::string failedSql;
  bool statementFailed = false;  // a kept statement failed: its caller hears of it
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Kept& k = kept[i];
    pg_result* r = results[i];
    if (k.oneRow) {
      TakeOneRowAnswer(k, r, sent);
      continue;
    }
    if (!k.statement) {
      const bool done = r && PQresultStatus(r) == PGRES_COMMAND_OK;
      if (done) NoteKeptSent(k.sql);
      // A command the server skipped after a statement's failure is that statement's
      // to report, by its own Collect.
      const bool skipped = statementFailed && (!r || PQresultStatus(r) == PGRES_PIPELINE_ABORTED);
      if (!failed && !done && !skipped) {
        failed = r;
        failedSql = k.sql;
      } else {
        PQclear(r);
      }
      continue;
    }
    const std::string& sql = k.statement->Sql();
    // After a failure the server skips the rest (PGRES_PIPELINE_ABORTED).
    if (!r || PQresultStatus(r) == PGRES_PIPELINE_ABORTED) {
      PQclear(r);
      k.statement->Failed(DatabaseError(sent ? "not run: a statement sent before it failed"
                                             : "could not send the statement: " + std::string(PQerrorMessage(conn_)),
                                        1, sql));
      continue;
    }
    try {
      Check(r, sql);
      k.statement->Answered(r);
    } catch (const DatabaseError& e) {
      k.statement->Failed(e);
      statementFailed = true;
    }
  }
  if (lost_) {
    PQclear(failed);
    PQclear(result);
    throw DatabaseError(*lost_);
  }
  if (failed) {
    PQclear(result);
    Check(failed, failedSql);  // throws
  }
  return result;
}

pg_result* PostgresDatabase::ExecPrepared(const std::string& name, int count, const char* const* values,
                                          const int* lengths, const int* formats) {
  if (lost_) throw DatabaseError(*lost_);
  // Executions a caller collects go in a pipeline of their own: their failure is
  // theirs, not this request's.
  if (KeepsExecutions()) SendKeptPipeline();
  if (deferred_.empty() || PQenterPipelineMode(conn_) != 1) {
    FlushDeferred();
    return PQexecPrepared(conn_, name.c_str(), count, values, lengths, formats, 0);
  }
  // The kept savepoint commands and one-row writes, then this request, in one pipeline.
  return SendKeptWith(
      [&] { return PQsendQueryPrepared(conn_, name.c_str(), count, values, lengths, formats, 0) == 1; });
}

std::unique_ptr<Statement> PostgresDatabase::Prepare(std::string_view sql) {
  return std::make_unique<PostgresStatement>(*this, sql);
}

bool PostgresDatabase::AutoCommit() const { return PQtransactionStatus(conn_) == PQTRANS_IDLE; }

bool PostgresDatabase::TransactionFailed() const { return lost_ || PQtransactionStatus(conn_) == PQTRANS_INERROR; }

// PostgreSQL: an error aborts the open transaction; writers lock rows, not the
// database; nulls sort last; parameters are "$N" and the printer states their types;
// rows are named by the key column that quorvane-db create gives the tables (the
// physical address changes on every update).
const Dialect& PostgresDialect() {
  static const Dialect postgres{.failedStatementAbortsTransaction = true,
                                .oneWriterExcludesAll = false,
                                .nullsSortFirst = false,
                                .typedParameters = true,
                                .rowIdentity = std::string(kRowKeyColumn),
                                .parameterPrefix = '$',
                                .beginWork = "BEGIN",
                                .snapshotBeginWork = "BEGIN ISOLATION LEVEL REPEATABLE READ",
                                .textRulePrefix = "(rtrim(",
                                .textRuleSuffix = ", ' ') COLLATE \"C\")",
                                .textRuleOnBothSides = true,
                                .isSame = " IS NOT DISTINCT FROM ",
                                .isDifferent = " IS DISTINCT FROM ",
                                .trueSql = "TRUE",
                                .falseSql = "FALSE"};
  return postgres;
}

const Dialect& PostgresDatabase::GetDialect() const { return PostgresDialect(); }

// The printer's SQL calls only PostgreSQL's own functions: nothing to install.
std::unique_ptr<sql::BackendPrinter> PostgresDatabase::MakeEnginePrinter() {
  return sql::MakePostgresPrinter([this] { return Capture(); });
}

WriteCapture* PostgresDatabase::Capture() { return recorder_; }

std::unique_ptr<CatalogSource> PostgresDatabase::MakeCatalogSource() {
  return std::make_unique<PostgresCatalogSource>(*this);
}

std::unique_ptr<BulkInsert> PostgresDatabase::BeginBulkInsert(const std::string& table,
                                                              const std::vector<std::string>& columns) {
  return std::make_unique<PostgresCopyIn>(*this, table, columns);
}

std::unique_ptr<ChangeTracker> PostgresDatabase::MakeChangeTracker() {
  return std::make_unique<PostgresChangeTracker>(*this);
}

}  // namespace quorvane::db
