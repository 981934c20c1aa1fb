// WindowView: the run's progress in the desktop window (RunWindow).
//
// AwaitStart shows the window, centred, and returns when it is activated: activation
// gives BtnRunIntNew the focus and clicks it, and that click starts the run. (A window
// manager that refuses to activate a new window must not keep an unattended run from
// starting: one second after the window is shown, the click comes anyway.)
// During the run, Show moves the bar and lets the window process its pending events at
// most every kMinEventInterval, so that painting costs the run nothing measurable; a
// click or an activation then does nothing. Closing the window during the run asks
// nothing: it requests the run's stop (StopCause::kClosedByUser), and the run stops at
// its next record. Finish closes the window after a completed run.
// After an error, RunAgainAfterError shows the report in the window and waits: a click
// of BtnRunIntNew asks for a new run, closing the window ends the program. A window
// already closed, or a run stopped on request, does not wait.
//
// Uses the application object when there is one (tests make their own), else creates
// it, named "Marrowind" (title and window class). Single-threaded, like the run.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/StopRequest.h"
#include "app/ui/ProgressView.h"
#include "app/ui/RunWindow.h"

namespace quorvane::ui {

class WindowView final : public ProgressView {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // STOP (may be null) receives the request of a window closed during the run; CLOCK
  // is replaced by tests.
  explicit WindowView(StopRequest* stop, Clock clock = {});
  ~WindowView() override;

  void PassStarted(std::string_view pass) override;
  void Show(int position, int max) override;
  void SetBusy(bool busy) override;
  void Beep() override;
  void Finish() override;
  void AwaitStart() override;
  bool RunAgainAfterError(const std::string& errorReport) override;

  RunWindow& Window() { return *window_; }
  // How many times Show let the window process its events (for tests of the limit).
  int EventRounds() const { return eventRounds_; }

  static constexpr std::chrono::milliseconds kMinEventInterval{40};
  static constexpr std::chrono::milliseconds kStartWithoutActivation{1000};

 private:
  enum class State { AwaitingStart, Running, ShowingError, Finished };

  void Activated();
  void RunClicked();
  void Closed();
  // Runs the window's events until a run is asked for or the window is closed.
  void Wait();
  void QuitWaiting();

  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<RunWindow> window_;
  StopRequest* stop_;
  Clock clock_;
  State state_ = State::AwaitingStart;
  QEventLoop* waiting_ = nullptr;
  bool busy_ = false;
  bool shownOnce_ = false;
  int eventRounds_ = 0;
  std::chrono::steady_clock::time_point lastRound_{};
};

}  // namespace quorvane::ui
