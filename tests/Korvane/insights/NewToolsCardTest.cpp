/*
 * Tests FlowLayout and the new-tools card. FlowLayout's row breaking is checked through sizeFor,
 * setGeometry and the static rows helper. Fixed-size Block widgets make every position computable
 * by hand. The card tests fix the ICU default locale and LC_TIME through IcuLocale, because the
 * detail line writes a short date that depends on them. They then check the chips the view builds
 * from an InsightsSnapshot.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Korvane/insights/NewToolsCardModel.h"
#include "Korvane/insights/views/FlowLayout.h"
#include "Korvane/insights/views/NewToolsCardView.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// The default ICU locale for one test, and the locale of times (LC_TIME), which dates follow.
class IcuLocale {
  public:
    // previous_ is captured before setDefault runs, and time_ sets LC_TIME to the name plus
    // ".UTF-8", for example en_GB.UTF-8. The ICU status is not checked.
    explicit IcuLocale(const char* name)
        : previous_(icu::Locale::getDefault()), time_("LC_TIME", std::string(name) + ".UTF-8") {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Restores the ICU default first; time_ is destroyed after this body runs.
    ~IcuLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
    korvane::testing::ScopedEnvironment time_;
};

// A widget of a fixed size hint.
class Block final : public QWidget {
  public:
    // A fixed hint makes the layout's geometry predictable.
    Block(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

  private:
    QSize size_;
};

NewTool tool(const std::string& program, int64_t runs) {
    // 5 March 2025, noon UTC.
    return NewTool{program, dateFromSecondsSince1970(1'741'176'000), runs};
}

}  // namespace

TEST(FlowLayout, BreaksIntoRowsGreedilyAndPlacesAtSizeHints) {
    // One layout case holds the block sizes and the width asked about (nullopt for none). It also
    // holds the size sizeFor should return and each block's position.
    struct Case {
        const char* name;
        std::vector<QSize> sizes;
        std::optional<int> width;
        QSize wanted;
        std::vector<QPoint> positions;  // at the wanted size
    };
    const QSize block(50, 20);
    // The gap is 12 both ways. Two 50-wide blocks plus a gap fill 112 exactly, so the third wraps
    // to y 20 + 12 = 32 and the height is 52. At width 0 each block takes its own row, yet the
    // reported width stays 0. With no width every block shares one row: 3 × 50 + 2 × 12 = 174.
    // With no items the height is 0, and a given width is returned unchanged.
    for (const Case& test : {
             Case{"exact fit", {block, block, block}, 112, {112, 52}, {{0, 0}, {62, 0}, {0, 32}}},
             Case{"width 0", {block, block}, 0, {0, 52}, {{0, 0}, {0, 32}}},
             Case{"no width",
                  {block, block, block},
                  std::nullopt,
                  {174, 20},
                  {{0, 0}, {62, 0}, {124, 0}}},
             Case{"nothing", {}, std::nullopt, {0, 0}, {}},
             Case{"nothing at a width", {}, 80, {80, 0}, {}},
         }) {
        SCOPED_TRACE(test.name);
        QWidget container;
        auto* layout = new FlowLayout(12, &container);
        std::vector<QWidget*> blocks;
        for (const QSize& size : test.sizes) {
            blocks.push_back(new Block(size, &container));
            layout->addWidget(blocks.back());
        }
        EXPECT_EQ(layout->sizeFor(test.width), test.wanted);
        // A missing width is laid out at 1000, which is wide enough for the one-row positions of
        // the no-width case.
        layout->setGeometry(QRect(QPoint(0, 0), QSize(test.width.value_or(1000), 100)));
        for (size_t index = 0; index < blocks.size(); ++index) {
            // Each block keeps its size hint; only its position depends on the row breaking.
            EXPECT_EQ(blocks[index]->geometry(), QRect(test.positions[index], test.sizes[index]));
        }
    }
}

TEST(FlowLayout, AnItemWiderThanTheWidthSitsAloneUnshrunk) {
    // Width 100 and spacing 8: 30 + 8 + 200 exceeds 100, and so does 200 + 8 + 30. The wide item
    // therefore gets a row of its own, reporting its full 200 width and its 12 height.
    const auto rows = FlowLayout::rows({{30, 10}, {200, 12}, {30, 10}}, 100, 8);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[1].indices, std::vector<int>{1});
    EXPECT_EQ(rows[1].width, 200);
    EXPECT_EQ(rows[1].height, 12);
}

TEST(NewToolsCardModel, TheDetailWritesTheShortDateAsTheLocaleDoes) {
    // The same date reads month first in en_US and day first in en_GB.
    for (const auto& [locale, text] :
         {std::pair{"en_US", "Since Mar 5 · ×7"}, std::pair{"en_GB", "Since 5 Mar · ×7"}}) {
        const IcuLocale scoped(locale);
        EXPECT_EQ(NewToolsCardModel::detail(tool("rg", 7)), QString::fromUtf8(text)) << locale;
    }
}

TEST(NewToolsCardView, ShowsOneChipPerToolWithItsWordLiterally) {
    // en_US fixes the date in the detail line as Mar 5.
    const IcuLocale scoped("en_US");
    QString copied;
    InsightsActions actions;
    actions.copy = [&](const QString& text) { copied = text; };
    NewToolsCardView view(actions);
    InsightsSnapshot snapshot;
    // A program name with markup checks that the chip shows it as plain text.
    snapshot.newTools = std::vector<NewTool>{tool("<img src=x>", 3), tool("rg", 12)};
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    const auto chips = view.chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(view.card().state(), InsightCard::State::content);
    const auto labels = chips[0]->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "<img src=x>");
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(labels[1]->text(), QString::fromUtf8("Since Mar 5 · ×3"));
    // Side by side while they fit.
    EXPECT_EQ(chips[0]->y(), chips[1]->y());
    EXPECT_LT(chips[0]->x(), chips[1]->x());

    // An empty list switches the card back to its empty state.
    snapshot.newTools = std::vector<NewTool>{};
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    EXPECT_EQ(view.card().state(), InsightCard::State::empty);
    EXPECT_EQ(view.card().emptyLabel().text(), "Nothing to show yet.");
}
