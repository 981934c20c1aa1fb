#include "app/ui/TerminalView.h"

#include <algorithm>

#include "app/ui/ProgressBar.h"

namespace quorvane::ui {
namespace {

// ANSI 256-colour foregrounds for the three bands; the fill is drawn with block
// characters in that colour.
const char* BandColour(Band band) {
  switch (band) {
    case Band::Green: return "\x1b[38;5;46m";
    case Band::Yellow: return "\x1b[38;5;226m";
    case Band::Orange: return "\x1b[38;5;215m";
  }
  return "";
}
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kClearToEnd = "\x1b[K";
constexpr const char* kFilled = "\u2588";
constexpr const char* kEmpty = "\u2591";

}  // namespace

std::string RenderBarLine(int position, int max, std::string_view pass, bool busy, int width, bool colour) {
  ProgressBar bar;
  bar.SetMax(max);
  bar.SetPosition(position);
  const int filled = bar.Max() > 0 ? static_cast<int>(static_cast<long long>(bar.Position()) * width / bar.Max()) : 0;

  std::string line = "[";
  if (colour) line += BandColour(bar.ColourBand());
  for (int i = 0; i < filled; ++i) line += kFilled;
  if (colour) line += kReset;
  for (int i = filled; i < width; ++i) line += kEmpty;
  line += "] ";
  std::string caption = bar.Caption();
  line += std::string(4 - std::min<size_t>(4, caption.size()), ' ') + caption;
  if (!pass.empty()) {
    line += "  ";
    line += pass;
  }
  if (busy) line += " (busy)";
  return line;
}

TerminalView::TerminalView(std::FILE* out, bool colour, Clock clock)
    : out_(out), colour_(colour), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void TerminalView::PassStarted(std::string_view pass) {
  pass_ = pass;
  Draw();
}

void TerminalView::Show(int position, int max) {
  position_ = position;
  max_ = max;
  if (drawnOnce_ && clock_() - lastDraw_ < kMinRedrawInterval) return;
  Draw();
}

void TerminalView::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  Draw();
}

void TerminalView::Beep() {
  std::fputs("\a", out_);
  std::fflush(out_);
}

void TerminalView::Finish() {
  if (finished_) return;
  finished_ = true;
  busy_ = false;
  // The bar has served its purpose (the last pass leaves it at 0 anyway): clear the
  // line so that the summary starts on a clean terminal.
  if (drawnOnce_) {
    std::fputs("\r", out_);
    std::fputs(kClearToEnd, out_);
    std::fflush(out_);
  }
}

void TerminalView::Draw() {
  const std::string line = RenderBarLine(position_, max_, pass_, busy_, kBarWidth, colour_);
  std::fputs("\r", out_);
  std::fputs(line.c_str(), out_);
  std::fputs(kClearToEnd, out_);
  std::fflush(out_);
  drawnOnce_ = true;
  lastDraw_ = clock_();
  ++draws_;
}

}  // namespace quorvane::ui
