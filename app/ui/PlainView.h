// PlainView: progress as plain lines, for logs and pipes.
//
// Timestamped lines fit for a log: one when each pass begins, one per step of the pass
// when it ends (a step started several times in a row, such as the need script once per
// raw material, is one line with the count), one when the pass ends with its steps done
// of total and its seconds, and one when the run is over; no bar, no control
// characters, no bell. Writes to the stream it is given (stderr), so that stdout
// carries only the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/ui/ProgressView.h"

namespace quorvane::ui {

class PlainView final : public ProgressView {
 public:
  explicit PlainView(std::FILE* out = stderr) : out_(out) {}

  void PassStarted(std::string_view pass) override;
  void StepStarted(std::string_view step) override;
  void Show(int, int) override {}
  void ShowRun(const RunProgress& progress) override;
  void SetBusy(bool) override {}
  void Beep() override {}
  void Finish() override;

 private:
  void Write(const std::string& text);
  void EndPass();
  void EndStep();

  std::FILE* out_;
  bool finished_ = false;
  std::string pass_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::chrono::steady_clock::time_point passStart_{};
  std::string step_;            // the step going on, "" when none
  std::int64_t stepStarts_ = 0;  // how many times in a row it was started
  std::chrono::steady_clock::time_point stepStart_{};
};

}  // namespace quorvane::ui
