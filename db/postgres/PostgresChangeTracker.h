// PostgresChangeTracker: the change tracker of a PostgreSQL session (ChangeTracker.h).
//
// Other programs write beside the run on a server, and a read-committed session sees
// their commits from one statement to the next, inside a transaction as well. Nothing
// tells this session that a table was committed to, so every question is answered
// "something may have changed": OtherCommits() grows on every call. Kept reads are
// therefore never served again (a dataset reads the row afresh), which is never stale,
// and datasets do not read ahead; keeping reads within one repeatable-read transaction
// is left to a faster version.
#pragma once

#include <cstdint>
#include <string>

#include "db/ChangeTracker.h"

namespace quorvane::db {

class PostgresChangeTracker final : public ChangeTracker {
 public:
  std::uint64_t OtherCommits() override { return ++asked_; }
  std::uint64_t RowsWritten(const std::string&, bool) const override { return 0; }
  bool KeptReadsCanHold() const override { return false; }

 private:
  std::uint64_t asked_ = 0;
};

}  // namespace quorvane::db
