// PlainView: progress as plain lines, for logs and pipes.
//
// One line when each pass begins and one when the run is over; no bar, no control
// characters, no bell. Writes to the stream it is given (stderr), so that stdout
// carries only the summary.
#pragma once

#include <cstdio>
#include <string_view>

#include "app/ui/ProgressView.h"

namespace quorvane::ui {

class PlainView final : public ProgressView {
 public:
  explicit PlainView(std::FILE* out = stderr) : out_(out) {}

  void PassStarted(std::string_view pass) override;
  void Show(int, int) override {}
  void SetBusy(bool) override {}
  void Beep() override {}
  void Finish() override;

 private:
  std::FILE* out_;
  bool finished_ = false;
};

}  // namespace quorvane::ui
