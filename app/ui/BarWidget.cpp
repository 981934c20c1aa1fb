/*
 * Paints the progress bar from its ProgressBar model. SetProgress feeds the model and compares the
 * caption and FillWidth from before and after the change, so a repaint is asked for only when the
 * pixels would differ. paintEvent then draws the border, the base colour, the gradient fill and
 * the caption, using the same Inside and FillWidth.
 */
#include "app/ui/BarWidget.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <qdrawutil.h>

namespace quorvane::ui {
namespace {

constexpr int kBorder = 1;

}  // namespace

std::pair<QColor, QColor> BandColours(Band band) {
  switch (band) {
    case Band::Green: return {QColor(0, 255, 0), QColor(225, 255, 225)};
    case Band::Yellow: return {QColor(255, 255, 0), QColor(255, 255, 202)};
    case Band::Orange: return {QColor(255, 169, 83), QColor(255, 211, 168)};
  }
  // Reached only for a value outside the three bands; both colours are then default-constructed
  // (invalid) QColors.
  return {};
}

BarWidget::BarWidget(QWidget* parent) : QWidget(parent) {
  // Verdana is not part of Debian; fontconfig falls back to the nearest sans-serif
  // (DejaVu Sans, drawn after the same model and close to it in width).
  QFont font("Verdana");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  setFont(font);
  // paintEvent covers every pixel (the shaded panel, then the base over the inside), so Qt need
  // not clear the background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

bool BarWidget::SetProgress(int position, int max) {
  // Read before the model changes, so that the test below compares the old view with the new one.
  const std::string caption = model_.Caption();
  const int width = FillWidth();
  model_.SetMax(max);
  model_.SetPosition(position);
  if (model_.Caption() == caption && FillWidth() == width) return false;
  update();
  return true;
}

QRect BarWidget::Inside() const { return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder); }

int BarWidget::FillWidth() const {
  // A maximum of zero or less shows no fill and avoids a division by zero.
  if (model_.Max() <= 0) return 0;
  // Widened to long long so that width times position cannot overflow int; the division truncates,
  // e.g. an inside 200 pixels wide at 4 of 1000 gives 800 / 1000 = 0 pixels, and 5 of 1000 gives
  // 1.
  return static_cast<int>(static_cast<long long>(Inside().width()) * model_.Position() / model_.Max());
}

void BarWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/true, kBorder);

  const QRect inside = Inside();
  painter.fillRect(inside, palette().color(QPalette::Base));
  const int fill = FillWidth();
  if (fill > 0) {
    const auto [top, bottom] = BandColours(model_.ColourBand());
    QLinearGradient gradient(0, inside.top(), 0, inside.bottom());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(QRect(inside.left(), inside.top(), fill, inside.height()), gradient);
  }

  painter.setPen(Qt::black);
  painter.drawText(inside, Qt::AlignCenter, QString::fromStdString(model_.Caption()));
}

}  // namespace quorvane::ui
