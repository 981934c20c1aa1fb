// TerminalView: the progress bar drawn on a terminal (stderr).
//
// One line, redrawn in place: the bar filled in the colour of its band (green below
// 70 %, yellow below 90 %, orange from 90 %), the percentage as a whole number followed
// by "%", the current pass beside it, and a busy mark while the run waits on the
// database. Once the run reports its whole progress (ShowRun) the line shows that
// instead: one bar over the whole run that never goes back, the pass, its steps done
// of total and the time left. The line is cut to the terminal's width, asked at every
// draw, so that it never wraps and leaves lines behind. Redraws are limited to about
// 20 a second so that a walk over hundreds of thousands of orders does not spend its
// time writing to the terminal; a change of pass or of busy state is always drawn.
// Beep rings the terminal bell only when asked for (--bell); Finish clears the line
// for the summary. A dumb terminal gets no control sequences but the carriage return.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "app/ui/ProgressView.h"

namespace quorvane::ui {

// The bar's line for POSITION of MAX, without the leading carriage return: WIDTH
// cells of bar, then " 42%  orders" (and " (busy)"). COLOUR adds ANSI colours.
std::string RenderBarLine(int position, int max, std::string_view pass, bool busy, int width, bool colour);

// The whole run's line for a terminal COLUMNS wide, shorter than COLUMNS: the bar of
// FRACTION, the percentage, the pass with DONE of TOTAL, and SECONDSLEFT when >= 0.
std::string RenderRunLine(double fraction, std::string_view pass, std::int64_t done, std::int64_t total,
                          double secondsLeft, bool busy, int columns, bool colour);

class TerminalView final : public ProgressView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // OUT is the terminal's stream (stderr); CLOCK is replaced by tests.
  // BELL lets Beep ring; DUMB (TERM=dumb) keeps to the carriage return; COLUMNS > 0
  // fixes the width instead of asking the terminal.
  explicit TerminalView(std::FILE* out = stderr, bool colour = true, Clock clock = {}, bool bell = false,
                        bool dumb = false, int columns = 0);

  void PassStarted(std::string_view pass) override;
  void Show(int position, int max) override;
  void ShowRun(const RunProgress& progress) override;
  void SetBusy(bool busy) override;
  void Beep() override;
  void Finish() override;

  // How many times the line was drawn (for tests of the redraw limit).
  int Draws() const { return draws_; }

  static constexpr std::chrono::milliseconds kMinRedrawInterval{50};
  static constexpr int kBarWidth = 40;

 private:
  void Draw();
  int Columns() const;

  std::FILE* out_;
  bool colour_;
  Clock clock_;
  bool bell_;
  bool dumb_;
  int columns_;
  // The whole run's state, once ShowRun was called.
  bool haveRun_ = false;
  double fraction_ = 0;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  std::chrono::steady_clock::time_point runStart_{};
  size_t lastLength_ = 0;  // for a dumb terminal, which cannot clear to the end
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
