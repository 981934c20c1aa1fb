// FailureGroups: the failed records of a run grouped by reason, for the summary.
//
// A group is one pass and one reason ("orders", "Feet order with Across empty"), in the
// order its first record failed; it keeps every record of that reason in run order. The
// summary lists the groups with their counts and the first few records of each (all of
// them on request); the closing line gives the totals per pass, each record counted
// once ("245 records failed: 177 orders, 68 customers").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/RunReport.h"

namespace quorvane {

struct FailureGroup {
  std::string pass;
  std::string reason;                          // RecordFailure::group
  std::vector<const RecordFailure*> records;  // into the report, in run order
};

std::vector<FailureGroup> GroupFailures(const RunReport& report);

// The records listed per reason unless every one is asked for.
inline constexpr std::size_t kListedPerReason = 3;

// The grouped list for the summary: per group a heading with the count, then its first
// kListedPerReason records (every record when LISTALL) and how many more there are.
std::string FormatFailureGroups(const RunReport& report, bool listAll);

// "245 records failed: 177 orders, 68 customers"; "" when none failed.
std::string FailureTotalsLine(const RunReport& report);

}  // namespace quorvane
