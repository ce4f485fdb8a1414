#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/InsightsDashboard.h"

using namespace korvane;
using Card = InsightsDashboardCard;

namespace {

// A card view that counts the contents it is given: each one rebuilds a real card's rows.
class CountingCard final : public InsightsCardView {
  public:
    CountingCard(int& count, QWidget* parent) : InsightsCardView(parent), count_(count) {
        setMinimumHeight(100);
    }
    void showContent(const InsightsDashboardContent&) override { ++count_; }

  private:
    int& count_;
};

InsightsSnapshot someLists() {
    InsightsSnapshot snapshot;
    snapshot.activity = InsightsActivity{};
    snapshot.exitCodes = std::vector<ExitCodeCount>{};
    snapshot.mostFailed = std::vector<FailedCommand>{};
    snapshot.topDirectories = std::vector<DirectoryUsage>{};
    return snapshot;
}

}  // namespace

// The cards a new content brings are built with it, and given it once, not once more with
// the cards that were there before.
TEST(InsightsDashboardCards, ANewCardIsGivenEachContentOnce) {
    const InsightsDashboardContent content(InsightsPeriod::lastYear, someLists(), false);
    std::map<Card, int> counts;
    InsightsCardFactory factory;
    for (const Card card : content.cards()) {
        factory.registerCard(card, [&counts, card](const InsightsActions&, QWidget* parent) {
            return new CountingCard(counts[card], parent);
        });
    }
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 5000);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));

    dashboard.setContent(content);
    ASSERT_FALSE(content.cards().empty());
    for (const Card card : content.cards()) {
        ASSERT_NE(dashboard.cardView(card), nullptr);
        EXPECT_EQ(counts[card], 1) << static_cast<int>(card);
    }

    // The next content reaches every card once more.
    dashboard.setContent(content);
    for (const Card card : content.cards()) {
        EXPECT_EQ(counts[card], 2) << static_cast<int>(card);
    }
}
