// RunWindow: the run's one desktop window, caption "Marrowind".
//
// Fixed single border, client area 470 x 51 in the desktop's button-face colour,
// stays on top, its own icon. The controls keep the names and places of the window
// class: "bar" at (10, 9) 450 x 32; "BtnRunIntNew" ("Run Integrity") at (467, 6)
// 100 x 41, so that only its leftmost 3 pixels lie inside; "BtnRunInt" hidden, its
// click doing nothing. After a run that stopped on an error the window grows to show
// the error report (read-only, selectable) and brings BtnRunIntNew inside, so that a
// person can read the report, copy it, and start a new run.
//
// The window only reports what happens to it (activation, a click of BtnRunIntNew, a
// close); WindowView decides what each means for the run.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "app/ui/BarWidget.h"

namespace quorvane::ui {

class RunWindow final : public QWidget {
 public:
  static constexpr int kClientWidth = 470;
  static constexpr int kClientHeight = 51;
  static constexpr const char* kCaption = "Marrowind";

  struct Handlers {
    std::function<void()> activated;         // the window became the active window
    std::function<void()> runClicked;        // BtnRunIntNew was clicked (by a person or from code)
    std::function<void()> closed;            // the window is being closed (it always closes)
  };

  explicit RunWindow(Handlers handlers);

  // The run's layout: the bar alone, 470 x 51.
  void ShowRunLayout();
  // The layout after an error: the bar, the report REPORT below it, and BtnRunIntNew
  // inside the window.
  void ShowErrorLayout(const QString& report);
  // Places the window in the centre of its screen.
  void Centre();

  void BtnRunIntClick() {}

  BarWidget* const bar;
  QPushButton* const BtnRunIntNew;
  QPushButton* const BtnRunInt;
  QPlainTextEdit* const errorReport;
  QLabel* const errorHint;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Handlers handlers_;
};

}  // namespace quorvane::ui
