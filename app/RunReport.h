// RunReport: what the run did, for the summary on stdout and the JSON report.
//
// Per pass: records done, skipped and failed, and the time taken. Failed records (an
// order whose work raised an error under the per-order guard, a customer whose guarded
// figure could not be computed) are listed with the reason; any failed record makes the
// run's exit code 3, and so does any value not of its column's kind among the rows the
// run reads (listed before the run starts). Statements that failed inside TRY blocks
// are counted for the JSON report only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/ValueCheck.h"

namespace quorvane {

struct PassStats {
  std::string name;  // "orders", "customers", "raw materials"
  std::int64_t done = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  double seconds = 0;
  // Times the run waited for a database server during the pass (0 on an embedded
  // database): what a network's round-trip time adds to the pass.
  std::int64_t roundTrips = 0;
};

struct RecordFailure {
  std::string pass;    // as PassStats::name
  std::string record;  // "order 10234", "customer 77 (StockOrders)"
  std::string reason;  // in the site's terms: "Feet order with Across empty", "order 100267: ..."
  // The reason without what is this record's own, shared by the records that failed
  // the same way (the reason itself when it names nothing of the record).
  std::string group;
};

class RunReport {
 public:
  // The stats of pass NAME, created (in run order) on first use.
  PassStats& Pass(const std::string& name);
  // Records a failed record and counts it on its pass; GROUP "" means the reason.
  void Fail(const std::string& pass, std::string record, std::string reason, std::string group = {});
  // The distinct records of PASS that failed: a customer with two figures that could
  // not be computed ("customer 77 (OpenOrders)", "customer 77 (StockOrders)") is one.
  std::int64_t FailedRecordCount(const std::string& pass) const;

  // The counts of pass NAME and the failures listed so far, and a way back to them:
  // for a pass that does records again after the database rolled back their work.
  struct Mark {
    PassStats pass;
    std::size_t failures = 0;
  };
  Mark MarkOf(const std::string& name) { return Mark{Pass(name), failures_.size()}; }
  void BackTo(const Mark& mark);

  const std::vector<PassStats>& Passes() const { return passes_; }
  const std::vector<RecordFailure>& Failures() const { return failures_; }
  bool HasFailures() const { return !failures_.empty(); }

  // Values not of their column's kind (db/ValueCheck.h): the first ones and how many.
  db::InvalidValues invalidValues;
  // Failed records or invalid values: the run's exit code is 3.
  bool HasProblems() const { return HasFailures() || invalidValues.count > 0; }

  std::int64_t tryFailures = 0;  // statements that failed inside TRY blocks
  std::int64_t roundTrips = 0;   // waits for a database server in the whole run
  // What the marker of an earlier run that did not complete said ("started ..."):
  // this run started from the partial state that run left. Empty when it completed.
  std::optional<std::string> previousRunIncomplete;

 private:
  std::vector<PassStats> passes_;
  std::vector<RecordFailure> failures_;
};

}  // namespace quorvane
