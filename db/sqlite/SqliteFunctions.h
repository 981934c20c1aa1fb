// SqliteFunctions: the dialect's value rules as SQL functions of a SQLite connection.
//
// The SQLite printer emits these where SQLite's own behaviour differs from the
// dialect's: qv_div and qv_mod (real division and remainder, an error on zero),
// qv_round (halves away from zero), qv_int and qv_money (the integer and money casts
// and stores), qv_date (text read as a date, an error when it is none), qv_days (date
// minus date in whole days), qv_adddays, qv_like (case-sensitive LIKE) and qv_right;
// and the aggregates qv_sum and qv_avg (SqliteSums.h). All are deterministic.
#pragma once

struct sqlite3;

namespace quorvane::db::sql {

// Registers the functions on HANDLE; throws DatabaseError when SQLite refuses.
void RegisterSqliteFunctions(sqlite3* handle);

}  // namespace quorvane::db::sql
