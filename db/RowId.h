// RowId: the identity of one row of a table, as the database backend gives it.
//
// The cursor keeps it for the current record and for every row it keeps, breaks ties
// of its index order with it (the keyset step), and names the row by it when it posts,
// reloads on Cancel or fetches a field asked for late. A backend decides what it is:
// the row number of SQLite, a key column where the physical address of a row changes
// on every update. The cursor only reads it from the first column of a row it fetched,
// compares it and binds it back; it never computes with it. The value check names the
// rows it reports by it too.
#pragma once

#include <compare>
#include <cstdint>

#include "db/Value.h"

namespace quorvane::db {

class RowId {
 public:
  RowId() = default;
  explicit RowId(std::int64_t key) : key_(key) {}

  // The value that names this row when bound as a statement's parameter.
  Value AsValue() const { return Value(key_); }
  // The number reports show for the row (the run's summary, its JSON report): SQLite's
  // row number, the key on a server. For showing only.
  std::int64_t Number() const { return key_; }

  friend auto operator<=>(const RowId&, const RowId&) = default;

 private:
  std::int64_t key_ = 0;
};

}  // namespace quorvane::db
