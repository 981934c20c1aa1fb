/*
 * Turns unit counts into one run-wide fraction. BeginPass, Done and StatementDone call Update,
 * which adds the shares of the earlier passes to the current pass's share scaled by the work done
 * in it. A step's partial progress counts in that step's units.
 */
#include "app/ui/RunProgress.h"

#include <algorithm>

namespace quorvane::ui {

void RunProgress::BeginPass(int index, std::string_view name, std::int64_t total) {
  index_ = std::clamp(index, 0, static_cast<int>(shares_.size()) - 1);
  pass_ = name;
  done_ = 0;
  total_ = std::max<std::int64_t>(0, total);
  step_ = 1;
  partial_ = 0;
  Update();
}

void RunProgress::Done() {
  done_ += step_;
  step_ = 1;
  partial_ = 0;
  Update();
}

void RunProgress::Finish() {
  done_ = total_;
  partial_ = 0;
  fraction_ = 1;
}

void RunProgress::Update() {
  double before = 0;
  for (int i = 0; i < index_; ++i) before += shares_[i];
  double within = 1;  // a pass with nothing to do is done
  if (total_ > 0) within = std::min(1.0, (static_cast<double>(done_) + partial_ * static_cast<double>(step_)) / static_cast<double>(total_));
  // For example, pass 1 half done gives 0.48 + 0.13 × 0.5 = 0.545. The max keeps the fraction from
  // going back when a total grows.
  fraction_ = std::max(fraction_, std::min(1.0, before + shares_[index_] * within));
}

}  // namespace quorvane::ui
