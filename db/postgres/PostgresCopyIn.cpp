/*
 * Loads rows into one table through COPY FROM STDIN in text form. The constructor sends any
 * deferred commands, then starts the COPY and requires the server to switch to copy-in. Add writes
 * each row into a buffer as escaped values separated by tabs, and sends the buffer once it reaches
 * about 64 KiB. Finish sends what is left, ends the copy and checks the server's result. A load
 * still open at destruction is ended as failed.
 */
#include "db/postgres/PostgresCopyIn.h"

#include <libpq-fe.h>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/postgres/PostgresDatabase.h"
#include "db/postgres/PostgresError.h"
#include "db/postgres/PostgresValues.h"

namespace quorvane::db {

namespace {

// Rows are sent in pieces of about this size.
constexpr std::size_t kSendBytes = 1 << 16;

// A raw tab would split the column and a raw newline would end the row, so each is sent as a
// backslash sequence: "a<tab>b" goes out as a, backslash, t, b.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
}

void AppendValue(std::string& out, const Value& v) {
  if (v.IsNull()) {
    out += "\\N";
    return;
  }
  if (v.IsBlob()) {
    static const char* kHex = "0123456789abcdef";
    // COPY's text unescaping removes one backslash, so the server reads bytea hex input; bytes
    // 0x0a 0xff are sent as \\x0aff.
    out += "\\\\x";
    for (unsigned char b : v.Bytes()) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    return;
  }
  bool binary = false;
  AppendEscaped(out, EncodeValue(v, &binary));
}

}  // namespace

PostgresCopyIn::PostgresCopyIn(PostgresDatabase& db, const std::string& table, const std::vector<std::string>& columns)
    : db_(db) {
  std::string names;
  for (const std::string& c : columns) names += (names.empty() ? "" : ", ") + QuoteName(c);
  sql_ = "COPY " + QuoteName(table) + " (" + names + ") FROM STDIN";
  db_.FlushDeferred();
  db_.CountRoundTrip(sql_);
  pg_result* r = PQexec(db_.Handle(), sql_.c_str());
  // Any other status means the server refused the command (for example, an unknown column). The
  // error is built before the result is freed.
  if (PQresultStatus(r) != PGRES_COPY_IN) {
    DatabaseError e = PostgresError(db_.Handle(), r, sql_);
    PQclear(r);
    throw e;
  }
  PQclear(r);
  open_ = true;
}

PostgresCopyIn::~PostgresCopyIn() {
  // An abandoned load is ended as failed: the server undoes it.
  if (open_) {
    PQputCopyEnd(db_.Handle(), "load abandoned");
    while (pg_result* r = PQgetResult(db_.Handle())) PQclear(r);
  }
}

void PostgresCopyIn::Add(const std::vector<Value>& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) buffer_ += '\t';
    AppendValue(buffer_, row[i]);
  }
  buffer_ += '\n';
  if (buffer_.size() >= kSendBytes) Flush();
}

void PostgresCopyIn::Flush() {
  if (buffer_.empty()) return;
  if (PQputCopyData(db_.Handle(), buffer_.data(), static_cast<int>(buffer_.size())) != 1)
    throw DatabaseError(std::string("COPY failed: ") + PQerrorMessage(db_.Handle()), 1, sql_);
  buffer_.clear();
}

void PostgresCopyIn::Finish() {
  Flush();
  // Cleared before ending, so if this throws, the destructor does not end the copy a second time.
  open_ = false;
  if (PQputCopyEnd(db_.Handle(), nullptr) != 1)
    throw DatabaseError(std::string("COPY failed: ") + PQerrorMessage(db_.Handle()), 1, sql_);
  db_.CountRoundTrip("(end) " + sql_);
  // The first result carries the load's outcome. The rest are drained before Check throws on a
  // value its column rejects.
  pg_result* r = PQgetResult(db_.Handle());
  pg_result* next = nullptr;
  while ((next = PQgetResult(db_.Handle()))) PQclear(next);
  db_.Check(r, sql_);
  PQclear(r);
}

}  // namespace quorvane::db
