// SqliteSums: the dialect's SUM and AVG as aggregate functions of a SQLite connection.
//
// SQLite's own sum() adds reals in the order the rows arrive, so its result changes
// with the order of the rows. qv_sum adds exactly (ExactSum): the same rows give the
// same figure in every order, as PostgreSQL's numeric sum does. Otherwise it is sum():
// nulls are skipped, no row (or only nulls) gives null, integers alone give an integer
// (an error when the total is beyond the integer range), any real term makes the
// result real. qv_avg is qv_sum divided by the count of its terms, a real.
#pragma once

struct sqlite3;

namespace quorvane::db::sql {

// Registers qv_sum and qv_avg on HANDLE; throws DatabaseError when SQLite refuses.
void RegisterSqliteSums(sqlite3* handle);

}  // namespace quorvane::db::sql
