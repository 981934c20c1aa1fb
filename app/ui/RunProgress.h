// RunProgress: how far the whole run is, for the terminal and plain views.
//
// One fraction from 0 to 1 over the three passes, each pass weighted by its share of a
// run's time (measured on generated data: orders 48 %, customers 13 %, raw materials
// 39 %). Within a pass the work is counted in units (an order, a customer, a raw
// material, a statement text; a script may be worth more); a step that runs several
// statements moves a part of the way toward its end at each one (half of what is left), so that a long
// set-based step shows that it goes on. The fraction never goes back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::ui {

class RunProgress {
 public:
  static constexpr std::array<double, 3> kMeasuredShares = {0.48, 0.13, 0.39};

  explicit RunProgress(std::array<double, 3> shares = kMeasuredShares) : shares_(shares) {}

  // Pass INDEX (0 orders, 1 customers, 2 raw materials) named NAME begins with TOTAL units.
  void BeginPass(int index, std::string_view name, std::int64_t total);
  // Work found once the pass is going (the raw materials' descriptions, say).
  void AddToTotal(std::int64_t units) { total_ += units; }
  // The next step (a script, say) is worth UNITS; a step is one unit unless declared.
  void BeginStep(std::int64_t units) { step_ = units; partial_ = 0; }
  // The current step is done; the next one is worth one unit.
  void Done();
  // A statement inside the current step completed.
  void StatementDone() { partial_ += (1 - partial_) / 2; Update(); }
  // The run is over: the whole bar.
  void Finish();
  // A new run (the window's "run again") starts from 0.
  void Reset() { *this = RunProgress(shares_); }

  double Fraction() const { return fraction_; }   // 0..1, never decreasing
  const std::string& Pass() const { return pass_; }
  std::int64_t UnitsDone() const { return done_; }
  std::int64_t UnitsTotal() const { return total_; }

 private:
  void Update();

  std::array<double, 3> shares_;
  int index_ = 0;
  std::string pass_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::int64_t step_ = 1;  // units of the step being worked
  double partial_ = 0;     // of that step, 0..1
  double fraction_ = 0;
};

}  // namespace quorvane::ui
