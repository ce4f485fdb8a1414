// The search model against a store whose completions each test releases, on a manual clock.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "Korvane/history/SearchViewModel.h"
#include "history/FakeHistoryStore.h"
#include "main/GuiTestSupport.h"
#include "support/StandardErrorCapture.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::FakeHistoryStore;
using korvane::testing::loggedText;

namespace {

// Ids are "ID-" plus 100000 + number, so row(5) is "ID-100005" and row(150) is "ID-100150". The
// date is 1,700,000,000 + number seconds, so a higher number is a newer run. The id depends only
// on the number, so row(7) and row(7, "git pull") share an id; the grouping test compares by id
// for that reason.
HistoryItem row(int number, const std::string& command = "") {
    const std::string text = command.empty() ? "cmd " + std::to_string(number) : command;
    return HistoryItem("ID-" + std::to_string(100000 + number), number, text,
                       dateFromSecondsSince1970(1'700'000'000 + number), "/tmp", "S-1", "me", "box",
                       0, "/tmp", 1, "zsh");
}

// Rows numbered first, first - 1, … (newest first), `count` of them.
std::vector<HistoryItem> rows(int first, int count) {
    // For example, rows(150, 3) gives rows 150, 149 and 148. This is the newest-first order a
    // first page arrives in.
    std::vector<HistoryItem> items;
    for (int index = 0; index < count; ++index) {
        items.push_back(row(first - index));
    }
    return items;
}

// Lists are compared by their ids in order, so a test checks which rows are shown and where,
// whatever their other fields hold.
std::vector<std::string> ids(const std::vector<HistoryItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.id());
    }
    return result;
}

class SearchViewModelTableTest : public ::testing::Test {
  protected:
    // The settings file sits in a fresh temporary folder, so every test starts with no stored
    // toggles. The calendar factory fixes date filters to Gregorian UTC, which the expected day
    // bounds rely on.
    SearchViewModelTableTest()
        : defaults_(settingsFolder_.filePath("Korvane.conf")),
          model_(std::make_unique<SearchViewModel>(store_, defaults_, clock_,
                                                   [] { return Calendar::gregorian("UTC"); })) {}

    // The first search completed with `items` and data version `version`.
    void loadFirstPage(std::vector<HistoryItem> items, std::optional<int64_t> version = 7) {
        // runSearch starts at once, without the typing pause. succeed then releases that search
        // with `items` and `version`, so several tests expect a last seen version of 7 by default.
        model_->runSearch();
        store_.succeed({version, std::move(items)});
    }

    // Members are built in declaration order. The folder exists before defaults_ opens its file
    // inside it, and the clock, store and defaults all exist before model_ takes them.
    QTemporaryDir settingsFolder_;
    ManualClock clock_;
    FakeHistoryStore store_;
    UserDefaults defaults_;
    std::unique_ptr<SearchViewModel> model_;
};

}  // namespace

// Each case is followed by 199ms with no new search, then 1ms more that must start exactly
// c.searches searches. That places the pause at 200ms. The cases run in order on one model, so
// each starts from the state the one before left. For example, "equal custom range" repeats the
// range set by "custom range".
TEST_F(SearchViewModelTableTest, OnlyRealChangesScheduleOneSearchAfterThePause) {
    const HistoryDateFilter range =
        HistoryDateFilter::days(dateFromSecondsSince1970(1e9), dateFromSecondsSince1970(1.1e9));
    QSignalSpy written(&defaults_, &UserDefaults::changed);
    struct Case {
        const char* name;
        std::function<void(SearchViewModel&)> act;
        int searches;
        const char* text;
    };
    const Case cases[] = {
        {"typed and erased",
         [](SearchViewModel& m) {
             m.setSearch("g");
             m.setSearch("gi");
             m.setSearch("");
         },
         1, ""},
        {"equal text", [](SearchViewModel& m) { m.setSearch(""); }, 0, ""},
        {"custom range", [&](SearchViewModel& m) { m.setFilterDate(range); }, 1, ""},
        {"equal custom range",
         [&](SearchViewModel& m) {
             m.setFilterDate(HistoryDateFilter::days(range.from(), range.through()));
         },
         0, ""},
        {"preset to preset",
         [](SearchViewModel& m) { m.setFilterDate(HistoryDateFilter::today()); }, 1, ""},
        {"toggle flipped twice",
         [](SearchViewModel& m) {
             m.setHideFailedCommands(true);
             m.setHideFailedCommands(false);
         },
         1, ""},
        {"text, then a filter",
         [](SearchViewModel& m) {
             m.setSearch("git");
             m.setFilterSessionId("S-2");
         },
         1, "git"},
    };
    // Releasing every started search with an empty page keeps any pending completion from leaking
    // into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = store_.searchCount;
        c.act(*model_);
        clock_.advance(199ms);
        EXPECT_EQ(store_.searchCount, before);
        clock_.advance(1ms);
        ASSERT_EQ(store_.searchCount, before + c.searches);
        if (c.searches > 0) {
            EXPECT_EQ(store_.searches.back().text, c.text);
            store_.succeed({1, {}});
        }
    }
    // Only the two toggle calls write user defaults. Text, date and session changes write nothing.
    EXPECT_EQ(written.count(), 2);  // the toggle, both times
    EXPECT_FALSE(defaults_.boolValue(SearchViewModel::hideFailedCommandsKey));
}

