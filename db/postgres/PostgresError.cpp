#include "db/postgres/PostgresError.h"

#include <libpq-fe.h>

#include <string_view>

namespace quorvane::db {
namespace {

std::string Field(const pg_result* result, int field) {
  const char* v = result ? PQresultErrorField(result, field) : nullptr;
  return v ? v : "";
}

// The first line of a libpq message, without its "FATAL:  " or "ERROR:  " prefix.
std::string FirstLine(std::string_view text) {
  if (const auto nl = text.find('\n'); nl != std::string_view::npos) text = text.substr(0, nl);
  for (std::string_view prefix : {"FATAL:  ", "ERROR:  "})
    if (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool PostgresStateIsFatal(const std::string& s) {
  // 08: connection exception; 57P0x: the server is shutting down or crashed; 53: out
  // of disk, memory or connections; 58: system (I/O) error; XX: internal error or
  // damaged data; 40: the transaction was rolled back (but see PostgresStateIsConflict);
  // 25P02: the transaction was already aborted by an earlier error.
  if (PostgresStateIsConflict(s)) return false;
  return s.starts_with("08") || s.starts_with("57P0") || s.starts_with("53") || s.starts_with("58") ||
         s.starts_with("XX") || s.starts_with("40") || s == "25P02";
}

bool PostgresStateIsConflict(const std::string& s) {
  // 40001: serialization failure; 40P01: deadlock detected. Either ends the failed
  // statement's (sub)transaction only; a savepoint taken before it is still there.
  return s == "40001" || s == "40P01";
}

DatabaseError PostgresError(pg_conn* conn, const pg_result* result, const std::string& sql) {
  std::string state = Field(result, PG_DIAG_SQLSTATE);
  std::string message = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (message.empty()) message = FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
  if (message.empty()) message = FirstLine(PQerrorMessage(conn));
  if (const std::string detail = Field(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty())
    message += " (" + detail + ")";
  // A session that broke reports no SQLSTATE: it counts as a connection failure.
  if (state.empty() && PQstatus(conn) != CONNECTION_OK) state = "08006";
  DatabaseError e(message, 1, sql);
  e.SetSqlState(state);
  e.SetFatal(PostgresStateIsFatal(state));
  e.SetConflict(PostgresStateIsConflict(state));
  return e;
}

std::string ConnectionWhere(pg_conn* conn) {
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  const char* db = PQdb(conn);
  std::string where = host && *host ? host : "localhost";
  if (port && *port) where += ":" + std::string(port);
  if (db && *db) where += "/" + std::string(db);
  return where;
}

DatabaseError ConnectionError(pg_conn* conn) {
  if (!conn) return DatabaseError("cannot connect to the PostgreSQL server: out of memory");
  const std::string text = PQerrorMessage(conn);
  const std::string host = PQhost(conn) ? PQhost(conn) : "";
  const std::string port = PQport(conn) ? PQport(conn) : "";
  const std::string db = PQdb(conn) ? PQdb(conn) : "";
  const std::string user = PQuser(conn) ? PQuser(conn) : "";
  const std::string at = "at " + (host.empty() ? std::string("localhost") : host) + " port " + port;
  // libpq's message: "connection to server at "h" (addr), port p failed: <reason>",
  // perhaps followed by a hint line; the reason follows the last "failed: ".
  std::string reason = text;
  if (const auto f = text.rfind("failed: "); f != std::string::npos) reason = text.substr(f + 8);
  reason = FirstLine(reason);
  std::string message;
  std::string state = "08001";
  if (Contains(text, "password authentication failed") || Contains(text, "authentication failed") ||
      Contains(text, "no password supplied") || Contains(text, "role \"") ) {
    message = "PostgreSQL authentication failed for user \"" + user + "\" " + at + ": " + reason;
    state = "28P01";
  } else if (Contains(text, "database \"") && Contains(text, "does not exist")) {
    message = "PostgreSQL database \"" + db + "\" does not exist on the server " + at;
    state = "3D000";
  } else {
    message = "cannot reach the PostgreSQL server " + at + ": " + reason;
  }
  DatabaseError e(message, 1);
  e.SetSqlState(state);
  return e;
}

}  // namespace quorvane::db
