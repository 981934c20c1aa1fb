// RowKey: the column that identifies a row of a table on PostgreSQL.
//
// The physical address of a row (ctid) changes on every update, so a row is named by a
// key column of its own: a bigint identity that fills itself, so that other programs
// that insert rows without knowing it keep working. quorvane-db create gives every
// table one; check reports a table without it. The catalogue does not list it among a
// table's columns, so that scripts filling a table by position never see it.
#pragma once

#include <string_view>

namespace quorvane::db {

inline constexpr std::string_view kRowKeyColumn = "qv_row_id";

}  // namespace quorvane::db
