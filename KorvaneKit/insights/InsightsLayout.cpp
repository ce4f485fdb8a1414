/*
 * Chooses the card arrangement for a width. Without a usable fold it chooses 1 or 2 columns. When
 * a fold lies inside the width, the cards either split around it or move to one side of it, with
 * the other side left as an inset.
 */
#include "KorvaneKit/insights/InsightsLayout.h"

namespace korvane {

int InsightsLayout::columnsForWidth(double width) {
    return width >= 760 ? 2 : 1;
}

std::pair<InsightsLayout, InsightsLayout::Insets> InsightsLayout::make(double width,
                                                                       std::optional<Fold> fold) {
    // The negated comparisons also send a NaN bound, a fold at or before 0, and a fold reaching
    // the width or past it to plain columns.
    if (!fold || !(fold->lower > 0) || !(width > fold->upper)) {
        return {columns(columnsForWidth(width)), {0, 0}};
    }
    const double roomBefore = fold->lower - padding;
    const double roomAfter = width - padding - fold->upper;
    if (roomBefore >= minimumColumn && roomAfter >= minimumColumn) {
        // For example, width 1000 and fold 400..440 leave 384 and 544 points, so the result is
        // split(384, 40).
        return {split(fold->lower - padding, fold->upper - fold->lower), {0, 0}};
    }
    // The column count follows the side's whole extent, without the padding.
    if (roomAfter <= roomBefore) {
        return {columns(columnsForWidth(fold->lower)), {0, width - fold->lower}};
    }
    // For example, width 1000 and fold 200..240 leave 184 and 744 points. The cards take the
    // trailing 760 points in 2 columns, and 240 points become the leading inset.
    return {columns(columnsForWidth(width - fold->upper)), {fold->upper, 0}};
}

}  // namespace korvane
