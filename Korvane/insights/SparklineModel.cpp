/*
 * Gives the sparkline's domains and maps each count to a pixel through PlotMapping, with the index
 * on x and the count on y. Both domains are widened so that neither has zero width, which keeps
 * the mapping from dividing by zero.
 */
#include "Korvane/insights/SparklineModel.h"

#include <algorithm>

namespace korvane {

std::pair<double, double> SparklineModel::xDomain() const {
    // One value or none still gives 0 to 1, so a single point sits at the left edge.
    return {0, static_cast<double>(std::max<size_t>(values_.size(), 2) - 1)};
}

std::pair<double, double> SparklineModel::yDomain() const {
    const int64_t largest = values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end());
    // An empty or all-zero series gets 0 to 1 and lies flat on the bottom edge.
    return {0, static_cast<double>(std::max<int64_t>(largest, 1))};
}

std::vector<QPointF> SparklineModel::points(QRectF plot) const {
    const auto [xMin, xMax] = xDomain();
    const auto [yMin, yMax] = yDomain();
    const PlotMapping mapping{plot, xMin, xMax, yMin, yMax};
    std::vector<QPointF> points;
    points.reserve(values_.size());
    for (size_t index = 0; index < values_.size(); ++index) {
        points.push_back(
            mapping.toPixel(static_cast<double>(index), static_cast<double>(values_[index])));
    }
    return points;
}

}  // namespace korvane
