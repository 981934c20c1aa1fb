/*
 * Wraps one statement prepared on the server. The constructor prepares and describes it, and Bind
 * fills params_ by 1-based index. Step and Run execute synchronously through Execute whenever no
 * result is held. Send instead hands the encoded parameters to the PostgresDatabase queue; the
 * database later calls Answered or Failed, and Collect flushes that queue and rethrows a stored
 * error. result_ holds the fetched rows and row_ is the cursor: -1 before the first row, and equal
 * to the row count once past the end.
 */
#include "db/postgres/PostgresStatement.h"

#include <libpq-fe.h>

#include "db/DatabaseError.h"
#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresValues.h"

namespace quorvane::db {

PostgresStatement::PostgresStatement(PostgresDatabase& db, std::string_view sql)
    : db_(&db), sql_(sql), name_(db.NextStatementName()) {
  // The statement is prepared and described in one round trip: both requests go out in
  // a pipeline and the results come back together. A failed prepare fails the
  // description too; the prepare's error is the one reported.
  pg_result* prepared = nullptr;
  description_ = db.PrepareAndDescribe(name_, sql_, &prepared);
  try {
    db.Check(prepared, sql_);
  } catch (...) {
    // A failed prepare frees the description here and rethrows the prepare's error.
    PQclear(description_);
    description_ = nullptr;
    throw;
  }
  PQclear(prepared);
  try {
    db.Check(description_, sql_);
  } catch (...) {
    description_ = nullptr;
    // The prepare succeeded, so a statement exists on the server; its name is handed to
    // ForgetStatement before the description's error is rethrown.
    db.ForgetStatement(name_);
    throw;
  }
  // The server's description gives the number of $n parameters, so params_ holds one slot per
  // parameter; an unbound slot keeps a default-constructed Value.
  parameterCount_ = PQnparams(description_);
  params_.resize(static_cast<std::size_t>(parameterCount_));
}

PostgresStatement::~PostgresStatement() {
  if (queued_) db_->DropUnsent(this);
  PQclear(result_);
  PQclear(description_);
  // The server keeps a prepared statement for the session; the database forgets it
  // with others at its next convenient round trip.
  db_->ForgetStatement(name_);
}

void PostgresStatement::Bind(int index, const Value& value) {
  // Indexes are 1-based like $1..$n: with parameterCount_ 3, Bind(3, v) writes params_[2] and
  // Bind(4, v) throws.
  if (index < 1 || index > parameterCount_)
    throw DatabaseError("parameter " + std::to_string(index) + " out of range", 1, sql_);
  params_[static_cast<std::size_t>(index - 1)] = value;
}

void PostgresStatement::Execute() {
  const EncodedParams e = EncodeParams(params_);
  // The pointers point into e.texts, so e must outlive the ExecPrepared call below.
  const std::vector<const char*> values = e.Pointers();
  PQclear(result_);
  result_ = nullptr;
  db_->CountRoundTrip(sql_);
  pg_result* r = db_->ExecPrepared(name_, e.Count(), values.data(), e.lengths.data(), e.formats.data());
  // If Check throws, result_ stays null and executed_ stays false, so a later Step runs the
  // statement again.
  db_->Check(r, sql_);
  result_ = r;
  executed_ = true;
  // The first Step moves row_ from -1 to row 0.
  row_ = -1;
}

void PostgresStatement::Send() {
  // An earlier Send still waiting for its answer is collected first, which rethrows its error if
  // it failed.
  if (queued_) Collect();
  PQclear(result_);
  result_ = nullptr;
  executed_ = false;
  error_.reset();
  db_->SendWithoutWaiting(this, name_, EncodeParams(params_));
  queued_ = true;
}

bool PostgresStatement::SendOneRowWrite(const std::string& noRow) {
  if (queued_) Collect();
  db_->SendOneRowWrite(name_, sql_, EncodeParams(params_), noRow);
  return true;
}

void PostgresStatement::Collect() {
  if (queued_) db_->FlushDeferred();
  // queued_ is cleared only by Answered or Failed; if the flush delivered neither, the send counts
  // as unanswered.
  if (queued_) throw DatabaseError("the statement sent was not answered", 1, sql_);
  if (error_) {
    const DatabaseError e = *error_;
    error_.reset();
    throw e;
  }
}

void PostgresStatement::Answered(pg_result* result) {
  PQclear(result_);
  result_ = result;
  executed_ = true;
  // row_ is set past the last row, so a Step after an answered Send returns false at once instead
  // of walking the rows.
  row_ = PQntuples(result);
  queued_ = false;
}

void PostgresStatement::Failed(const DatabaseError& error) {
  error_ = error;
  queued_ = false;
}

bool PostgresStatement::Step() {
  if (queued_) Collect();
  if (!executed_) Execute();
  if (row_ + 1 >= PQntuples(result_)) {
    // row_ stays pinned at the row count, so repeated Steps keep returning false and Column gives
    // a default Value.
    row_ = PQntuples(result_);
    return false;
  }
  ++row_;
  return true;
}

void PostgresStatement::Run() {
  if (queued_) Collect();
  if (!executed_) Execute();
  // Run executes without reading any rows; with row_ past the end, Step stays false until Reset.
  row_ = PQntuples(result_);
}

void PostgresStatement::Reset() {
  // An execution still queued is dropped: it never reaches the server.
  if (queued_) db_->DropUnsent(this);
  queued_ = false;
  error_.reset();
  PQclear(result_);
  result_ = nullptr;
  executed_ = false;
  row_ = -1;
}

const pg_result* PostgresStatement::Shape() const { return result_ ? result_ : description_; }

int PostgresStatement::ColumnCount() const { return PQnfields(Shape()); }

std::string PostgresStatement::ColumnName(int i) const {
  const char* name = PQfname(Shape(), i);
  return name ? name : "";
}

Value PostgresStatement::Column(int i) const {
  // No result yet, or any row or column out of range, gives a default Value instead of throwing.
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || i < 0 || i >= PQnfields(result_)) return Value();
  if (PQgetisnull(result_, row_, i)) return Value();
  return DecodeValue(PQgetvalue(result_, row_, i), PQgetlength(result_, row_, i), PQftype(result_, i));
}

std::int64_t PostgresStatement::ColumnInteger(int i) const {
  const Value v = Column(i);
  if (v.IsInteger()) return v.Integer();
  // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2. Text, bytes and null values
  // give 0.
  if (v.IsReal()) return static_cast<std::int64_t>(v.Real());
  return 0;
}

}  // namespace quorvane::db