// runSearch needs no pause, so the search is visible right after it. The limit of 100 is the page
// size, and the full-page tests depend on it.
TEST_F(SearchViewModelTableTest, StoreSeesAFirstPageOfTheFiltersAsTexts) {
    model_->setGroupDuplicateCommands(true);
    model_->setFilterDate(HistoryDateFilter::yesterday());
    model_->runSearch();
    ASSERT_EQ(store_.searches.size(), 1u);
    const auto& search = store_.searches.front();
    EXPECT_EQ(search.filters.limit, 100);
    EXPECT_FALSE(search.filters.includeSessionStart);
    EXPECT_TRUE(search.filters.includeDeleted);
    EXPECT_FALSE(search.filters.notUploaded);
    EXPECT_EQ(search.filters.sessionId, std::optional<std::string>(""));
    EXPECT_EQ(search.filters.pwd, std::optional<std::string>(""));
    EXPECT_TRUE(search.filters.groupDuplicateCommands);
    EXPECT_FALSE(search.filters.afterId || search.filters.beforeId);
    EXPECT_TRUE(search.readDataVersion);
    // The manual clock starts at 2023-11-14 22:13:20 UTC: yesterday is the 13th.
    EXPECT_EQ(search.filters.startDate, dateFromSecondsSince1970(1'699'833'600));
    // The end of "yesterday" is its last second: 1,699,833,600 + 86,399.
    EXPECT_EQ(search.filters.endDate, dateFromSecondsSince1970(1'699'919'999));
}

// The selection set before both loads is cut against each page. The first page, rows 150 down to
// 51, keeps 150 and drops 5. hasMore follows whether the page filled the 100-row limit: 100 gives
// true, 99 gives false.
TEST_F(SearchViewModelTableTest, FullPageSetsHasMoreAndTheSelectionIsCutToTheNewRows) {
    model_->setSelectedItemIDs({row(150).id(), row(5).id()});
    const struct {
        int count;
        bool hasMore;
    } cases[] = {{100, true}, {99, false}};
    for (const auto& c : cases) {
        loadFirstPage(rows(150, c.count));
        EXPECT_EQ(model_->hasMore(), c.hasMore) << c.count;
        EXPECT_EQ(model_->items().size(), static_cast<size_t>(c.count));
    }
    EXPECT_EQ(model_->selectedItemIDs(), (std::set<std::string>{row(150).id()}));
    EXPECT_TRUE(model_->isLoaded());
    EXPECT_EQ(model_->lastSeenDataVersion(), 7);
}

// A first page and a next page that fails set the paging error. Then a failing new search is run
// over it.
TEST_F(SearchViewModelTableTest, FailureShowsItsTextAndKeepsPagingErrorAndVersion) {
    loadFirstPage(rows(300, 100));
    model_->loadMore();
    store_.fail();
    ASSERT_TRUE(model_->errorLoadMore());

    model_->setSearch("git");
    clock_.advance(200ms);
    store_.fail("fts5: syntax error near \"git\"");
    // The shown error names the user's search text, not the store's message.
    EXPECT_EQ(model_->error(), QString("Failed to execute the search: git"));
    EXPECT_TRUE(model_->items().empty());
    EXPECT_FALSE(model_->hasMore());
    EXPECT_FALSE(model_->loadedQuery());
    // A failed new search clears the rows but leaves the paging error and the version from before.
    EXPECT_TRUE(model_->errorLoadMore());
    EXPECT_EQ(model_->lastSeenDataVersion(), 7);
    // What the user typed can be in SQLite's message: the log keeps it private.
    EXPECT_EQ(loggedText().find("syntax error near"), std::string::npos);
    EXPECT_NE(loggedText().find("failed to search history: <private>"), std::string::npos);
}

// The loop runs once with the stale search succeeding and once with it failing. Each pass ends by
// releasing the newer search, so the next pass's loadFirstPage starts with nothing pending.
TEST_F(SearchViewModelTableTest, OvertakenSearchIsStoppedAndChangesNothing) {
    // Debug lines go to standard error only.
    ::setenv("KORVANE_LOG_STDERR", "1", 1);
    korvane::testing::StandardErrorCapture debugLines;
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        loadFirstPage(rows(10, 3));
        QSignalSpy changes(model_.get(), &SearchViewModel::itemsChanged);
        model_->runSearch();
        model_->runSearch();
        // The second runSearch requests a stop on the first one's token. Releasing that stopped
        // search below must leave the rows, the signals and version 7 unchanged.
        EXPECT_TRUE(store_.searches.front().stop.stop_requested());
        EXPECT_FALSE(store_.searches.back().stop.stop_requested());
        if (succeeds) {
            store_.succeed({99, rows(50, 1)});
        } else {
            store_.fail();
        }
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(ids(model_->items()), ids(rows(10, 3)));
        EXPECT_EQ(model_->lastSeenDataVersion(), 7);
        store_.succeed({7, rows(10, 3)});
    }
    const std::string log = debugLines.text() + loggedText();
    ::unsetenv("KORVANE_LOG_STDERR");
    const std::string line = "a newer search is running, ignoring results";
    ASSERT_NE(log.find(line), std::string::npos);
    // The ignore line is logged just once across both passes, and no failure line is logged. Only
    // the stale success is reported, and the stale failure stays silent.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_EQ(log.find("failed to search history"), std::string::npos);
}

// Whatever changes the search (its text, a filter, a toggle), the rows of the search before
// leave the list at once with their selection, and the loads of that search (a next page,
// newer rows) bring none back, however long the new search takes: no row stands under a
// search it does not answer, to be selected, copied or deleted. The new search's rows bring
// back the selection of those it lists too.
TEST_F(SearchViewModelTableTest, ANewSearchShowsNoRowOfTheSearchBeforeWhileItRuns) {
    // Each change is computed from the current value, so it is a real change on every pass even
    // though one model lives across the loop. For example, the text grows "g", then "gg", and the
    // date flips between none and today.
    const std::pair<const char*, std::function<void(SearchViewModel&)>> changes[] = {
        {"typed text", [](SearchViewModel& m) { m.setSearch(m.search() + "g"); }},
        {"session", [](SearchViewModel& m) { m.setFilterSessionId(m.filterSessionId() + "S"); }},
        {"directory",
         [](SearchViewModel& m) {
             m.setFilterWorkingDirectory(m.filterWorkingDirectory() + "/d");
         }},
        {"date",
         [](SearchViewModel& m) {
             m.setFilterDate(m.filterDate() ? std::nullopt
                                            : std::optional(HistoryDateFilter::today()));
         }},
        {"grouping",
         [](SearchViewModel& m) { m.setGroupDuplicateCommands(!m.groupDuplicateCommands()); }},
        {"failed hidden",
         [](SearchViewModel& m) { m.setHideFailedCommands(!m.hideFailedCommands()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        loadFirstPage(rows(300, 100));
        model_->setSelectedItemIDs({row(300).id(), row(299).id()});
        // A next page (rows after 201) and a newer-rows load are left pending: two searches in
        // flight when the change comes.
        model_->loadMore();
        model_->loadNewer();
        ASSERT_EQ(store_.searches.size(), 2u);
        QSignalSpy searching(model_.get(), &SearchViewModel::searchingChanged);

        // The rows, the selection, hasMore and the loaded query clear at once, before the pause
        // ends.
        change(*model_);
        EXPECT_TRUE(model_->isSearching());
        EXPECT_EQ(searching.count(), 1);
        EXPECT_TRUE(model_->items().empty());
        EXPECT_TRUE(model_->selectedItemIDs().empty());
        EXPECT_FALSE(model_->hasMore());
        EXPECT_FALSE(model_->loadedQuery());
        // The old search's loads answer all the same: nothing of theirs comes in.
        EXPECT_TRUE(store_.searches.front().stop.stop_requested());
        EXPECT_TRUE(store_.searches.back().stop.stop_requested());
        // The two old loads are released in the order they started: the next page first, then the
        // newer rows with version 8.
        store_.succeed({std::nullopt, rows(200, 100)});
        store_.succeed({8, rows(400, 3)});
        EXPECT_TRUE(model_->items().empty());
        // With no loaded query, loadMore asks the store for nothing.
        model_->loadMore();
        EXPECT_TRUE(store_.searches.empty());

        clock_.advance(SearchViewModel::searchDelay);
        ASSERT_EQ(store_.searches.size(), 1u);
        EXPECT_TRUE(model_->isSearching()) << "until its rows are in";
        // Row 300 is in the new rows, so its selection comes back. Row 299 is not, so its
        // selection stays dropped.
        store_.succeed({9, {row(300), row(7)}});
        EXPECT_FALSE(model_->isSearching());
        EXPECT_EQ(ids(model_->items()), ids({row(300), row(7)}));
        EXPECT_EQ(model_->selectedItemIDs(), std::set<std::string>{row(300).id()});
        EXPECT_EQ(model_->loadedQuery(), model_->query());
    }
}

// The guards are tried in turn: no loaded search, a page under 100 rows, an empty page, a failed
// search, and a page already in flight. The expected count only grows by one for each
// loadFirstPage and by one for the first loadMore.
TEST_F(SearchViewModelTableTest, LoadMoreGuardsAskNothing) {
    // No loaded search at all, then the three other guards.
    model_->loadMore();
    EXPECT_EQ(store_.searchCount, 0);

    loadFirstPage(rows(10, 10));  // no hasMore
    model_->loadMore();
    EXPECT_EQ(store_.searchCount, 1);

    loadFirstPage({});
    model_->loadMore();
    EXPECT_EQ(store_.searchCount, 2);

    model_->runSearch();
    store_.fail();  // no loadedQuery
    model_->loadMore();
    EXPECT_EQ(store_.searchCount, 3);

    loadFirstPage(rows(300, 100));
    model_->loadMore();
    model_->loadMore();  // a load in flight
    EXPECT_EQ(store_.searchCount, 5);
    // The next page asks for rows after the last one listed. rows(300, 100) ends at row 201.
    EXPECT_EQ(store_.searches.front().filters.afterId, row(201).id());
}

TEST_F(SearchViewModelTableTest, PagesAppendOnlyNewRowsAndDropWhenASearchBegins) {
    loadFirstPage(rows(300, 100));
    QSignalSpy changes(model_.get(), &SearchViewModel::itemsChanged);
    model_->loadMore();
    // A full page of rows already listed appends nothing and sends no change signal. hasMore stays
    // true because the page was full.
    store_.succeed({std::nullopt, rows(300, 100)});  // all already listed
    EXPECT_EQ(model_->items().size(), 100u);
    EXPECT_TRUE(model_->hasMore());
    EXPECT_EQ(changes.count(), 0);

    model_->loadMore();
    // runSearch stops the pending page. Its failure below must not set the paging error.
    model_->runSearch();
    EXPECT_TRUE(store_.searches.front().stop.stop_requested());
    store_.fail();  // the stale page, stopped
    store_.succeed({8, rows(300, 100)});
    EXPECT_FALSE(model_->errorLoadMore());
    model_->loadMore();  // the new search's first page load starts normally
    ASSERT_EQ(store_.searches.size(), 1u);
    // A failed page keeps hasMore, so the user can retry with loadMore.
    store_.fail();
    EXPECT_EQ(model_->errorLoadMore(), QString("Failed to load more history. Try again."));
    EXPECT_TRUE(model_->hasMore());
    model_->loadMore();
    // Rows 200 down to 102 are appended after the 100 listed rows: 99 rows starting at index 100,
    // for 199 in all. Being under 100, the page ends hasMore.
    store_.succeed({std::nullopt, rows(200, 99)});
    EXPECT_FALSE(model_->errorLoadMore());
    EXPECT_FALSE(model_->hasMore());
    EXPECT_EQ(model_->items().size(), 199u);
    EXPECT_EQ(changes.last().at(0).value<ItemsChange>(),
              (ItemsChange{ItemsChange::Kind::pageAppended, 100, 99}));
}

TEST_F(SearchViewModelTableTest, NewerRowsComeFirstOrSearchAnew) {
    // Three new rows in store order before the old first row; the selection keeps loaded rows.
    loadFirstPage(rows(10, 5));
    model_->setSelectedItemIDs({row(9).id(), "gone"});
    model_->loadNewer();
    // loadNewer asks for rows before the first listed row, row 10 of rows 10 to 6.
    EXPECT_EQ(store_.searches.front().filters.beforeId, row(10).id());
    store_.succeed({std::nullopt, {row(13), row(12), row(11)}});
    // Rows 13, 12 and 11 go in front, so the list becomes 13 down to 6, eight rows.
    EXPECT_EQ(ids(model_->items()), ids(rows(13, 8)));
    EXPECT_EQ(model_->selectedItemIDs(), (std::set<std::string>{row(9).id()}));

    // 99 rows are merged; 100 rows search the first page anew.
    model_->loadNewer();
    store_.succeed({std::nullopt, rows(112, 99)});
    // 99 newer rows, 112 down to 14, are merged in front: 8 + 99 = 107.
    EXPECT_EQ(model_->items().size(), 107u);
    const int before = store_.searchCount;
    model_->loadNewer();
    store_.succeed({std::nullopt, rows(212, 100)});
    // A full 100-row answer is not merged. The model starts a fresh first-page search instead, so
    // the count grows by two: the newer-rows load and that search.
    ASSERT_EQ(store_.searchCount, before + 2);
    EXPECT_TRUE(store_.searches.front().readDataVersion);
    store_.succeed({9, rows(212, 100)});
    EXPECT_EQ(model_->items().size(), 100u);
}

// With grouping on, the newer runs of "git pull" and "make" replace the listed older runs at
// indices 3 and 2. Those two rows go first (rowsRemoved from 2, count 2), then the new rows are
// inserted at the front (rowsInFront at 0, count 2).
TEST_F(SearchViewModelTableTest, NewRunOfAGroupedCommandMovesItToTheTop) {
    model_->setGroupDuplicateCommands(true);
    loadFirstPage({row(5, "ls"), row(4, "git push"), row(3, "make"), row(2, "git pull")});
    QSignalSpy changes(model_.get(), &SearchViewModel::itemsChanged);
    model_->loadNewer();
    store_.succeed({std::nullopt, {row(7, "git pull"), row(6, "make")}});
    EXPECT_EQ(ids(model_->items()), ids({row(7), row(6), row(5), row(4)}));
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<ItemsChange>(),
              (ItemsChange{ItemsChange::Kind::rowsRemoved, 2, 2}));
    EXPECT_EQ(changes.at(1).at(0).value<ItemsChange>(),
              (ItemsChange{ItemsChange::Kind::rowsInFront, 0, 2}));
}

// With no row to anchor "before" on, and again after a failed search, loadNewer runs a full
// first-page search that also reads the data version.
TEST_F(SearchViewModelTableTest, LoadNewerSearchesOnAnEmptyListAndAfterAFailedSearch) {
    loadFirstPage({});
    model_->loadNewer();
    ASSERT_EQ(store_.searches.size(), 1u);
    EXPECT_TRUE(store_.searches.front().readDataVersion);
    store_.fail();
    model_->loadNewer();
    ASSERT_EQ(store_.searches.size(), 1u);
    EXPECT_TRUE(store_.searches.front().readDataVersion);
}

// Refresh reads the store's version and loads newer rows only when it differs from the last one
// seen.
TEST_F(SearchViewModelTableTest, RefreshLoadsNewerRowsOnlyWhenTheVersionMoved) {
    model_->refreshIfDataChanged();
    EXPECT_TRUE(store_.versionReads.empty());  // nothing before the first search

    loadFirstPage(rows(10, 3), std::nullopt);
    model_->refreshIfDataChanged();
    // The seen version becomes 7 as soon as it is read, before the load ends, so the load's
    // failure leaves it at 7.
    store_.answerVersion(7);  // no version seen yet: whatever it is, load
    ASSERT_EQ(store_.searches.size(), 1u);
    EXPECT_EQ(model_->lastSeenDataVersion(), 7);
    store_.fail();  // the load fails; the version stays
    EXPECT_EQ(model_->lastSeenDataVersion(), 7);

    model_->refreshIfDataChanged();
    store_.answerVersion(7);
    // A version equal to the seen one, or no version at all, starts no search.
    model_->refreshIfDataChanged();
    store_.answerVersion(std::nullopt);
    EXPECT_TRUE(store_.searches.empty());
}
