/*
 * Builds the fixed-size, always-on-top run window: the bar, a visible and a hidden run button, and
 * an error report with a hint that only the error layout shows. The two layout methods switch
 * sizes by showing or hiding the report and moving BtnRunIntNew. Activation and close reach the
 * handlers, and a close is always accepted.
 */
#include "app/ui/RunWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QScreen>

namespace quorvane::ui {
namespace {

// Tahoma is not part of Debian; fontconfig takes the nearest sans-serif.
QFont Tahoma(int pixels, bool bold) {
  QFont font("Tahoma");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The error layout: the report under the bar, the hint and the button below it.
constexpr int kReportTop = 51;
constexpr int kReportHeight = 160;
// The button row starts 8 pixels below the report, at 51 + 160 + 8 = 219. The error window is then
// 219 + 41 + 9 = 269 high: the button's height plus a margin.
constexpr int kButtonRowTop = kReportTop + kReportHeight + 8;
constexpr int kErrorHeight = kButtonRowTop + 41 + 9;

}  // namespace

RunWindow::RunWindow(Handlers handlers)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint |
                  Qt::WindowStaysOnTopHint),
      bar(new BarWidget(this)),
      BtnRunIntNew(new QPushButton("Run Integrity", this)),
      BtnRunInt(new QPushButton("Run Integrity", this)),
      errorReport(new QPlainTextEdit(this)),
      errorHint(new QLabel(this)),
      handlers_(std::move(handlers)) {
  setWindowTitle(kCaption);
  setWindowIcon(QIcon(":/quorvane.png"));
  setFont(Tahoma(11, false));
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  bar->setObjectName("bar");
  bar->setGeometry(10, 9, 450, 32);

  for (QPushButton* button : {BtnRunIntNew, BtnRunInt}) button->setFont(Tahoma(13, true));
  BtnRunIntNew->setObjectName("BtnRunIntNew");
  BtnRunInt->setObjectName("BtnRunInt");
  BtnRunInt->setGeometry(270, 42, 100, 41);
  BtnRunInt->hide();
  setTabOrder(BtnRunInt, BtnRunIntNew);
  // BtnRunIntNew only reports through runClicked, while BtnRunInt's click goes to the empty
  // BtnRunIntClick.
  connect(BtnRunIntNew, &QPushButton::clicked, this, [this] { handlers_.runClicked(); });
  connect(BtnRunInt, &QPushButton::clicked, this, [this] { BtnRunIntClick(); });

  errorReport->setObjectName("errorReport");
  errorReport->setReadOnly(true);
  errorReport->setLineWrapMode(QPlainTextEdit::NoWrap);
  errorReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  errorReport->setGeometry(10, kReportTop, 450, kReportHeight);
  errorHint->setObjectName("errorHint");
  errorHint->setWordWrap(true);
  errorHint->setText("The run stopped on an error; what was stored stays stored. "
                     "Close the window to end, or run again.");
  errorHint->setGeometry(10, kButtonRowTop, 340, 41);

  // The constructor ends in the run layout, which also fixes the window's size at 470 x 51.
  ShowRunLayout();
}

void RunWindow::ShowRunLayout() {
  errorReport->hide();
  errorHint->hide();
  BtnRunIntNew->setGeometry(467, 6, 100, 41);
  setFixedSize(kClientWidth, kClientHeight);
}

void RunWindow::ShowErrorLayout(const QString& report) {
  errorReport->setPlainText(report);
  errorReport->show();
  errorHint->show();
  BtnRunIntNew->setGeometry(360, kButtonRowTop, 100, 41);
  setFixedSize(kClientWidth, kErrorHeight);
  // Focus moves to the run button, which is now inside the window.
  BtnRunIntNew->setFocus();
}

void RunWindow::Centre() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The offset uses the current size, so Centre must follow the layout call that fixed that size.
  move(area.center() - QPoint(width() / 2, height() / 2));
}

bool RunWindow::event(QEvent* event) {
  // The base class handles the event first, and activation is reported afterwards whatever it
  // returned.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::WindowActivate) handlers_.activated();
  return handled;
}

void RunWindow::closeEvent(QCloseEvent* event) {
  // No question is asked: closing during a run asks the run to stop (WindowView).
  handlers_.closed();
  // Accepted unconditionally, so the window always closes once the handler has run.
  event->accept();
}

}  // namespace quorvane::ui
