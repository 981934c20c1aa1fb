#include "app/ui/PlainView.h"

#include <string>

namespace quorvane::ui {

void PlainView::PassStarted(std::string_view pass) {
  const std::string line = "quorvane: " + std::string(pass) + " pass\n";
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
}

void PlainView::Finish() {
  if (finished_) return;
  finished_ = true;
  std::fputs("quorvane: run over\n", out_);
  std::fflush(out_);
}

}  // namespace quorvane::ui
