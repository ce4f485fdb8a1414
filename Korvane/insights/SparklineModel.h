#pragma once

#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <vector>

#include "Korvane/insights/PlotMapping.h"

namespace korvane {

// A small axis-less line over a fading area: one point per count, the baseline at 0 and the
// largest count at the top.
class SparklineModel {
  public:
    explicit SparklineModel(std::vector<int64_t> values = {}) : values_(std::move(values)) {}

    const std::vector<int64_t>& values() const { return values_; }
    // 0 to n − 1, n at least 2.
    std::pair<double, double> xDomain() const;
    // 0 to the largest value, at least 0 to 1.
    std::pair<double, double> yDomain() const;
    // The points of the line in `plot`; none for an empty series.
    std::vector<QPointF> points(QRectF plot) const;

  private:
    std::vector<int64_t> values_;
};

}  // namespace korvane
