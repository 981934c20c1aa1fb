// PostgresTypes: the column kinds of the conventions and PostgreSQL's types.
//
// A kind is read from a column's type, never from its name (a site's tables may have
// been made by another program): bigint, integer and smallint are integers, double
// precision and real floats, numeric with 4 decimals money (never the `money` type,
// a locale type with 2 decimals), other numerics with no decimals integers and the
// rest floats, character varying(n) and character(n) text of width n, text memo,
// boolean logical, date, time, bytea. quorvane-db create writes the other way.
#pragma once

#include <string>
#include <string_view>

#include "db/ColumnKind.h"

namespace quorvane::db {

// The kind of a column of type TYPNAME (pg_type.typname: "int8", "varchar", "bpchar",
// "numeric" ...) with type modifier TYPMOD (pg_attribute.atttypmod, -1 when none).
ColumnType PostgresColumnType(std::string_view typname, int typmod);

// The PostgreSQL type that holds a column of TYPE.
std::string PostgresTypeName(ColumnType type);

}  // namespace quorvane::db
