// NoneView: shows nothing; only the summary appears when the run ends.
#pragma once

#include "app/ui/ProgressView.h"

namespace quorvane::ui {

class NoneView final : public ProgressView {
 public:
  void PassStarted(std::string_view) override {}
  void Show(int, int) override {}
  void SetBusy(bool) override {}
  void Beep() override {}
  void Finish() override {}
};

}  // namespace quorvane::ui
