// The data-version watch and the search model on the real data service and a temporary
// database, with a second connection writing as the command-line tool would.

#include "Korvane/history/HistoryDataWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "history/FakeHistoryStore.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;
using korvane::testing::FakeHistoryStore;

namespace {

// The id is ID- followed by 1000 plus number, so 2 gives ID-1002, and number is also passed as the
// second argument. The other fields are fixed.
HistoryItem command(int number, const std::string& text) {
    return HistoryItem("ID-" + std::to_string(1000 + number), number, text, dateNow(), "/tmp",
                       "S-1", "me", "box", 0, "/tmp", 1, "zsh");
}

// The model's items in their displayed order, as cleaned command text, for comparing with an
// expected list.
std::vector<std::string> commands(const SearchViewModel& model) {
    std::vector<std::string> texts;
    for (const auto& item : model.items()) {
        texts.push_back(item.cmdCleaned());
    }
    return texts;
}

class HistoryDataWatchTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so settings_ exists before defaults_ takes a path
    // inside it. Every test starts with one saved row, ls.
    HistoryDataWatchTest()
        : thread_(std::make_unique<DataService>()),
          other_(DataService::analytics()),
          defaults_(settings_.filePath("Korvane.conf")) {
        thread_.service().saveHistory(command(1, "ls"));
    }

    QTemporaryDir settings_;
    ManualClock clock_;
    ServiceThread thread_;
    std::unique_ptr<DataService> other_;  // another connection, as another process has
    UserDefaults defaults_;
};

}  // namespace

TEST_F(HistoryDataWatchTest, RowsWrittenElsewhereComeFirstWithinTwoTicks) {
    SearchViewModel model(thread_, defaults_, clock_);
    HistoryDataWatch watch(model, clock_);
    bool searched = false;
    model.runSearch([&] { searched = true; });
    ASSERT_TRUE(eventually([&] { return searched; }));

    for (int number = 2; number <= 4; ++number) {
        other_->saveHistory(command(number, "new " + std::to_string(number)));
    }
    // Waits at most two watch intervals and stops early once all four rows are loaded. Each
    // advance of the manual clock is the only thing that makes the watch tick.
    for (int tick = 0; tick < 2 && model.items().size() < 4; ++tick) {
        clock_.advance(HistoryDataWatch::interval);
        eventually([&] { return model.items().size() == 4; });
    }
    // Rows written through the other connection come first, newest first, above the original ls.
    EXPECT_EQ(commands(model), (std::vector<std::string>{"new 4", "new 3", "new 2", "ls"}));
}

TEST_F(HistoryDataWatchTest, NothingIsReadBeforeTheFirstSearchNorTwiceDuringALoad) {
    FakeHistoryStore store;
    SearchViewModel model(store, defaults_, clock_, &Calendar::current);
    HistoryDataWatch watch(model, clock_);
    // Before the first search, ticks read no version and start no search.
    clock_.advance(5s);
    EXPECT_TRUE(store.versionReads.empty());
    EXPECT_EQ(store.searchCount, 0);

    model.runSearch();
    store.succeed({3, {command(1, "ls")}});
    clock_.advance(HistoryDataWatch::interval);
    // The answer, 4, differs from the 3 carried by the first page, so the watch starts a load of
    // the newer rows.
    store.answerVersion(4);
    ASSERT_EQ(store.searches.size(), 1u);  // the newer rows load
    QObject window;
    watch.observeActivation(&window);
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&window, &activation);
    // The window's activation change triggers another version read while the load is still
    // pending. Answering with the stored 4 starts no second search.
    store.answerVersion(4);  // the version the watch stored: nothing more to load
    EXPECT_EQ(store.searches.size(), 1u);
    // No further tick until the load has ended.
    clock_.advance(3s);
    // While the load is pending, the clock ticks ask for no version.
    EXPECT_TRUE(store.versionReads.empty());
    // The load's page adds make above ls. Only after this does the next interval read the version
    // again.
    store.succeed({std::nullopt, {command(2, "make")}});
    EXPECT_EQ(commands(model), (std::vector<std::string>{"make", "ls"}));
    clock_.advance(HistoryDataWatch::interval);
    EXPECT_EQ(store.versionReads.size(), 1u);
}

TEST_F(HistoryDataWatchTest, SearchStoppedByANewerOneLeavesNoTrace) {
    // 49 git commit rows for the first search to match before ls replaces it.
    for (int number = 2; number <= 50; ++number) {
        thread_.service().saveHistory(command(number, "git commit " + std::to_string(number)));
    }
    SearchViewModel model(thread_, defaults_, clock_);
    QSignalSpy changes(&model, &SearchViewModel::itemsChanged);
    int completed = 0;
    model.setSearch("git");
    model.runSearch([&] { ++completed; });
    model.setSearch("ls");
    model.runSearch([&] { ++completed; });
    // Both completion callbacks run, the stopped search's included.
    ASSERT_TRUE(eventually([&] { return completed == 2; }));
    // A single itemsChanged: the stopped git search publishes nothing, and only the ls result is
    // shown.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(commands(model), std::vector<std::string>{"ls"});
    EXPECT_FALSE(model.error());
    // The cancellation is neither shown as a model error nor logged as a failed search.
    EXPECT_EQ(korvane::testing::loggedText().find("failed to search history"), std::string::npos);
}

TEST_F(HistoryDataWatchTest, NewModelReadsTheTogglesAndStartsNoSearch) {
    {
        // The writer lives in its own block, so it is destroyed before reader opens the same file.
        UserDefaults writer(settings_.filePath("Korvane.conf"));
        writer.setValue("search-groupDuplicateCommands", true);
        writer.setValue("search-hideFailedCommands", true);
    }
    UserDefaults reader(settings_.filePath("Korvane.conf"));
    FakeHistoryStore store;
    SearchViewModel model(store, reader, clock_, &Calendar::current);
    EXPECT_TRUE(model.groupDuplicateCommands());
    EXPECT_TRUE(model.hideFailedCommands());
    clock_.advance(1s);
    // Constructing the model, and letting time pass, starts no search; the model stays unloaded.
    EXPECT_EQ(store.searchCount, 0);
    EXPECT_FALSE(model.isLoaded());
}
