// TerminalView: the progress bar drawn on a terminal (stderr).
//
// One line, redrawn in place: the bar filled in the colour of its band (green below
// 70 %, yellow below 90 %, orange from 90 %), the percentage as a whole number followed
// by "%", the current pass beside it, and a busy mark while the run waits on the
// database. Redraws are limited to about 20 a second so that a walk over hundreds of
// thousands of orders does not spend its time writing to the terminal; a change of
// pass or of busy state is always drawn. Beep rings the terminal bell; Finish clears
// the line for the summary.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "app/ui/ProgressView.h"

namespace quorvane::ui {

// The bar's line for POSITION of MAX, without the leading carriage return: WIDTH
// cells of bar, then " 42%  orders" (and " (busy)"). COLOUR adds ANSI colours.
std::string RenderBarLine(int position, int max, std::string_view pass, bool busy, int width, bool colour);

class TerminalView final : public ProgressView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // OUT is the terminal's stream (stderr); CLOCK is replaced by tests.
  explicit TerminalView(std::FILE* out = stderr, bool colour = true, Clock clock = {});

  void PassStarted(std::string_view pass) override;
  void Show(int position, int max) override;
  void SetBusy(bool busy) override;
  void Beep() override;
  void Finish() override;

  // How many times the line was drawn (for tests of the redraw limit).
  int Draws() const { return draws_; }

  static constexpr std::chrono::milliseconds kMinRedrawInterval{50};
  static constexpr int kBarWidth = 40;

 private:
  void Draw();

  std::FILE* out_;
  bool colour_;
  Clock clock_;
  std::string pass_;
  bool busy_ = false;
  int position_ = 0;
  int max_ = 0;
  bool drawnOnce_ = false;
  bool finished_ = false;
  int draws_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace quorvane::ui
