// ProgressView: where the run's progress shows (terminal bar, plain lines, the desktop
// window, nothing).
//
// The run never draws by itself: it moves the bar's position and, at the points where
// the window would process pending messages, asks the view to show the bar. A view
// throttles its own redraws (a terminal bar at most about 20 times a second).
// Only the window waits for a person: before the first run (AwaitStart) and after a run
// that stopped on an error (RunAgainAfterError); the other views return at once.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/RunProgress.h"

namespace quorvane::ui {

class ProgressView {
 public:
  virtual ~ProgressView() = default;

  // A pass begins ("orders", "customers", "raw materials").
  virtual void PassStarted(std::string_view pass) = 0;
  // A step of the current pass begins: a script, a set-based statement, the order walk,
  // the customer loop ("QryUpdateSched", "order walk"). Never called per order.
  virtual void StepStarted(std::string_view /*step*/) {}
  // Processing pending messages: show POSITION of MAX (the view may skip redraws).
  virtual void Show(int position, int max) = 0;
  // The whole run's progress, at the same points as Show and after every statement of
  // a script; the terminal and plain views draw from it (the window keeps the bar).
  virtual void ShowRun(const RunProgress& /*progress*/) {}
  // The wait cursor: busy on while the customer pass's statements run.
  virtual void SetBusy(bool busy) = 0;
  // The system message beep at the end of the customer pass.
  virtual void Beep() = 0;
  // The run is over: clear or finish the bar before the summary is printed.
  virtual void Finish() = 0;

  // Before the first run: the window shows itself and returns once it is activated.
  virtual void AwaitStart() {}
  // The run stopped on an error whose report (as printed on stderr) is ERRORREPORT.
  // The window shows it and waits: true when the person asks for a new run, false when
  // they close the window.
  virtual bool RunAgainAfterError(const std::string& /*errorReport*/) { return false; }
};

}  // namespace quorvane::ui
