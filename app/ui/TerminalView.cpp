#include "app/ui/TerminalView.h"

#include <sys/ioctl.h>
#include <unistd.h>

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

std::string RenderRunLine(double fraction, std::string_view pass, std::int64_t done, std::int64_t total,
                          double secondsLeft, bool busy, int columns, bool colour) {
  constexpr int kScale = 1000;
  std::string tail = std::string(pass);
  if (total > 0) tail += " " + std::to_string(std::min(done, total)) + "/" + std::to_string(total);
  if (secondsLeft >= 0) {
    const long s = static_cast<long>(secondsLeft + 0.5);
    tail += s >= 60 ? "  " + std::to_string(s / 60) + "m" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + "s left"
                    : "  " + std::to_string(s) + "s left";
  }
  // The bar takes what the text leaves, 10 to 40 cells; below that, the text alone.
  const int text = static_cast<int>(tail.size()) + 8 + (busy ? 7 : 0);
  const int width = std::clamp(columns - 1 - text - 2, 0, TerminalView::kBarWidth);
  std::string line = RenderBarLine(static_cast<int>(fraction * kScale), kScale, tail, busy, width >= 10 ? width : 0, colour);
  if (width < 10) line = line.substr(line.find(']') + 2);
  // Never as wide as the terminal: a full line would wrap and leave itself behind.
  if (columns > 1 && !colour) {
    int cells = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
      if (++cells == columns) {
        line.resize(i);
        break;
      }
    }
  }
  return line;
}

TerminalView::TerminalView(std::FILE* out, bool colour, Clock clock, bool bell, bool dumb, int columns)
    : out_(out),
      colour_(colour && !dumb),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      bell_(bell),
      dumb_(dumb),
      columns_(columns) {}

void TerminalView::ShowRun(const RunProgress& progress) {
  if (!haveRun_) runStart_ = clock_();
  haveRun_ = true;
  fraction_ = progress.Fraction();
  done_ = progress.UnitsDone();
  total_ = progress.UnitsTotal();
  if (drawnOnce_ && clock_() - lastDraw_ < kMinRedrawInterval) return;
  Draw();
}

int TerminalView::Columns() const {
  if (columns_ > 0) return columns_;
  winsize size{};
  if (::ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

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
  if (!bell_) return;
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
    if (dumb_)
      std::fputs((std::string(lastLength_, ' ') + "\r").c_str(), out_);
    else
      std::fputs(kClearToEnd, out_);
    std::fflush(out_);
  }
}

void TerminalView::Draw() {
  std::string line;
  if (haveRun_) {
    const double elapsed = std::chrono::duration<double>(clock_() - runStart_).count();
    // An estimate only once there is something to go by.
    const double left = fraction_ > 0.01 && elapsed >= 2 ? elapsed * (1 - fraction_) / fraction_ : -1;
    line = RenderRunLine(fraction_, pass_, done_, total_, left, busy_, Columns(), colour_);
  } else {
    // Before the run reports its whole progress: the bar's own position, cut to the width.
    const double fraction = max_ > 0 ? std::clamp(static_cast<double>(position_) / max_, 0.0, 1.0) : 0.0;
    line = RenderRunLine(fraction, pass_, 0, 0, -1, busy_, Columns(), colour_);
  }
  std::fputs("\r", out_);
  std::fputs(line.c_str(), out_);
  if (dumb_) {
    // Blanks over what the longer line before left; the line stays within the width.
    size_t cells = 0;
    for (unsigned char ch : line) cells += (ch & 0xC0) != 0x80;
    if (cells < lastLength_) std::fputs(std::string(lastLength_ - cells, ' ').c_str(), out_);
    lastLength_ = cells;
  } else {
    std::fputs(kClearToEnd, out_);
  }
  std::fflush(out_);
  drawnOnce_ = true;
  lastDraw_ = clock_();
  ++draws_;
}

}  // namespace quorvane::ui
