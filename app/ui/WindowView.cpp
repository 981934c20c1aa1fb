#include "app/ui/WindowView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>

namespace quorvane::ui {
namespace {

// The application object needs an argument vector that outlives it; the program's own
// arguments are not the toolkit's business.
int gArgc = 1;
char gProgramName[] = "quorvane";
char* gArgv[] = {gProgramName, nullptr};

std::unique_ptr<QApplication> ApplicationIfNone() {
  if (QCoreApplication::instance() != nullptr) return nullptr;
  // The class part of the window class is the application name: "Marrowind".
  QCoreApplication::setApplicationName(RunWindow::kCaption);
  auto application = std::make_unique<QApplication>(gArgc, gArgv);
  QGuiApplication::setApplicationDisplayName(RunWindow::kCaption);
  QGuiApplication::setDesktopFileName("quorvane");
  QGuiApplication::setWindowIcon(QIcon(":/quorvane.png"));
  // The loops here end by themselves; the last window closing must not end them early.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  return application;
}

}  // namespace

WindowView::WindowView(StopRequest* stop, Clock clock)
    : ownApplication_(ApplicationIfNone()),
      window_(std::make_unique<RunWindow>(RunWindow::Handlers{[this] { Activated(); }, [this] { RunClicked(); },
                                                               [this] { Closed(); }})),
      stop_(stop),
      clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

WindowView::~WindowView() {
  if (busy_) QGuiApplication::restoreOverrideCursor();
  window_.reset();
}

void WindowView::AwaitStart() {
  if (state_ != State::AwaitingStart) return;
  window_->Centre();
  window_->show();
  window_->activateWindow();
  QTimer::singleShot(kStartWithoutActivation, window_.get(), [this] {
    if (state_ == State::AwaitingStart) window_->BtnRunIntNew->click();
  });
  Wait();
}

void WindowView::Activated() {
  // FormActivate: the focus goes to the run button, which is clicked from code. Only
  // the first activation starts a run; later ones (during a run, after an error) leave
  // the starting to the person.
  window_->BtnRunIntNew->setFocus();
  if (state_ == State::AwaitingStart) window_->BtnRunIntNew->click();
}

void WindowView::RunClicked() {
  if (state_ != State::AwaitingStart && state_ != State::ShowingError) return;  // one run at a time
  state_ = State::Running;
  shownOnce_ = false;
  window_->ShowRunLayout();
  QuitWaiting();
}

void WindowView::Closed() {
  switch (state_) {
    case State::AwaitingStart:
    case State::Running:
      // The person does not want the run (any more): it stops at its next record and
      // keeps what it stored.
      if (stop_ != nullptr) stop_->Request(StopCause::kClosedByUser);
      state_ = State::Running;
      break;
    case State::ShowingError:
    case State::Finished:
      break;
  }
  QuitWaiting();
}

void WindowView::Wait() {
  QEventLoop loop;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
}

void WindowView::QuitWaiting() {
  if (waiting_ != nullptr) waiting_->quit();
}

void WindowView::PassStarted(std::string_view pass) {
  window_->bar->setToolTip(QString::fromUtf8(pass.data(), static_cast<qsizetype>(pass.size())) + " pass");
}

void WindowView::Show(int position, int max) {
  // Called once per order: the clock is cheap, processing events is not.
  const auto now = clock_();
  if (shownOnce_ && now - lastRound_ < kMinEventInterval) return;
  shownOnce_ = true;
  lastRound_ = now;
  window_->bar->SetProgress(position, max);
  QCoreApplication::processEvents();
  ++eventRounds_;
}

void WindowView::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void WindowView::Beep() { QApplication::beep(); }

void WindowView::Finish() {
  SetBusy(false);
  state_ = State::Finished;
  window_->close();
  // Let the window disappear before the summary is printed.
  QCoreApplication::processEvents();
}

bool WindowView::RunAgainAfterError(const std::string& errorReport) {
  SetBusy(false);
  if ((stop_ != nullptr && stop_->Requested()) || !window_->isVisible()) return false;
  state_ = State::ShowingError;
  window_->ShowErrorLayout(QString::fromStdString(errorReport));
  window_->raise();
  window_->activateWindow();
  Wait();
  return state_ == State::Running;
}

}  // namespace quorvane::ui
