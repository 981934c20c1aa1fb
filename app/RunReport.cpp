#include "app/RunReport.h"

namespace quorvane {

PassStats& RunReport::Pass(const std::string& name) {
  for (auto& p : passes_)
    if (p.name == name) return p;
  passes_.push_back(PassStats{name});
  return passes_.back();
}

void RunReport::Fail(const std::string& pass, std::string record, std::string reason) {
  ++Pass(pass).failed;
  failures_.push_back(RecordFailure{pass, std::move(record), std::move(reason)});
}

}  // namespace quorvane
