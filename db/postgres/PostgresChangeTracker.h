// PostgresChangeTracker: the change tracker of a PostgreSQL session (ChangeTracker.h).
//
// Other programs write beside the run on a server, and a read-committed session sees
// their commits from one statement to the next. Within a repeatable-read transaction
// (a grouped transaction begun with the dialect's snapshotBeginWork) every read sees
// the one snapshot the transaction took, changed only by the session's own writes: so
// OtherCommits() stays the same for the life of such a transaction and changes at its
// end, and on every call outside one (kept reads are then never served again, and
// datasets do not read ahead). A write of another program after the snapshot can never
// be posted over: the server refuses the session's write of that row (a serialization
// failure, which the guards retry in a new transaction).
//
// The session's own writes: the server does not say which rows a statement wrote, so
// the layer's posts are counted as it notes them, script statements by the
// connection (per table they name), and everything else that may have written
// (rollbacks to a savepoint; every write where triggers or rules may write further)
// counts for every table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "db/ChangeTracker.h"
#include "db/postgres/PostgresDatabase.h"

namespace quorvane::db {

class PostgresChangeTracker final : public ChangeTracker {
 public:
  explicit PostgresChangeTracker(PostgresDatabase& db) : db_(db) { db_.LookForWritingTriggers(); }

  std::uint64_t OtherCommits() override { return db_.SnapshotEpoch(); }
  std::uint64_t RowsWritten(const std::string& table, bool temporary) const override {
    const auto it = written_.find({temporary, table});
    return db_.UnknownWrites() + (it == written_.end() ? 0 : it->second);
  }
  void NoteRowsWritten(const std::string& table, bool temporary, std::int64_t rows) override {
    written_[{temporary, table}] += static_cast<std::uint64_t>(rows);
  }
  bool KeptReadsCanHold() const override { return db_.InSnapshot(); }

 private:
  PostgresDatabase& db_;
  std::map<std::pair<bool, std::string>, std::uint64_t> written_;
};

}  // namespace quorvane::db
