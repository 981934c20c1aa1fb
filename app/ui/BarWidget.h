// BarWidget: the window's progress bar "bar", painted.
//
// A sunken border; inside it the fill, as wide as position / maximum of the inside,
// painted top to bottom as a gradient between the two colours of its band (the band
// and the caption follow ProgressBar: green below 70 %, yellow below 90 %, orange from
// 90 %); over it the whole-number percentage followed by "%", centred, in Verdana
// 13 pixels high or the nearest font installed. The unfilled part is the palette's
// base colour.
#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>
#include <utility>

#include "app/ui/ProgressBar.h"

namespace quorvane::ui {

// The two colours of BAND's gradient, (top, bottom).
std::pair<QColor, QColor> BandColours(Band band);

class BarWidget final : public QWidget {
 public:
  explicit BarWidget(QWidget* parent = nullptr);

  // Shows POSITION of MAX; repaints only when what is shown changes (the caption or
  // the fill's width in pixels). Returns whether it will repaint.
  bool SetProgress(int position, int max);

  const ProgressBar& Model() const { return model_; }
  // The inside of the border, where the fill goes.
  QRect Inside() const;
  // The fill's width in pixels for the current position.
  int FillWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProgressBar model_;
};

}  // namespace quorvane::ui
