/*
 * Checks the links from the Statistics page into search history. Each test starts the window on
 * the statistics item and lets the search delay pass on a manual clock, so that any pending search
 * has already run. It then spies on searchStarted, so only searches caused by the link are
 * counted. A command link puts its text in the search and clears both filters. A directory link
 * sets the working-directory filter and clears the words and the session. Both select the search
 * item, and a link that changes nothing starts no search.
 */
#include "Korvane/insights/HistoryLinks.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "KorvaneKit/storage/DataService.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// A window's model on the Statistics page, over a real database, on a manual clock.
class HistoryLinksTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: clock, service thread, defaults, then the window.
    // The window is given the first three, so each of them exists before it is constructed.
    HistoryLinksTest()
        : thread_(std::make_unique<DataService>()), window_(thread_, defaults_, nullptr, clock_) {
        window_.setSelectedItem(NavigationItem::stats());
    }

    SearchViewModel& search() { return window_.searchVM(); }

    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    WindowModel window_;
};

}  // namespace

TEST_F(HistoryLinksTest, ShowingTheSameCommandAgainRunsNoSearchButSelectsHistory) {
    search().setSearch("git push");
    // Letting the delay pass before the spy exists means the earlier search has already started,
    // so the spy counts only what the link causes.
    clock_.advance(SearchViewModel::searchDelay);
    QSignalSpy searches(&search(), &SearchViewModel::searchStarted);
    history_links::showCommand(window_, "git push");
    // A whole second is far past the delay, so a count of zero also shows that no deferred search
    // was scheduled.
    clock_.advance(1s);
    EXPECT_EQ(searches.count(), 0);
    EXPECT_EQ(window_.selectedItem(), NavigationItem::search());
}

TEST_F(HistoryLinksTest, ACommandClearsBothFiltersAndSearchesOnceAfterTheDelay) {
    search().setFilterSessionId("S-1");
    search().setFilterWorkingDirectory("/srv");
    clock_.advance(SearchViewModel::searchDelay);
    QSignalSpy searches(&search(), &SearchViewModel::searchStarted);
    history_links::showCommand(window_, "make <img src=x>");
    EXPECT_EQ(search().filterSessionId(), "");
    EXPECT_EQ(search().filterWorkingDirectory(), "");
    EXPECT_EQ(search().search(), "make <img src=x>");
    EXPECT_EQ(window_.selectedItem(), NavigationItem::search());
    // One millisecond short of the delay nothing has run, and the last millisecond fires exactly
    // one search. The link's three changes to the model therefore collapse into a single search.
    clock_.advance(SearchViewModel::searchDelay - 1ms);
    EXPECT_EQ(searches.count(), 0);
    clock_.advance(1ms);
    EXPECT_EQ(searches.count(), 1);
}

TEST_F(HistoryLinksTest, ADirectoryClearsTheSessionAndTheWordsAndSearchesOnceAfterTheDelay) {
    search().setFilterSessionId("S-1");
    search().setSearch("git");
    clock_.advance(SearchViewModel::searchDelay);
    QSignalSpy searches(&search(), &SearchViewModel::searchStarted);
    history_links::showDirectory(window_, "/home/me/src");
    EXPECT_EQ(search().filterSessionId(), "");
    EXPECT_EQ(search().search(), "");
    EXPECT_EQ(search().filterWorkingDirectory(), "/home/me/src");
    EXPECT_EQ(window_.selectedItem(), NavigationItem::search());
    clock_.advance(SearchViewModel::searchDelay - 1ms);
    EXPECT_EQ(searches.count(), 0);
    clock_.advance(1ms);
    EXPECT_EQ(searches.count(), 1);
}
