/*
 * Counts each wait for the server, and when QUORVANE_ROUND_TRIP_LOG names a file, also counts per
 * statement text and appends those counts to it on destruction.
 */
#include "db/postgres/PostgresRoundTrips.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

namespace quorvane::db {

PostgresRoundTrips::PostgresRoundTrips() {
  if (const char* path = std::getenv("QUORVANE_ROUND_TRIP_LOG")) logPath_ = path;
}

PostgresRoundTrips::~PostgresRoundTrips() {
  if (logPath_.empty() || perStatement_.empty()) return;
  std::vector<std::pair<std::string, std::int64_t>> lines(perStatement_.begin(), perStatement_.end());
  // stable_sort keeps texts with equal counts in the map's alphabetical order.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::ofstream out(logPath_, std::ios::app);
  for (auto& [sql, n] : lines) {
    std::string oneLine = sql;
    // Newlines and tabs become spaces so each text stays on one line and the tab after the count
    // is the only separator.
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    std::replace(oneLine.begin(), oneLine.end(), '\t', ' ');
    out << n << '\t' << oneLine << '\n';
  }
}

void PostgresRoundTrips::Count(const std::string& sql) {
  ++total_;
  if (!logPath_.empty()) ++perStatement_[sql];
}

}  // namespace quorvane::db
