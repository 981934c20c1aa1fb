// ProgressBar: the run's one progress bar, "bar".
//
// It holds a maximum and a position (minimum 0); the passes set and advance them. The
// percentage it shows is position / maximum as a whole number followed by "%" (0 when
// the maximum is 0); the position never passes the maximum. The colour band follows
// the percentage: green below 70 %, yellow below 90 %, orange from 90 %.
#pragma once

#include <string>

namespace quorvane::ui {

enum class Band { Green, Yellow, Orange };

class ProgressBar {
 public:
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMax(int max);
  void SetPosition(int position);
  void StepBy(int delta = 1) { SetPosition(position_ + delta); }

  int Percent() const;
  Band ColourBand() const;
  std::string Caption() const;  // "42%"

 private:
  int max_ = 100;  // the value at creation
  int position_ = 0;
};

}  // namespace quorvane::ui
