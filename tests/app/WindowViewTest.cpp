// The desktop window without a display (Qt's offscreen platform): the bar's painting in
// its colour bands, the window's controls, and what activation, a click, closing and an
// error do to the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/StopRequest.h"
#include "app/ui/BarWidget.h"
#include "app/ui/RunWindow.h"
#include "app/ui/WindowView.h"

namespace quorvane::ui {
namespace {

// One application object for the whole test program, on the offscreen platform, so
// that the tests paint and activate windows without any display.
void NeedApplication() {
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "window_view_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)application;
}

// Ends a wait that should have ended by itself, so that a fault fails the test instead
// of hanging it.
void GuardAgainstHanging(RunWindow& window) {
  QTimer::singleShot(10000, &window, [&window] {
    ADD_FAILURE() << "the window kept waiting";
    window.close();
  });
}

QImage Paint(BarWidget& bar) {
  QImage image(bar.size(), QImage::Format_RGB32);
  bar.render(&image);
  return image;
}

// Whether COLOUR lies on the gradient between the two colours of BAND (each channel
// within the two colours' range, give or take the rounding of the gradient).
bool InBand(QColor colour, Band band) {
  const auto [a, b] = BandColours(band);
  auto within = [](int v, int x, int y) { return v >= std::min(x, y) - 2 && v <= std::max(x, y) + 2; };
  return within(colour.red(), a.red(), b.red()) && within(colour.green(), a.green(), b.green()) &&
         within(colour.blue(), a.blue(), b.blue());
}

int Distance(QColor p, QColor q) {
  return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
}

TEST(BarWidget, PaintsTheFillInItsBandAndTheRestInTheBaseColour) {
  NeedApplication();
  struct Case {
    int position;  // of 1000
    const char* caption;
    bool filled;
    Band band;
  };
  const Case cases[] = {
      {0, "0%", false, Band::Green},
      {503, "50%", true, Band::Green},
      {800, "80%", true, Band::Yellow},
      {950, "95%", true, Band::Orange},
  };
  const Band bands[] = {Band::Green, Band::Yellow, Band::Orange};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    BarWidget bar;
    bar.resize(450, 32);
    bar.SetProgress(c.position, 1000);
    EXPECT_EQ(bar.Model().Caption(), c.caption);
    const QImage image = Paint(bar);
    const QRect inside = bar.Inside();
    const QColor base = bar.palette().color(QPalette::Base);
    const int fillEnd = inside.left() + bar.FillWidth();  // first pixel after the fill
    EXPECT_EQ(bar.FillWidth(), inside.width() * c.position / 1000);

    // Rows away from the caption's glyphs: near the top and near the bottom.
    const int top = inside.top() + 2;
    const int bottom = inside.bottom() - 2;
    for (int y : {top, bottom}) {
      SCOPED_TRACE(y);
      EXPECT_EQ(image.pixelColor(inside.right() - 2, y), base) << "the unfilled end";
      if (!c.filled) {
        EXPECT_EQ(image.pixelColor(inside.left() + 2, y), base);
        continue;
      }
      for (int x : {inside.left() + 2, fillEnd - 3}) {
        const QColor pixel = image.pixelColor(x, y);
        EXPECT_TRUE(InBand(pixel, c.band)) << x << ": " << pixel.name().toStdString();
        for (Band other : bands) {
          if (other == c.band) continue;
          EXPECT_FALSE(InBand(pixel, other)) << x << ": " << pixel.name().toStdString();
        }
      }
      EXPECT_EQ(image.pixelColor(fillEnd + 2, y), base) << "just after the fill";
    }
    if (c.filled) {
      // The gradient runs from the band's first colour at the top to its second at the bottom.
      const auto [first, second] = BandColours(c.band);
      const QColor high = image.pixelColor(inside.left() + 2, inside.top());
      const QColor low = image.pixelColor(inside.left() + 2, inside.bottom());
      EXPECT_LT(Distance(high, first), Distance(high, second)) << high.name().toStdString();
      EXPECT_LT(Distance(low, second), Distance(low, first)) << low.name().toStdString();
    }
    // The caption: dark pixels in the middle, none of them near the ends.
    int dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.center().x() - 30; x <= inside.center().x() + 30; ++x)
        if (image.pixelColor(x, y).lightness() < 80) ++dark;
    EXPECT_GT(dark, 20) << "no caption drawn";
    // The border is shaded, not part of the inside.
    EXPECT_NE(image.pixelColor(0, 0), base);
  }
}

TEST(BarWidget, RepaintsOnlyWhenWhatItShowsChanges) {
  NeedApplication();
  BarWidget bar;
  bar.resize(450, 32);
  EXPECT_FALSE(bar.SetProgress(0, 100000));  // 0 % of another maximum looks the same
  EXPECT_FALSE(bar.SetProgress(1, 100000));  // 0 %, no pixel of fill yet
  EXPECT_FALSE(bar.SetProgress(50, 100000));
  EXPECT_TRUE(bar.SetProgress(1000, 100000));  // 1 %
  EXPECT_FALSE(bar.SetProgress(1000, 100000));
}

