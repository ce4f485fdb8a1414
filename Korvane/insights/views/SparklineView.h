#pragma once

#include <QPixmap>
#include <QWidget>

#include "Korvane/insights/SparklineModel.h"

namespace korvane {

// A program's use over the period: a line over an area that fades downward, in one tint.
class SparklineView final : public QWidget {
  public:
    SparklineView(std::vector<int64_t> values, QColor tint, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {120, 24}; }
    QSize minimumSizeHint() const override { return {80, 24}; }
    const SparklineModel& model() const { return model_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void draw(QPainter& painter) const;

    SparklineModel model_;
    QColor tint_;
    QPixmap picture_;
};

}  // namespace korvane
