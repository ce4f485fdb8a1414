#pragma once

#include <QPointF>
#include <QRectF>
#include <optional>

namespace korvane {

// Maps chart values to pixels and back for a plot drawn in `plot` (widget pixels): x grows
// to the right from `xMin` to `xMax`, y grows upward from `yMin` at the bottom edge to
// `yMax` at the top edge.
struct PlotMapping {
    QRectF plot;
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;

    QPointF toPixel(double x, double y) const {
        return {plot.left() + (x - xMin) / (xMax - xMin) * plot.width(),
                plot.bottom() - (y - yMin) / (yMax - yMin) * plot.height()};
    }
    // The rectangle between two value corners.
    QRectF toPixels(double x0, double y0, double x1, double y1) const {
        return QRectF(toPixel(x0, y1), toPixel(x1, y0)).normalized();
    }
    // The values under a pixel; none for an empty plot or an empty domain.
    std::optional<QPointF> toValue(QPointF pixel) const {
        if (plot.width() <= 0 || plot.height() <= 0 || xMax == xMin || yMax == yMin) {
            return std::nullopt;
        }
        return QPointF(xMin + (pixel.x() - plot.left()) / plot.width() * (xMax - xMin),
                       yMin + (plot.bottom() - pixel.y()) / plot.height() * (yMax - yMin));
    }
};

}  // namespace korvane
