/*
 * Keeps a maximum and a position held within 0 to that maximum, and derives from them a whole
 * percentage, its colour band and its caption.
 */
#include "app/ui/ProgressBar.h"

#include <algorithm>

namespace quorvane::ui {

void ProgressBar::SetMax(int max) {
  max_ = std::max(0, max);
  position_ = std::min(position_, max_);
}

void ProgressBar::SetPosition(int position) { position_ = std::clamp(position, 0, max_); }

int ProgressBar::Percent() const {
  if (max_ <= 0) return 0;
  // Widened to long long so that position times 100 cannot overflow int; for example, 7 of 9 gives
  // 700 / 9 = 77.
  return static_cast<int>(static_cast<long long>(position_) * 100 / max_);
}

Band ProgressBar::ColourBand() const {
  const int p = Percent();
  if (p < 70) return Band::Green;
  if (p < 90) return Band::Yellow;
  return Band::Orange;
}

std::string ProgressBar::Caption() const { return std::to_string(Percent()) + "%"; }

}  // namespace quorvane::ui
