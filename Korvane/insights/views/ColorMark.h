#pragma once

#include <QString>
#include <QWidget>

namespace korvane {

// A small mark filled with a colour role (InsightPanel) at an opacity: the rounded square of
// a chart's legend, or a dot.
class ColorMark final : public QWidget {
  public:
    enum class Shape { roundedSquare, dot };

    // `side`: the mark's width and height in pixels.
    ColorMark(QString role, Shape shape, int side, QWidget* parent, double opacity = 1.0);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString role_;
    Shape shape_;
    double opacity_;
};

}  // namespace korvane
