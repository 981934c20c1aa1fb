/*
 * Keeps per-pass counts and the failure list. Pass finds or appends a pass by name, Fail counts
 * and records a failure, and BackTo restores a Mark.
 */
#include "app/RunReport.h"

#include <set>

namespace quorvane {

PassStats& RunReport::Pass(const std::string& name) {
  for (auto& p : passes_)
    if (p.name == name) return p;
  passes_.push_back(PassStats{name});
  return passes_.back();
}

void RunReport::Fail(const std::string& pass, std::string record, std::string reason, std::string group) {
  ++Pass(pass).failed;
  if (group.empty()) group = reason;
  failures_.push_back(RecordFailure{pass, std::move(record), std::move(reason), std::move(group)});
}

void RunReport::BackTo(const Mark& mark) {
  PassStats& pass = Pass(mark.pass.name);
  pass.done = mark.pass.done;
  pass.skipped = mark.pass.skipped;
  pass.failed = mark.pass.failed;
  // Failures are only appended, so cutting back to the marked size drops just those recorded since
  // the mark.
  if (failures_.size() > mark.failures) failures_.resize(mark.failures);
}

std::int64_t RunReport::FailedRecordCount(const std::string& pass) const {
  std::set<std::string> records;
  for (const RecordFailure& f : failures_)
    if (f.pass == pass) records.insert(f.record.substr(0, f.record.find(" (")));
  return static_cast<std::int64_t>(records.size());
}

}  // namespace quorvane
