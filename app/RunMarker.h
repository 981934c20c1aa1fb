// RunMarker: a small file beside the database ("<database>.running") that is there
// while a run works on it and is removed when a run completes (exit 0 or 3).
//
// A run that finds the marker knows that the run before it did not complete: it was
// killed, stopped on an error or interrupted, and this run starts from the partial
// state it left (the summary says so). The marker is named after the database's real
// path (symbolic links resolved). It is a convenience for the operator, never a
// lock: the run lock (db/RunLock.h) keeps runs apart, and a marker that cannot be
// written does not stop a run. A database without a file of its own (a server's) has
// no place beside it for a marker: there is none, and Begin() finds none.
#pragma once

#include <optional>
#include <string>

#include "db/DatabaseUri.h"

namespace quorvane {

class RunMarker {
 public:
  explicit RunMarker(const db::DatabaseUri& database);

  // Notes what a marker left by an earlier run says (its start), then writes this
  // run's. Returns what the earlier marker said, nullopt when there was none.
  std::optional<std::string> Begin();
  // What a marker left by an earlier run says, without writing one (a dry run reads
  // the site's marker and leaves everything beside the database as it was).
  std::optional<std::string> Read() const;
  // The run completed: the marker goes.
  void Completed();

  // The marker's file; "" when the database has no file.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quorvane
