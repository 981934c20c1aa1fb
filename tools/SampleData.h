// SampleData: fills a new database with realistic, deterministic order-processing data.
//
// The same options give the same rows: all randomness comes from one seeded generator
// of our own (std distributions differ between library versions) and dates count from
// a base date derived from the seed, never from the clock. Every table the run reads is
// filled, with the nulls and odd values real data has; about 20 rolls per order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "db/Date.h"

namespace quorvane::db {
class Database;
}

namespace quorvane::tools {

struct SampleOptions {
  std::int64_t orders = 2000;
  std::uint64_t seed = 1;
  std::string serial = "QV-SAMPLE-INSTALL-0001";  // System.Serial
  // Text values padded with blanks to their columns' declared widths, as many sites
  // store them (see PaddedText.h); otherwise stored without trailing blanks.
  bool pad = false;
};

// Called now and then while filling: the stage ("orders"), rows of it done and total.
using SampleProgress = std::function<void(const std::string& stage, std::int64_t done, std::int64_t total)>;

struct SampleSummary {
  db::Date baseDate;                          // "today" of the data
  std::map<std::string, std::int64_t> rows;   // rows written per table
  std::int64_t paddedValues = 0;              // text values padded (with SampleOptions::pad)
};

// The base date that SEED gives: within 2025, so the data's two years lie after mid-2023.
db::Date SampleBaseDate(std::uint64_t seed);

// Fills DATABASE, which must hold the schema's tables and no rows, inside the caller's
// transaction. Throws db::DatabaseError on failure.
SampleSummary FillSampleData(db::Database& database, const SampleOptions& options,
                             const SampleProgress& progress);

// Creates PATH (refusing an existing file) and fills it: tables first, rows in one
// transaction with the session set up for a disposable load while the file is new
// (Database::BeginDisposableLoad), indexes last. On failure the partial file is
// removed.
SampleSummary CreateSampleDatabase(const std::string& path, const SampleOptions& options,
                                   const SampleProgress& progress);

}  // namespace quorvane::tools
