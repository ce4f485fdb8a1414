/*
 * Tests how InsightsDashboard builds its card views in stages: when a period is shown, the views
 * in sight are built and given content at once, and the rest are built or updated after the
 * dashboard is painted. While cards still wait, hasPendingCards reports it. The tests check that
 * scroll positions survive that work and that whatever is in sight afterwards was already there
 * before the first paint. They also check that a hidden, left, taken-over or deleted dashboard
 * finishes or drops its waiting cards. The helpers read a card's InsightCard state, find the views
 * overlapping the viewport, and wait, with a time limit, until nothing is pending.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "FakeQueryPort.h"
#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/StatisticsPage.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using Card = InsightsDashboardCard;

namespace {

// A snapshot whose lists are all empty: every generic card shows its empty state.
InsightsSnapshot emptyLists() {
    InsightsSnapshot snapshot;
    snapshot.activity = InsightsActivity{};
    snapshot.programs = ProgramTrends{};
    snapshot.exitCodes = std::vector<ExitCodeCount>{};
    snapshot.mostFailed = std::vector<FailedCommand>{};
    snapshot.corrections = std::vector<Correction>{};
    snapshot.timeByProgram = std::vector<ProgramTime>{};
    snapshot.slowest = std::vector<SlowCommand>{};
    snapshot.topDirectories = std::vector<DirectoryUsage>{};
    return snapshot;
}

// The card must have a view that contains an InsightCard; both pointers are dereferenced without a
// check.
InsightCard::State cardState(const InsightsDashboard& dashboard, Card card) {
    return dashboard.cardView(card)->findChild<InsightCard*>()->state();
}

// The cards whose views overlap the viewport.
std::set<const QWidget*> cardsInSight(const InsightsDashboard& dashboard) {
    std::set<const QWidget*> shown;
    // The viewport's own rect, in viewport coordinates; each view's origin is mapped into the same
    // coordinates before the overlap test.
    const QRect viewport = dashboard.viewport()->rect();
    for (const auto card : dashboard.content().cards()) {
        const QWidget* view = dashboard.cardView(card);
        // Cards still waiting have no view and are skipped.
        if (view != nullptr &&
            viewport.intersects(QRect(view->mapTo(dashboard.viewport(), QPoint()), view->size()))) {
            shown.insert(view);
        }
    }
    return shown;
}

bool allBuilt(const InsightsDashboard& dashboard) {
    // qWaitFor turns the event loop until nothing is pending, for at most 5000 ms, and returns
    // false on timeout, which the callers' ASSERTs then report.
    return QTest::qWaitFor([&] { return !dashboard.hasPendingCards(); }, 5000);
}

}  // namespace

TEST(DeferredCards, ASwitchBuildsTheCardsInSightAtOnceAndTheOthersAfterItsPaint) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    struct Case {
        int width;
        int scrolled;
    };
    // Three cases: wide at the top, wide scrolled by 300, and narrow scrolled by 700.
    for (const Case test : {Case{1000, 0}, Case{1000, 300}, Case{700, 700}}) {
        SCOPED_TRACE(::testing::Message() << test.width << " scrolled " << test.scrolled);
        InsightsDashboard dashboard(factory, {});
        dashboard.resize(test.width, 400);
        dashboard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
        dashboard.showPeriod(
            InsightsDashboardContent(InsightsPeriod::lastYear, emptyLists(), false), test.scrolled);

        // Before the event loop turns: the cards in sight (and those above them) are there.
        EXPECT_EQ(dashboard.verticalScrollBar()->value(), test.scrolled);
        EXPECT_TRUE(dashboard.hasPendingCards());
        // Directories lies below the viewport in every case, so it is not built yet.
        EXPECT_EQ(dashboard.cardView(Card::directories), nullptr);
        // Collects every view that showPeriod built synchronously.
        std::set<const QWidget*> early;
        for (const auto card : dashboard.content().cards()) {
            if (const QWidget* view = dashboard.cardView(card)) {
                early.insert(view);
            }
        }
        ASSERT_FALSE(early.empty());

        ASSERT_TRUE(allBuilt(dashboard));
        // Building the remaining cards must not shift the scroll position.
        EXPECT_EQ(dashboard.verticalScrollBar()->value(), test.scrolled);
        // What shows now was all built before the first paint: nothing popped in.
        for (const QWidget* view : cardsInSight(dashboard)) {
            EXPECT_TRUE(early.contains(view));
        }
        // Every card in its row's place, showing the content.
        int rowTop = -1;
        for (const auto& row : dashboard.rows()) {
            int left = -1;
            for (const auto card : row) {
                const QWidget* view = dashboard.cardView(card);
                ASSERT_NE(view, nullptr);
                EXPECT_TRUE(view->isVisible());
                const QPoint at = view->mapTo(dashboard.widget(), QPoint());
                // Each card sits below the previous row's top and to the right of the previous
                // card in its row, so the on-screen order matches rows().
                EXPECT_GT(at.y(), rowTop);
                EXPECT_GT(at.x(), left);
                left = at.x();
                EXPECT_NE(cardState(dashboard, card), InsightCard::State::loading);
            }
            // The row's top is read from its first card only after the row is checked, so the
            // first row is compared with -1.
            rowTop = dashboard.cardView(row.front())->mapTo(dashboard.widget(), QPoint()).y();
        }
    }
}

TEST(DeferredCards, CardsOutOfSightOfAKeptDashboardAreUpdatedAfterThePaint) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 400);
    // With no snapshot and loading set, the cards show their loading state.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::allTime, std::nullopt, true));
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    QWidget* const directories = dashboard.cardView(Card::directories);
    ASSERT_NE(directories, nullptr);
    ASSERT_EQ(cardState(dashboard, Card::activity), InsightCard::State::loading);

    dashboard.showPeriod(InsightsDashboardContent(InsightsPeriod::allTime, emptyLists(), false), 0);
    // showPeriod updates the card in sight at once; the out-of-sight directories card keeps its
    // loading state until after the paint.
    EXPECT_NE(cardState(dashboard, Card::activity), InsightCard::State::loading);
    EXPECT_EQ(cardState(dashboard, Card::directories), InsightCard::State::loading);
    ASSERT_TRUE(allBuilt(dashboard));
    EXPECT_EQ(dashboard.cardView(Card::directories), directories);  // kept, with its view state
    EXPECT_EQ(cardState(dashboard, Card::directories), InsightCard::State::empty);

    // Content set while cards wait updates the built ones at once and leaves none behind.
    dashboard.showPeriod(InsightsDashboardContent(InsightsPeriod::allTime, std::nullopt, true), 0);
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::allTime, emptyLists(), false));
    EXPECT_FALSE(dashboard.hasPendingCards());
    EXPECT_EQ(cardState(dashboard, Card::directories), InsightCard::State::empty);
}

TEST(DeferredCards, AHiddenDashboardBuildsTheCardsInSightWhenItShows) {
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1000, 400);
    // Shown while hidden, with a scroll position of 300 asked for and no views built yet.
    dashboard.showPeriod(InsightsDashboardContent(InsightsPeriod::lastYear, std::nullopt, true),
                         300);
    // Content arriving meanwhile is what the cards show.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::lastYear, emptyLists(), false));
    EXPECT_TRUE(dashboard.hasPendingCards());
    for (const auto card : dashboard.content().cards()) {
        EXPECT_EQ(dashboard.cardView(card), nullptr);
    }

    // show builds the cards in sight synchronously: activity is there, while directories waits.
    dashboard.show();
    // The scroll position asked for while hidden is applied on show.
    EXPECT_EQ(dashboard.verticalScrollBar()->value(), 300);
    EXPECT_NE(dashboard.cardView(Card::activity), nullptr);
    EXPECT_EQ(dashboard.cardView(Card::directories), nullptr);
    ASSERT_TRUE(allBuilt(dashboard));
    for (const auto card : dashboard.content().cards()) {
        ASSERT_NE(dashboard.cardView(card), nullptr);
        // The cards show the later setContent's empty lists, not the loading state of the
        // showPeriod content.
        EXPECT_NE(cardState(dashboard, card), InsightCard::State::loading);
    }
    EXPECT_EQ(dashboard.verticalScrollBar()->value(), 300);
}

TEST(DeferredCards, ADashboardLeftOrDeletedBeforeItsCardsAreBuiltStaysWhole) {
    FakeQueryPort port;
    ManualClock clock;
    // The store reads through the fake port, with a manual clock and a UTC calendar.
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    const InsightsCardFactory factory;
    const TemporaryDirectory folder;
    // Settings go to a file in a temporary directory that lasts for the whole test.
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    StatisticsPage page(store, defaults, factory, {});
    page.resize(1000, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    port.answerAllEmpty();
    InsightsDashboard* const ninety = &page.dashboard();
    // Scrolls the 90-day dashboard, so the test can check that the next dashboard takes over the
    // position.
    ninety->verticalScrollBar()->setValue(120);

    // Left for a cached period before it was painted: its cards wait while it is hidden.
    page.model().setPeriod(InsightsPeriod::allTime);
    // A period switch gives the page a different dashboard object, and that object starts at the
    // same scroll position.
    InsightsDashboard* const allTime = &page.dashboard();
    ASSERT_NE(allTime, ninety);
    EXPECT_EQ(allTime->verticalScrollBar()->value(), 120);
    EXPECT_TRUE(allTime->hasPendingCards());
    page.model().setPeriod(InsightsPeriod::last90Days);
    // Switching back returns the same 90-day dashboard object.
    EXPECT_EQ(&page.dashboard(), ninety);
    // Two turns of the event loop let the shown dashboard finish its cards; the all-time one must
    // stay hidden.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(allTime->isVisible());
    EXPECT_FALSE(ninety->hasPendingCards());

    // Shown again, it finishes its cards.
    page.model().setPeriod(InsightsPeriod::allTime);
    EXPECT_EQ(&page.dashboard(), allTime);
    ASSERT_TRUE(allBuilt(*allTime));
    for (const auto card : allTime->content().cards()) {
        EXPECT_NE(allTime->cardView(card), nullptr);
    }

    // Taken over by a fourth period while its cards wait: the new period's cards all come,
    // and the card the new period lacks is gone.
    page.model().setPeriod(InsightsPeriod::lastYear);
    InsightsDashboard* const lastYear = &page.dashboard();
    EXPECT_TRUE(lastYear->hasPendingCards());
    page.model().setPeriod(InsightsPeriod::year(2024));
    page.model().setPeriod(InsightsPeriod::year(2023));
    // Quick switches through several periods end on the dashboard that was made for lastYear, now
    // holding the last-30-days content.
    page.model().setPeriod(InsightsPeriod::last30Days);
    InsightsDashboard& taken = page.dashboard();
    EXPECT_EQ(&taken, lastYear);
    EXPECT_EQ(taken.content().period(), InsightsPeriod::last30Days);
    ASSERT_TRUE(allBuilt(taken));
    for (const auto card : taken.content().cards()) {
        EXPECT_NE(taken.cardView(card), nullptr);
    }
    // The calendar is not among the last-30-days cards, so its view is removed.
    EXPECT_EQ(taken.cardView(Card::calendar), nullptr);

    // Deleted while a turn is scheduled: the turn never comes.
    auto dashboard = std::make_unique<InsightsDashboard>(factory, InsightsActions{});
    dashboard->resize(1000, 300);
    dashboard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dashboard.get()));
    dashboard->showPeriod(InsightsDashboardContent(InsightsPeriod::lastYear, emptyLists(), false),
                          0);
    dashboard->grab();  // painted: the rest is scheduled
    dashboard.reset();
    // The test passes only if this turn runs without touching the deleted dashboard.
    QApplication::processEvents();
}
