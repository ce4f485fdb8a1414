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
