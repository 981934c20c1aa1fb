// PostgresRoundTrips: how often a session waited for the server, and for what.
//
// Every call that sends a request and waits for its answer counts one (an execution,
// a prepare, a description, a plain command, the end of a COPY). Across a network each
// costs a round trip on top of the server's work, which is what the benchmark models.
// When the environment names a file in QUORVANE_ROUND_TRIP_LOG, the counts are also
// kept per statement text and appended to that file when the session closes, one line
// per text, most frequent first ("count<TAB>text", the text on one line): where the
// round trips of a run go.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorvane::db {

class PostgresRoundTrips {
 public:
  PostgresRoundTrips();
  // Writes the per-statement log, if one was asked for.
  ~PostgresRoundTrips();
  PostgresRoundTrips(const PostgresRoundTrips&) = delete;
  PostgresRoundTrips& operator=(const PostgresRoundTrips&) = delete;

  // One wait for the server, on behalf of SQL (what it was for).
  void Count(const std::string& sql);
  std::int64_t Total() const { return total_; }

 private:
  std::int64_t total_ = 0;
  std::string logPath_;  // "" when no log is kept
  std::map<std::string, std::int64_t> perStatement_;
};

}  // namespace quorvane::db