TEST(RunWindow, HasTheControlsOfTheWindowClass) {
  NeedApplication();
  RunWindow window({[] {}, [] {}, [] {}});
  EXPECT_EQ(window.windowTitle(), "Marrowind");
  EXPECT_EQ(window.size(), QSize(470, 51));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the border is fixed";
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
  EXPECT_TRUE(window.autoFillBackground());

  EXPECT_EQ(window.findChild<BarWidget*>("bar"), window.bar);
  EXPECT_EQ(window.bar->geometry(), QRect(10, 9, 450, 32));
  EXPECT_EQ(window.BtnRunIntNew->geometry(), QRect(467, 6, 100, 41));
  EXPECT_EQ(window.BtnRunIntNew->text(), "Run Integrity");
  EXPECT_TRUE(window.BtnRunIntNew->font().bold());
  EXPECT_EQ(window.BtnRunIntNew->font().pixelSize(), 13);
  EXPECT_EQ(window.bar->font().pixelSize(), 13);
  EXPECT_EQ(window.BtnRunInt->geometry(), QRect(270, 42, 100, 41));
  EXPECT_TRUE(window.BtnRunInt->isHidden());
  EXPECT_TRUE(window.errorReport->isHidden());
  // Only the run button's leftmost 3 pixels lie inside the client area.
  EXPECT_EQ(window.rect().intersected(window.BtnRunIntNew->geometry()).width(), 3);
}

TEST(WindowView, ActivationFocusesAndClicksTheRunButton) {
  NeedApplication();
  StopRequest stop;
  WindowView view(&stop);
  GuardAgainstHanging(view.Window());
  view.AwaitStart();  // returns once the click asked for the run
  EXPECT_TRUE(view.Window().isVisible());
  EXPECT_EQ(QApplication::focusWidget(), view.Window().BtnRunIntNew);
  EXPECT_FALSE(stop.Requested());
  view.Finish();
  EXPECT_FALSE(view.Window().isVisible()) << "a completed run closes the window";
  EXPECT_FALSE(stop.Requested()) << "closing at the end is no request to stop";
}

TEST(WindowView, ClosingDuringTheRunAsksItToStopAndWaitsForNothing) {
  NeedApplication();
  StopRequest stop;
  WindowView view(&stop);
  GuardAgainstHanging(view.Window());
  view.AwaitStart();
  view.Show(10, 100);
  view.Window().close();
  EXPECT_EQ(stop.Cause(), StopCause::kClosedByUser);
  EXPECT_FALSE(view.Window().isVisible());
  // The run then stops; its report is not shown in a window the person closed.
  EXPECT_FALSE(view.RunAgainAfterError("stopped by the user"));
  EXPECT_FALSE(view.Window().isVisible());
}

TEST(WindowView, AfterAnErrorShowsTheReportAndRunsAgainOnlyWhenAsked) {
  NeedApplication();
  StopRequest stop;
  WindowView view(&stop);
  RunWindow& window = view.Window();
  GuardAgainstHanging(window);
  view.AwaitStart();
  view.Show(5, 10);

  const std::string report = "quorvane: the run stopped on an error\n  error: table 'RawPlant' not found\n";
  bool checked = false;
  QTimer::singleShot(0, &window, [&] {
    // What the person sees while the window waits.
    EXPECT_TRUE(window.errorReport->isVisible());
    EXPECT_EQ(window.errorReport->toPlainText().toStdString(), report);
    EXPECT_TRUE(window.errorReport->isReadOnly());
    EXPECT_TRUE(window.rect().contains(window.errorReport->geometry()));
    EXPECT_TRUE(window.rect().contains(window.BtnRunIntNew->geometry())) << "the run button can be used";
    EXPECT_EQ(window.width(), 470);
    EXPECT_GT(window.height(), 51);
    // Activating the window again starts nothing by itself.
    QApplication::sendEvent(&window, new QEvent(QEvent::WindowActivate));
    checked = true;
    QTimer::singleShot(0, &window, [&] { window.BtnRunIntNew->click(); });
  });
  EXPECT_TRUE(view.RunAgainAfterError(report));
  EXPECT_TRUE(checked);
  // The new run shows the bar alone again.
  EXPECT_EQ(window.size(), QSize(470, 51));
  EXPECT_TRUE(window.errorReport->isHidden());
  EXPECT_EQ(window.BtnRunIntNew->geometry(), QRect(467, 6, 100, 41));
  EXPECT_FALSE(stop.Requested());
}

TEST(WindowView, AfterAnErrorClosingTheWindowEndsTheProgram) {
  NeedApplication();
  StopRequest stop;
  WindowView view(&stop);
  GuardAgainstHanging(view.Window());
  view.AwaitStart();
  QTimer::singleShot(0, &view.Window(), [&] { view.Window().close(); });
  EXPECT_FALSE(view.RunAgainAfterError("report"));
  EXPECT_FALSE(stop.Requested()) << "the run was already over";
}

TEST(WindowView, ProcessesEventsAtMostEveryInterval) {
  NeedApplication();
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  WindowView view(nullptr, [&now] { return now; });
  GuardAgainstHanging(view.Window());
  view.AwaitStart();
  for (int i = 1; i <= 1000; ++i) view.Show(i, 2000);
  EXPECT_EQ(view.EventRounds(), 1);
  EXPECT_EQ(view.Window().bar->Model().Position(), 1) << "the first call draws";
  now += WindowView::kMinEventInterval - std::chrono::milliseconds(1);
  view.Show(1500, 2000);
  EXPECT_EQ(view.EventRounds(), 1);
  now += std::chrono::milliseconds(1);
  view.Show(1600, 2000);
  EXPECT_EQ(view.EventRounds(), 2);
  EXPECT_EQ(view.Window().bar->Model().Caption(), "80%");
  view.Finish();
}

}  // namespace
}  // namespace quorvane::ui
