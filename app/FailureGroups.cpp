/*
 * Groups a report's failures by pass and reason and renders them as the summary's grouped list and
 * its totals line. GroupFailures searches the groups built so far for each failure, so groups keep
 * the order their first record failed and records keep run order. The groups point into the
 * report's failures, so the report must not change while they are used.
 */
#include "app/FailureGroups.h"

#include <fmt/format.h>

namespace quorvane {
namespace {

// "orders" -> "order" for one record.
std::string PassNoun(const std::string& pass, std::int64_t count) {
  // The trailing 's' is dropped only when the count is exactly 1: ("orders", 1) gives "order",
  // while ("orders", 2) stays "orders".
  if (count == 1 && !pass.empty() && pass.back() == 's') return pass.substr(0, pass.size() - 1);
  return pass;
}

}  // namespace

std::vector<FailureGroup> GroupFailures(const RunReport& report) {
  std::vector<FailureGroup> groups;
  for (const RecordFailure& f : report.Failures()) {
    FailureGroup* group = nullptr;
    for (FailureGroup& g : groups)
      if (g.pass == f.pass && g.reason == f.group) group = &g;
    if (!group) group = &groups.emplace_back(FailureGroup{f.pass, f.group, {}});
    group->records.push_back(&f);
  }
  return groups;
}

std::string FormatFailureGroups(const RunReport& report, bool listAll) {
  std::string out;
  for (const FailureGroup& g : GroupFailures(report)) {
    out += fmt::format("  {} {}: {}\n", g.records.size(), PassNoun(g.pass, static_cast<std::int64_t>(g.records.size())),
                       g.reason);
    // With 5 records and listAll false, 3 are listed and the line below adds "... and 2 more".
    const std::size_t listed = listAll ? g.records.size() : std::min(g.records.size(), kListedPerReason);
    for (std::size_t i = 0; i < listed; ++i) {
      const RecordFailure& f = *g.records[i];
      // Each line stands alone, so that a grep for one order finds why it failed.
      out += fmt::format("      {}: {}\n", f.record, f.reason);
    }
    if (listed < g.records.size()) out += fmt::format("      ... and {} more\n", g.records.size() - listed);
  }
  return out;
}

std::string FailureTotalsLine(const RunReport& report) {
  if (!report.HasFailures()) return {};
  std::int64_t total = 0;
  std::vector<std::string> perPass;
  for (const PassStats& p : report.Passes()) {
    const std::int64_t n = report.FailedRecordCount(p.name);
    if (n == 0) continue;
    total += n;
    perPass.push_back(fmt::format("{} {}", n, PassNoun(p.name, n)));
  }
  // The total adds distinct failed records per pass, not the failure entries, so one customer
  // failing twice counts once.
  return fmt::format("{} record{} failed: {}", total, total == 1 ? "" : "s", fmt::join(perPass, ", "));
}

}  // namespace quorvane
