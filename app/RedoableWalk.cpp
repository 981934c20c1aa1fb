#include "app/RedoableWalk.h"

#include <optional>

#include "app/RunReport.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Table.h"

namespace quorvane {

namespace {

// What the walk had done before a record: to go back to when the group that began
// with that record is rolled back.
struct Checkpoint {
  std::optional<db::Table::Bookmark> before;  // the record before it (none: the first)
  RunReport::Mark report;
  std::int64_t record = 0;  // records the walk had gone through
};

// Leaves the walk's settings off however it ends.
struct WalkSettings {
  explicit WalkSettings(db::Connection& c) : connection(c) {
    connection.SetSnapshotGroups(true);
    connection.SetPostsAhead(true);
  }
  ~WalkSettings() {
    connection.SetPostsAhead(false);
    try {
      connection.SetSnapshotGroups(false);
    } catch (...) {
      // Only on the way out of a failed walk, whose error is the one reported.
    }
  }
  db::Connection& connection;
};

}  // namespace

void RedoableWalk::Run() {
  std::optional<db::Table::Bookmark> before;
  std::int64_t index = 0;       // records gone through (each once, after a redo too)
  std::int64_t counted = 0;     // records shown done
  std::int64_t waitUntil = -1;  // posts wait for their answers up to this record
  std::optional<Checkpoint> groupStart;
  WalkSettings settings(connection);
  table.First();
  for (;;) {
    const Checkpoint here{before, report.MarkOf(pass), index};
    const std::uint64_t group = connection.GroupSerial();
    try {
      if (table.Eof()) {
        // The last group's posts are answered before the walk counts them stored.
        connection.CommitWork();
        break;
      }
      if (stopRequested && stopRequested()) connection.CommitWork();
      doRecord(index >= counted);
      before = table.GetBookmark();
      table.Next();
    } catch (const db::DatabaseError& e) {
      // The posts that went ahead are all of the open group: the one that began with
      // this record, or else with the record groupStart holds.
      const bool begunHere = connection.GroupSerial() != group;
      if (!e.SentAheadLost() || (!begunHere && !groupStart)) throw;
      const Checkpoint back = begunHere ? here : *groupStart;
      connection.AbandonGroup();
      waitUntil = index;
      connection.SetPostsAhead(false);
      groupStart.reset();
      report.BackTo(back.report);
      before = back.before;
      index = back.record;
      table.GoAfter(before ? &*before : nullptr);
      continue;
    }
    if (connection.GroupSerial() != group) groupStart = here;
    if (index >= counted) {
      counted = index + 1;
      if (afterRecord) afterRecord();
    }
    if (index == waitUntil) connection.SetPostsAhead(true);
    ++index;
  }
}

}  // namespace quorvane
