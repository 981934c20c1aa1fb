// The progress bar's percentage, caption and colour band, and the terminal view's
// drawing and redraw limit.
#include <gtest/gtest.h>

#include <regex>
#include <utility>
#include <vector>

#include <cstdio>
#include <string>

#include "app/ui/MakeView.h"
#include "app/ui/NoneView.h"
#include "app/ui/PlainView.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/TerminalView.h"

namespace quorvane::ui {
namespace {

// What a view wrote to SINK, a temporary file, which is closed.
std::string ReadAndClose(std::FILE* sink) {
  // The view's writes leave the position at the end, so the file is rewound before reading. It is
  // closed here, so the caller must not use SINK afterwards.
  std::rewind(sink);
  std::string written;
  for (int ch; (ch = std::fgetc(sink)) != EOF;) written += static_cast<char>(ch);
  std::fclose(sink);
  return written;
}

// The percentage is truncated, not rounded: 2/3 gives 66% and 299999/300000 gives 99%. A maximum
// of 0 gives 0%, and a position outside 0..max is held to the nearest end. The bands are Green
// below 70%, Yellow from 70% to 89% and Orange from 90%, judged on the same truncated number.
TEST(ProgressBar, PercentCaptionAndBand) {
  struct Case {
    int max, position;
    const char* caption;
    Band band;
  };
  const Case cases[] = {
      {100, 0, "0%", Band::Green},     {100, 69, "69%", Band::Green},  {100, 70, "70%", Band::Yellow},
      {100, 89, "89%", Band::Yellow},  {100, 90, "90%", Band::Orange}, {100, 100, "100%", Band::Orange},
      {3, 2, "66%", Band::Green},      {0, 0, "0%", Band::Green},      {10, 25, "100%", Band::Orange},
      {10, -4, "0%", Band::Green},     {300000, 299999, "99%", Band::Orange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.max));
    ProgressBar bar;
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Caption(), c.caption);
    EXPECT_EQ(bar.ColourBand(), c.band);
  }
}

// A new maximum below the position pulls the position down to it, and StepBy stops at the maximum.
TEST(ProgressBar, LoweringTheMaximumKeepsThePositionInside) {
  ProgressBar bar;
  bar.SetPosition(80);
  bar.SetMax(20);
  EXPECT_EQ(bar.Position(), 20);
  bar.StepBy();
  EXPECT_EQ(bar.Position(), 20);
}

// Each case lies in a different band (10, 75 and 95 of 100) and expects that band's escape
// sequence. In the plain line, 5 of 10 fills half of the 10 cells, and a busy flag of true adds
// "(busy)".
TEST(TerminalView, LineShowsFillPercentagePassAndBandColour) {
  struct Case {
    int position, max;
    const char* colour;
  };
  const Case cases[] = {{10, 100, "\x1b[38;5;46m"}, {75, 100, "\x1b[38;5;226m"}, {95, 100, "\x1b[38;5;215m"}};
  for (const Case& c : cases) {
    const std::string line = RenderBarLine(c.position, c.max, "orders", false, 20, true);
    EXPECT_NE(line.find(c.colour), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(c.position) + "%  orders"), std::string::npos) << line;
  }
  const std::string plain = RenderBarLine(5, 10, "customers", true, 10, false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(plain, "[\u2588\u2588\u2588\u2588\u2588\u2591\u2591\u2591\u2591\u2591]  50%  customers (busy)");
}

// The clock is injected, so the test decides when time passes.
TEST(TerminalView, RedrawsAtMostOncePerIntervalButAlwaysOnPassAndBusyChanges) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // The lambda captures now by reference, so moving now also moves the view's clock.
  auto now = std::chrono::steady_clock::time_point{};
  TerminalView view(sink, false, [&] { return now; }, /*bell=*/true);
  view.PassStarted("orders");
  EXPECT_EQ(view.Draws(), 1);
  // Without time passing, Show draws nothing.
  for (int i = 0; i < 1000; ++i) view.Show(i, 1000);  // no time passes: no redraw
  EXPECT_EQ(view.Draws(), 1);
  // After a full interval, the next Show draws.
  now += TerminalView::kMinRedrawInterval;
  view.Show(1000, 1000);
  EXPECT_EQ(view.Draws(), 2);
  // Setting busy draws only when the value changes, and starting a pass always draws.
  view.SetBusy(true);
  EXPECT_EQ(view.Draws(), 3);
  view.SetBusy(true);  // no change, nothing to draw
  EXPECT_EQ(view.Draws(), 3);
  view.PassStarted("customers");
  EXPECT_EQ(view.Draws(), 4);
  view.Beep();
  view.Finish();

  const std::string written = ReadAndClose(sink);
  EXPECT_NE(written.find('\a'), std::string::npos);
  // The last draw, made when "customers" started, still shows the position 1000/1000, so a new
  // pass keeps the earlier position.
  EXPECT_NE(written.find("100%  customers"), std::string::npos);
  // The final "\r\x1b[K" returns to the start of the line and erases it.
  EXPECT_TRUE(written.ends_with("\r\x1b[K")) << "the line is cleared at the end";
}

