// RedoableWalk: a walk over a table, one guarded unit per record, whose posts go
// ahead on a server (Connection::SetPostsAhead) and which does its open group again
// when one of them was lost.
//
// Before each record it notes where it is (the record before, as a bookmark, and the
// pass's counts in the report); the note of the record the open group began with is
// kept. When a post sent ahead failed, or a unit that took no savepoint failed after
// it wrote, the error comes marked SentAheadLost from whatever waited next: the walk
// then rolls the group back whole, puts the pass's counts and failures back as they
// were before that record, goes back to it, and does the records again with posts
// waiting for their answers up to the record where the error came. So a record whose
// post failed fails alone with its own reason, or is retried after a conflict, as it
// would have been had its post waited. Every post that went ahead belongs to the open
// group: a commit sends them and checks their answers first.
//
// Where posts never go ahead (SQLite), it is a plain walk with snapshot groups.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

class RunReport;
namespace db {
class Connection;
class Table;
}  // namespace db

struct RedoableWalk {
  db::Connection& connection;
  db::Table& table;    // walked from its first record; no master link
  RunReport& report;
  std::string pass;    // whose counts and failures go back with a group done again
  // Does the current record; FIRST_TIME: not done again after a rollback (what shows
  // progress moves on then only). Any error it lets out ends the walk, but one marked
  // SentAheadLost.
  std::function<void(bool firstTime)> doRecord;
  // After each record, the first time it is done (progress).
  std::function<void()> afterRecord;
  // Between records: true when a stop was asked for. The open group is committed
  // first (its posts answered, or the group done again), so that what was counted
  // done is stored when the record's own check then stops the walk.
  std::function<bool()> stopRequested;

  // Walks every record, in snapshot groups with posts ahead, and commits the last
  // group. Leaves both settings off.
  void Run();
};

}  // namespace quorvane
