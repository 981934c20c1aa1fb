// ChangeTracker: what a backend can tell about writes since a kept read, so that a
// dataset may serve rows it read earlier only while nothing can have changed them.
//
// OtherCommits() counts the commits of other programs noticed so far; the connection
// asks when it may have missed one (it holds no write transaction, or the backend
// lets others write beside it). RowsWritten() counts the rows this connection has
// written to a table, by any statement, the writes of triggers included. Equal counts
// at two moments mean nothing of that kind happened in between; a count may also grow
// without a change (it only has to be conservative). Made by Database::MakeChangeTracker
// and destroyed before its database. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::db {

class ChangeTracker {
 public:
  virtual ~ChangeTracker() = default;

  virtual std::uint64_t OtherCommits() = 0;
  // TABLE as stored; TEMPORARY: the connection's temporary table of that name.
  virtual std::uint64_t RowsWritten(const std::string& table, bool temporary) const = 0;
  // ROWS rows of TABLE written by the layer itself (a dataset's post), for a backend
  // that does not see its rows written; one that does (SQLite's hook) ignores this.
  virtual void NoteRowsWritten(const std::string& /*table*/, bool /*temporary*/, std::int64_t /*rows*/) {}
  // False while OtherCommits() grows on every call, so that no kept read can be
  // served again: reading ahead (rows for later records) would then only cost the
  // database work and the client a wait. Asked before each read ahead.
  virtual bool KeptReadsCanHold() const { return true; }
};

}  // namespace quorvane::db
