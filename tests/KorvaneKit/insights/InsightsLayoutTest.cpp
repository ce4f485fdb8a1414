/*
 * Checks that InsightsLayout::make turns a width and an optional fold into a column or split
 * layout plus leading and trailing insets, using a table of cases.
 */
#include <gtest/gtest.h>

#include "KorvaneKit/insights/InsightsLayout.h"

using namespace korvane;

TEST(InsightsLayout, ColumnsAndFolds) {
    using Fold = InsightsLayout::Fold;
    using Insets = InsightsLayout::Insets;
    // 760 is the first width that gets two columns.
    EXPECT_EQ(InsightsLayout::columnsForWidth(759), 1);
    EXPECT_EQ(InsightsLayout::columnsForWidth(760), 2);
    // In the split cases the leading width is the fold's lower edge less 16 (600 → 584, 300 →
    // 284), and the second value is the fold's width. Otherwise the content takes the larger side
    // and the inset covers the fold and the other side: width 800 with a fold at 200..240 gives
    // inset 240 and one column on the remaining 560.
    const struct {
        double width;
        std::optional<Fold> fold;
        InsightsLayout layout;
        Insets insets;
    } cases[] = {
        {759, std::nullopt, InsightsLayout::columns(1), {0, 0}},
        {760, std::nullopt, InsightsLayout::columns(2), {0, 0}},
        {1200, Fold{600, 640}, InsightsLayout::split(584, 40), {0, 0}},
        {800, Fold{300, 340}, InsightsLayout::split(284, 40), {0, 0}},
        {800, Fold{200, 240}, InsightsLayout::columns(1), {240, 0}},
        {900, Fold{500, 660}, InsightsLayout::columns(1), {0, 400}},
        // Folds at the leading edge or reaching the trailing edge are ignored.
        {900, Fold{0, 40}, InsightsLayout::columns(2), {0, 0}},
        {900, Fold{-10, 40}, InsightsLayout::columns(2), {0, 0}},
        {900, Fold{500, 900}, InsightsLayout::columns(2), {0, 0}},
        {1000, Fold{400, 600}, InsightsLayout::split(384, 200), {0, 0}},
        // Equal rooms go to the leading side; column counts follow the side's whole width.
        {560, Fold{250, 310}, InsightsLayout::columns(1), {0, 310}},
        {1900, Fold{1000, 1800}, InsightsLayout::columns(2), {0, 900}},
        {1900, Fold{100, 1000}, InsightsLayout::columns(2), {1000, 0}},
        {1900, Fold{100, 1200}, InsightsLayout::columns(1), {1200, 0}},
    };
    for (const auto& c : cases) {
        const auto [layout, insets] = InsightsLayout::make(c.width, c.fold);
        // A case without a fold prints -1 as its lower edge.
        EXPECT_EQ(layout, c.layout) << c.width << " " << (c.fold ? c.fold->lower : -1);
        EXPECT_EQ(insets, c.insets) << c.width << " " << (c.fold ? c.fold->lower : -1);
    }
}
