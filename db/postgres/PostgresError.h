// PostgresError: DatabaseErrors made from what a PostgreSQL server or libpq reports.
//
// A failed statement gives the server's primary message (with its detail, when there
// is one) and its SQLSTATE. Errors after which the open transaction or the session is
// gone (the connection broke, the server shut down or ran out of room, the transaction
// was rolled back) are Fatal(). A deadlock or a serialization failure is a Conflict():
// it ends the failed statement's savepoint only; a guarded unit runs again, a TRY
// never traps it, and outside a guard it ends the run like any unguarded error.
//
// A failed connection gives one line saying what a user must fix, naming the host, the
// port, the database and the user as libpq resolved them, never a password.
#pragma once

#include <string>

#include "db/DatabaseError.h"

struct pg_conn;
struct pg_result;

namespace quorvane::db {

// True for SQLSTATEs after which the run must stop (see above).
bool PostgresStateIsFatal(const std::string& sqlState);

// True for the SQLSTATEs of a deadlock and a serialization failure (see above).
bool PostgresStateIsConflict(const std::string& sqlState);

// The error of RESULT (a failed command) on CONN, for statement SQL.
DatabaseError PostgresError(pg_conn* conn, const pg_result* result, const std::string& sql);

// The one-line error of a connection attempt that failed.
DatabaseError ConnectionError(pg_conn* conn);

// "host:port/database" of CONN, for messages.
std::string ConnectionWhere(pg_conn* conn);

}  // namespace quorvane::db
