#include "Korvane/history/SearchViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;

namespace {

class SearchViewModelTest : public ::testing::Test {
  protected:
    SearchViewModelTest() : thread_(std::make_unique<DataService>()) {
        int64_t number = 0;
        for (const char* text : {"git push", "git status", "ls -la", "git push", "false"}) {
            ++number;
            const std::optional<int64_t> exitCode = std::string(text) == "false" ? 1 : 0;
            thread_.service().saveHistory(HistoryItem("ID-" + std::to_string(number), number, text,
                                                      dateNow(), "/tmp", "S-1", "user", "host",
                                                      exitCode, "/tmp", 1, "zsh"));
        }
    }

    std::vector<std::string> commands(const SearchViewModel& model) {
        std::vector<std::string> texts;
        for (const auto& item : model.items()) {
            texts.push_back(item.cmdCleaned());
        }
        return texts;
    }

    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
};

}  // namespace

TEST_F(SearchViewModelTest, ChangesWithinTheDelayRunOneSearchForTheLastText) {
    SearchViewModel model(thread_, defaults_, clock_);
    QSignalSpy searches(&model, &SearchViewModel::searchStarted);
    QSignalSpy changed(&model, &SearchViewModel::searchChanged);
    model.setSearch("git");
    clock_.advance(100ms);
    model.setSearch("git push");
    model.setSearch("git push");  // equal: nothing
    clock_.advance(199ms);
    EXPECT_EQ(searches.count(), 0);
    EXPECT_EQ(changed.count(), 2);
    clock_.advance(1ms);
    EXPECT_EQ(searches.count(), 1);
    ASSERT_TRUE(eventually([&] { return !model.items().empty(); }));
    EXPECT_EQ(commands(model), (std::vector<std::string>{"git push", "git push"}));
    EXPECT_FALSE(model.error());
}

TEST_F(SearchViewModelTest, TogglesComeFromTheUserDefaults) {
    defaults_.setValue("search-groupDuplicateCommands", true);
    defaults_.setValue("search-hideFailedCommands", true);
    SearchViewModel model(thread_, defaults_, clock_);
    EXPECT_TRUE(model.groupDuplicateCommands());
    EXPECT_TRUE(model.hideFailedCommands());
    model.runSearch();
    ASSERT_TRUE(eventually([&] { return !model.items().empty(); }));
    EXPECT_EQ(commands(model), (std::vector<std::string>{"git push", "ls -la", "git status"}));
}

TEST_F(SearchViewModelTest, FiltersNarrowTheSearchAndARunningSearchIsReplaced) {
    SearchViewModel model(thread_, defaults_, clock_);
    QSignalSpy completed(&model, &SearchViewModel::itemsChanged);
    model.runSearch();
    model.setFilterSessionId("S-2");
    model.runSearch();  // replaces the first: only its result is shown
    ASSERT_TRUE(eventually([&] { return completed.count() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(model.items().empty());
}

// Runs that another process writes with identifiers older than the list's first row (a long
// run recorded when it ends, the commands of one second written out of order, runs fetched by
// sync) come into the open list at their places in its order, each once; a grouped list keeps
// the newest run of each command.
TEST_F(SearchViewModelTest, AddedRowsComeInAtTheirPlacesWhateverTheirIdentifiers) {
    DataService other;
    const auto record = [&](const std::string& id, const std::string& command) {
        other.saveHistory(HistoryItem(id, 9, command, dateNow(), "/tmp", "S-2", "user", "host", 0,
                                      "/tmp", 1, "zsh"));
    };
    const auto ids = [](const SearchViewModel& model) {
        std::vector<std::string> shown;
        for (const auto& item : model.items()) {
            shown.push_back(item.id());
        }
        return shown;
    };
    const auto loadNewer = [](SearchViewModel& model) {
        bool done = false;
        model.loadNewer([&done] { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
    };
    SearchViewModel model(thread_, defaults_, clock_);
    defaults_.setValue("search-groupDuplicateCommands", true);
    SearchViewModel grouped(thread_, defaults_, clock_);
    for (SearchViewModel* each : {&model, &grouped}) {
        each->runSearch();
        ASSERT_TRUE(eventually([&] { return each->items().size() >= 4; }));
    }
    ASSERT_EQ(ids(grouped), (std::vector<std::string>{"ID-5", "ID-4", "ID-3", "ID-2"}));

    // "git pull" now, then a "make" that started before the newest shown run.
    record("ID-6", "git pull");
    record("ID-35", "make -j8");
    // Four commands of one second, written out of order; one older than every loaded row.
    for (const char* id : {"ID-24", "ID-22", "ID-23", "ID-0"}) {
        record(id, std::string("echo ") + id);
    }
    // An older run of a listed command, and one newer than the listed run.
    record("ID-11", "git push");
    record("ID-45", "ls -la");
    loadNewer(model);
    EXPECT_EQ(ids(model),
              (std::vector<std::string>{"ID-6", "ID-5", "ID-45", "ID-4", "ID-35", "ID-3", "ID-24",
                                        "ID-23", "ID-22", "ID-2", "ID-11", "ID-1", "ID-0"}));
    loadNewer(grouped);
    EXPECT_EQ(ids(grouped), (std::vector<std::string>{"ID-6", "ID-5", "ID-45", "ID-4", "ID-35",
                                                      "ID-24", "ID-23", "ID-22", "ID-2", "ID-0"}));

    // Nothing new: nothing moves, nothing comes twice.
    QSignalSpy changes(&model, &SearchViewModel::itemsChanged);
    loadNewer(model);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.items().size(), 13u);
}