// Each line has a timestamp and "quorvane: ". Show and Beep add no line. A step's "done" line
// comes when the next step or pass starts. The same step started three times in a row makes one
// line with "(3 times)". The second Finish adds nothing, so "run over" appears once.
TEST(PlainView, TimestampedLinesPerPassAndStepWithCountsAndSeconds) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  PlainView view(sink);
  RunProgress progress;
  view.PassStarted("orders");
  view.StepStarted("QryUpdateStock2");
  progress.BeginPass(0, "orders", 2);
  view.ShowRun(progress);
  progress.Done();
  view.Show(1, 2);
  view.ShowRun(progress);
  view.Beep();
  view.PassStarted("raw materials");
  for (int i = 0; i < 3; ++i) view.StepStarted("QueryNeedOrderP");  // once per raw material: one line
  view.StepStarted("purchase quantities");
  view.Finish();
  view.Finish();
  std::rewind(sink);
  std::vector<std::string> lines;
  std::string line;
  for (int ch; (ch = std::fgetc(sink)) != EOF;) {
    // std::exchange hands the finished line over and leaves LINE empty. Text after the last
    // newline is dropped.
    if (ch == '\n') lines.push_back(std::exchange(line, {}));
    else line += static_cast<char>(ch);
  }
  std::fclose(sink);
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d quorvane: (.*))");
  // The entries are regular expressions, so the brackets in "(3 times)" are escaped. Only the
  // orders pass, which had a RunProgress shown, reports counts of steps.
  const std::vector<std::string> expected = {"orders pass",
                                             "orders: QryUpdateStock2 done, [0-9.]+s",
                                             "orders pass done: 1 of 2 steps, [0-9.]+s",
                                             "raw materials pass",
                                             "raw materials: QueryNeedOrderP done \\(3 times\\), [0-9.]+s",
                                             "raw materials: purchase quantities done, [0-9.]+s",
                                             "raw materials pass done: [0-9.]+s",
                                             "run over"};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << lines[i];
    EXPECT_TRUE(std::regex_match(m[1].str(), std::regex(expected[i]))) << lines[i];
  }
}

// The whole run's line fits the terminal it is drawn on, whatever its width, and the
// bell rings only when asked for.
TEST(TerminalView, RunLineFitsTheWidthAndRingsOnlyWhenAsked) {
  // Counting the bytes that are not UTF-8 continuation bytes counts each bar glyph once. The line
  // must stay strictly narrower than the terminal. 0.425 shows as 42% and 75 seconds as 1m15s, and
  // that full text is checked only from 60 columns.
  for (int columns : {20, 40, 60, 80, 200}) {
    SCOPED_TRACE(columns);
    const std::string line = RenderRunLine(0.425, "raw materials", 120, 300, 75, false, columns, false);
    size_t cells = 0;
    for (unsigned char ch : line) cells += (ch & 0xC0) != 0x80;
    EXPECT_LT(cells, static_cast<size_t>(columns)) << line;
    if (columns >= 60) {
      EXPECT_NE(line.find(" 42%  raw materials 120/300  1m15s left"), std::string::npos) << line;
    }
  }
  for (bool bell : {false, true}) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    // A dumb terminal 80 columns wide: no escape sequences may appear, and '\a' appears only when
    // the bell is on.
    TerminalView view(sink, false, {}, bell, /*dumb=*/true, 80);
    RunProgress progress;
    progress.BeginPass(0, "orders", 4);
    view.ShowRun(progress);
    view.Beep();
    view.Finish();
    const std::string written = ReadAndClose(sink);
    EXPECT_EQ(written.find('\a') != std::string::npos, bell);
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << "a dumb terminal gets no control sequences";
  }
}

// Auto without a terminal depends on the display, which the test does not control:
// that choice is checked through ChooseView below.
TEST(MakeView, EachModeMakesItsView) {
  // An explicit Terminal mode gives a TerminalView even when false is passed.
  EXPECT_NE(dynamic_cast<TerminalView*>(MakeView(UiMode::Auto, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<TerminalView*>(MakeView(UiMode::Terminal, false).get()), nullptr);
  EXPECT_NE(dynamic_cast<PlainView*>(MakeView(UiMode::Plain, true).get()), nullptr);
  EXPECT_NE(dynamic_cast<NoneView*>(MakeView(UiMode::None, true).get()), nullptr);
}

// Auto picks the terminal bar when there is a terminal, the window when there is only a display,
// and nothing otherwise. Window without a display falls back to None. Terminal, Plain and None
// stand as asked.
TEST(MakeView, AutoIsABarOnATerminalElseTheWindowOnADisplayElseNothing) {
  struct Case {
    UiMode mode;
    bool terminal, display;
    UiMode chosen;
  };
  const Case cases[] = {
      {UiMode::Auto, true, true, UiMode::Terminal},      {UiMode::Auto, true, false, UiMode::Terminal},
      {UiMode::Auto, false, true, UiMode::Window},       {UiMode::Auto, false, false, UiMode::None},
      {UiMode::Window, true, true, UiMode::Window},      {UiMode::Window, false, false, UiMode::None},
      {UiMode::Terminal, false, true, UiMode::Terminal}, {UiMode::Plain, true, true, UiMode::Plain},
      {UiMode::None, false, true, UiMode::None},
  };
  for (const Case& c : cases) {
    // The mode is shown as its number.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " terminal " + std::to_string(c.terminal) + " display " +
                 std::to_string(c.display));
    EXPECT_EQ(ChooseView(c.mode, c.terminal, c.display), c.chosen);
  }
}

}  // namespace
}  // namespace quorvane::ui
