// The History page's tokens, Filter menu, context menu and subtitle, without a display.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/HistorySearchToken.h"
#include "Korvane/history/HistoryTokenSource.h"
#include "KorvaneKit/platform/Paths.h"
#include "history/HistoryPaneTestSupport.h"
#include "history/MenuEntryTestSupport.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::entryTitled;
using korvane::testing::historyRun;

namespace {

// The user's home folder followed by `rest`, as the titles abbreviate it.
std::string homeStd(const char* rest) {
    return paths::userHomeDirectoryPath() + rest;
}
QString home(const char* rest) {
    return QString::fromStdString(homeStd(rest));
}

// "title" for an action, "[x] title" / "[ ] title" for a checkable one, "(off) " in front of a
// disabled one, "-" for a separator, "title >" for a submenu (and the notebook menu), "Date >"
// for the Date menu.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        std::string text;
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                text = "-";
                break;
            case MenuEntry::Kind::dateMenu:
                text = "Date >";
                break;
            case MenuEntry::Kind::notebookMenu:
                text = entry.title.toStdString() + " >";
                break;
            case MenuEntry::Kind::submenu:
                text = entry.title.toStdString() + " >";
                break;
            case MenuEntry::Kind::action:
                // The optional `checked` tells a checkable entry from a plain one; when it is
                // empty no box is drawn, so only checkable entries show "[x] " or "[ ] ".
                text = (entry.checked ? (*entry.checked ? "[x] " : "[ ] ") : "") +
                       entry.title.toStdString();
                break;
        }
        // The "(off) " prefix goes in front of the text built above, so a disabled checkable entry
        // reads "(off) [x] title" and a disabled submenu reads "(off) title >".
        texts.push_back((entry.enabled ? "" : "(off) ") + text);
    }
    return texts;
}

// The mixin supplies `model_`, `defaults_`, `store_`, `clock_` and `settings_`. Base classes are
// built before members, so `model_` and `defaults_` exist by the time `pane_` is constructed from
// them.
class HistoryPaneModelTest : public ::testing::Test, protected korvane::testing::SearchTestModel {
  protected:
    HistoryPaneModelTest() : pane_(model_, defaults_) {}

    // Loads `items` as the first page.
    void load(std::vector<HistoryItem> items) {
        // `runSearch` leaves one search pending in the fake store and `succeed` answers it with
        // page 1. The count is then reset so that `searchesAfterPause` reports only searches
        // started after the load.
        model_.runSearch();
        store_.succeed({1, std::move(items)});
        store_.searchCount = 0;
    }
    // Lets the pending search fall due; the number of searches it started.
    int searchesAfterPause() {
        // Advancing the fake clock by exactly the search delay lets a debounced search start. The
        // count is read before the drain, because answering searches does not change it.
        clock_.advance(SearchViewModel::searchDelay);
        const int count = store_.searchCount;
        // Every pending search is answered with an empty page so that none is left over to be
        // counted or answered by the next step.
        while (!store_.searches.empty()) {
            store_.succeed({1, {}});
        }
        store_.searchCount = 0;
        return count;
    }

    HistoryPaneModel pane_;
};

}  // namespace

TEST_F(HistoryPaneModelTest, TokensReadInFixedOrderAndWriteBackOneSearch) {
    EXPECT_TRUE(historyTokens(model_).empty());
    // An empty list with nothing set changes nothing and searches nothing.
    setHistoryTokens(model_, {});
    EXPECT_EQ(searchesAfterPause(), 0);

    model_.setFilterDate(HistoryDateFilter::today());
    model_.setFilterSessionId("S1");
    model_.setFilterWorkingDirectory(home("/src"));
    // Three setters called before one pause collapse into a single search, because the search
    // starts only when the delay runs out.
    EXPECT_EQ(searchesAfterPause(), 1);
    const auto tokens = historyTokens(model_);
    // Tokens come back in a fixed order, directory then session then date, whatever order the
    // filters were set in.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], HistorySearchToken::directory(home("/src")));
    EXPECT_EQ(tokens[1], HistorySearchToken::session("S1"));
    EXPECT_EQ(tokens[2], HistorySearchToken::dateFilter(HistoryDateFilter::today()));

    // Removing the session token clears only the session, with one search.
    setHistoryTokens(model_, {tokens[0], tokens[2]});
    EXPECT_EQ(model_.filterSessionId(), "");
    EXPECT_EQ(model_.filterWorkingDirectory(), home("/src"));
    EXPECT_EQ(model_.filterDate(), HistoryDateFilter::today());
    EXPECT_EQ(searchesAfterPause(), 1);

    // Of two date tokens the later wins; the missing directory is cleared; still one search.
    setHistoryTokens(model_, {HistorySearchToken::dateFilter(HistoryDateFilter::yesterday()),
                              HistorySearchToken::dateFilter(HistoryDateFilter::last30Days())});
    // Only the last date token is kept. The directory token is absent from the list, so its filter
    // is cleared, while the session filter stays empty from the step before.
    EXPECT_EQ(model_.filterDate(), HistoryDateFilter::last30Days());
    EXPECT_EQ(model_.filterWorkingDirectory(), "");
    EXPECT_EQ(searchesAfterPause(), 1);

    // A blank session still shows its token.
    model_.setFilterSessionId(" ");
    EXPECT_EQ(historyTokens(model_).front(), HistorySearchToken::session(" "));
}

TEST_F(HistoryPaneModelTest, SuggestionsFollowTheSelectionAndTheDateFilter) {
    const std::vector<HistoryItem> rows = {historyRun("A", "make", homeStd("/src"), "S1"),
                                           historyRun("B", "ls", "/tmp", ""),
                                           historyRun("C", "pwd", homeStd("/src"), "S2")};
    const auto presets = [](std::vector<HistoryDateFilter> filters) {
        std::vector<HistorySearchToken> tokens;
        for (const auto& filter : filters) {
            tokens.push_back(HistorySearchToken::dateFilter(filter));
        }
        return tokens;
    };
    const auto all = presets({HistoryDateFilter::today(), HistoryDateFilter::yesterday(),
                              HistoryDateFilter::last7Days(), HistoryDateFilter::last30Days()});
    struct Case {
        const char* name;
        std::set<std::string> selected;
        QString directoryFilter;
        std::optional<HistoryDateFilter> date;
        std::vector<HistorySearchToken> expected;
    };
    // Expected suggestions for a single loaded row are its directory, then its session, then the
    // date presets. A row whose directory equals the directory filter drops that token, and a row
    // with an empty session drops the session token.
    std::vector<HistorySearchToken> one = {HistorySearchToken::directory(home("/src")),
                                           HistorySearchToken::session("S1")};
    one.insert(one.end(), all.begin(), all.end());
    std::vector<HistorySearchToken> sameDirectory = {HistorySearchToken::session("S1")};
    sameDirectory.insert(sameDirectory.end(), all.begin(), all.end());
    std::vector<HistorySearchToken> noSession = {HistorySearchToken::directory("/tmp")};
    noSession.insert(noSession.end(), all.begin(), all.end());
    const std::vector<Case> cases = {
        {"none", {}, "", std::nullopt, all},
        {"one", {"A"}, "", std::nullopt, one},
        {"one in the filtered directory", {"A"}, home("/src"), std::nullopt, sameDirectory},
        {"one without session", {"B"}, "", std::nullopt, noSession},
        {"two", {"A", "C"}, "", std::nullopt, all},
        {"one not loaded", {"Z"}, "", std::nullopt, all},
        {"last 7 days",
         {},
         "",
         HistoryDateFilter::last7Days(),
         presets({HistoryDateFilter::today(), HistoryDateFilter::yesterday(),
                  HistoryDateFilter::last30Days()})},
    };
    // Filters are set before `load`, so the rows belong to a search under those filters. The
    // selection is set after it, because ids are matched against the loaded rows: "Z" matches none
    // and gets only the presets, as two selected rows do.
    for (const auto& c : cases) {
        // The rows of a search under the case's filters.
        model_.setFilterWorkingDirectory(c.directoryFilter);
        model_.setFilterDate(c.date);
        load(rows);
        model_.setSelectedItemIDs(c.selected);
        EXPECT_EQ(suggestedHistoryTokens(model_), c.expected) << c.name;
    }
}

TEST_F(HistoryPaneModelTest, TokenTitlesIconsAndTheFieldsKeys) {
    // A home prefix is abbreviated to "~" only when the path equals the home folder or continues
    // with "/". `home("m")` just runs letters on after the home path, so it is shown in full.
    EXPECT_EQ(historyTokenTitle(model_, HistorySearchToken::directory(home(""))), "In: ~");
    EXPECT_EQ(historyTokenTitle(model_, HistorySearchToken::directory(home("/src"))), "In: ~/src");
    EXPECT_EQ(historyTokenTitle(model_, HistorySearchToken::directory(home("m"))),
              "In: " + home("m"));
    EXPECT_EQ(historyTokenTitle(model_, HistorySearchToken::session("S1")), "Session: S1");
    EXPECT_EQ(
        historyTokenTitle(model_, HistorySearchToken::dateFilter(HistoryDateFilter::last7Days())),
        "Last 7 Days");
    EXPECT_EQ(historyTokenIcon(HistorySearchToken::directory("/")), "folder");

    // The field hands back the keys it was given; a picked suggestion sets its filter.
    HistoryTokenSource source(model_);
    const auto suggestions = source.suggestedTokens();
    ASSERT_EQ(suggestions.size(), 4u);
    EXPECT_EQ(suggestions[2].label, "Last 7 Days");
    EXPECT_EQ(suggestions[2].icon, "x-office-calendar");
    source.setTokens({suggestions[2]});
    EXPECT_EQ(model_.filterDate(), HistoryDateFilter::last7Days());
    // The field gets back the same token it set, label and icon included.
    EXPECT_EQ(source.tokens(), std::vector<SearchFieldToken>{suggestions[2]});
    source.setTokens({});
    EXPECT_FALSE(model_.filterDate());
}

TEST_F(HistoryPaneModelTest, FilterMenuAndButton) {
    // The icon name gains ".fill" whenever grouping is on or a filter is active. Grouping changes
    // the icon but does not make `hasActiveFilter` true.
    EXPECT_EQ(pane_.filterIconName(), "cone");
    EXPECT_EQ(titles(pane_.filterMenu()),
              (std::vector<std::string>{"[ ] Group Duplicate Commands", "[ ] Hide Failed Commands",
                                        "Date >"}));
    // Grouping alone is no filter, yet fills the icon.
    model_.setGroupDuplicateCommands(true);
    EXPECT_FALSE(pane_.hasActiveFilter());
    EXPECT_EQ(pane_.filterIconName(), "cone.fill");
    model_.setGroupDuplicateCommands(false);

    // The rows of a search under both filters.
    const std::vector<HistoryItem> rows = {historyRun("A", "make", homeStd("/src"), "S1"),
                                           historyRun("B", "ls", "", "S2")};
    model_.setFilterWorkingDirectory(home("/src"));
    // The session filter "S9" differs from the selected row's "S1". The menu then lists one
    // removal entry per active filter, session first, and offers the selected row's session and
    // directory as new filters.
    model_.setFilterSessionId("S9");
    load(rows);
    model_.setSelectedItemIDs({"A"});
    EXPECT_TRUE(pane_.hasActiveFilter());
    const auto menu = pane_.filterMenu();
    EXPECT_EQ(
        titles(menu),
        (std::vector<std::string>{
            "[ ] Group Duplicate Commands", "[ ] Hide Failed Commands", "Date >", "-",
            "Remove Filter by Session: S9", "Remove Filter by Working Directory: ~/src", "-",
            "Filter All by Selected Session ID", "Filter All by Selected Working Directory"}));
    // The abbreviated title clears the whole filter.
    entryTitled(menu, "Remove Filter by Working Directory: ~/src").action();
    EXPECT_EQ(model_.filterWorkingDirectory(), "");
    // `entryTitled` matches the entry's own title, without the "[ ] " that `titles` adds for
    // display.
    entryTitled(menu, "Hide Failed Commands").action();
    EXPECT_TRUE(model_.hideFailedCommands());

    // A selected row without a directory offers only its session.
    load(rows);
    // Row B has an empty directory, so the "Filter All by Selected Working Directory" entry is
    // dropped and the session entry comes last.
    model_.setSelectedItemIDs({"B"});
    const auto second = titles(pane_.filterMenu());
    EXPECT_EQ(second.back(), "Filter All by Selected Session ID");
    // A fresh menu is built for the action. Picking it replaces the session filter with B's
    // session, "S2".
    entryTitled(pane_.filterMenu(), "Filter All by Selected Session ID").action();
    EXPECT_EQ(model_.filterSessionId(), "S2");
    // Two rows: no selection entries.
    model_.setSelectedItemIDs({"A", "B"});
    // With two rows selected, the selection entries are gone. The directory filter was cleared
    // earlier, so the last entry left is the session removal.
    EXPECT_EQ(titles(pane_.filterMenu()).back(), "Remove Filter by Session: S2");

    // A "&" in a filter is doubled, so that the menu shows it rather than underlining the next
    // letter.
    model_.setFilterWorkingDirectory("/srv/R&D/Q&A");
    model_.setFilterSessionId("S&1");
    const auto escaped = titles(pane_.filterMenu());
    // Only the menu titles are escaped; the filters keep their single "&".
    EXPECT_NE(std::find(escaped.begin(), escaped.end(),
                        "Remove Filter by Working Directory: /srv/R&&D/Q&&A"),
              escaped.end());
    EXPECT_NE(std::find(escaped.begin(), escaped.end(), "Remove Filter by Session: S&&1"),
              escaped.end());
}

TEST_F(HistoryPaneModelTest, ContextMenuTable) {
    const std::vector<HistoryItem> rows = {
        historyRun("A", "make", homeStd("/src"), "S1"), historyRun("B", "ls", homeStd("/src"), ""),
        historyRun("C", "", homeStd("/src"), "S2"), historyRun("D", "true", "", "S3")};
    load(rows);
    struct Case {
        const char* name;
        std::set<std::string> ids;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> several = {"Copy Command", "-", "Copy Working Directory", "-",
                                              "Delete from History"};
    // Ids with no loaded row are ignored. "Z" alone gives an empty menu, and {"C", "Z"} counts as
    // one run. With several runs the "Filter All By" submenu is dropped, while copy and delete
    // stay.
    const std::vector<Case> cases = {
        {"nothing loaded", {"Z"}, {}},
        {"one run",
         {"A"},
         {"Filter All By >", "-", "Copy Command", "-", "Copy Working Directory", "-",
          "Delete from History"}},
        {"one run without a directory",
         {"D"},
         {"Filter All By >", "-", "Copy Command", "-", "(off) Copy Working Directory", "-",
          "Delete from History"}},
        {"one run without a command",
         {"C", "Z"},
         {"Filter All By >", "-", "(off) Copy Command", "-", "Copy Working Directory", "-",
          "Delete from History"}},
        {"three runs", {"A", "B", "C"}, several},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titles(pane_.contextMenu(c.ids)), c.expected) << c.name;
    }

    // "Filter All By": "This Session" is off without a session.
    const auto filterAllBy = [&](const std::string& id) {
        // The submenu is the first entry of a single-run menu, and its children are the two filter
        // choices.
        return titles(pane_.contextMenu({id}).front().children);
    };
    EXPECT_EQ(filterAllBy("A"),
              (std::vector<std::string>{"This Session", "This Working Directory"}));
    EXPECT_EQ(filterAllBy("B"),
              (std::vector<std::string>{"(off) This Session", "This Working Directory"}));
    // "This Session" sets the session filter to the row's session, "S1". The directory filter was
    // not set in this test and stays empty.
    pane_.contextMenu({"A"}).front().children[0].action();
    EXPECT_EQ(model_.filterSessionId(), "S1");
    EXPECT_EQ(model_.filterWorkingDirectory(), "");
    // Changing a filter starts a new search, and the rows are gone until it is answered. That is
    // why the menu is empty and `load` follows.
    EXPECT_TRUE(pane_.contextMenu({"A"}).empty()) << "the rows went with the search before";
    load(rows);

    // Copying three runs of one directory gives it three times, in list order.
    std::vector<QString> copied;
    QObject::connect(&pane_, &HistoryPaneModel::copyRequested,
                     [&](const QString& text) { copied.push_back(text); });
    // The ids are given as C, A, B, but the copied text follows list order A, B, C. Directories
    // repeat without being merged. Commands are joined with "\n" and C's empty command is kept,
    // which gives "make\nls\n" with a trailing newline.
    const auto menu = pane_.contextMenu({"C", "A", "B"});
    entryTitled(menu, "Copy Working Directory").action();
    entryTitled(menu, "Copy Command").action();
    EXPECT_EQ(copied, (std::vector<QString>{
                          home("/src") + "\n" + home("/src") + "\n" + home("/src"), "make\nls\n"}));
}

TEST_F(HistoryPaneModelTest, SubtitleAndSharedChoices) {
    EXPECT_EQ(pane_.subtitle(), "");
    model_.setFilterSessionId("S1");
    EXPECT_EQ(pane_.subtitle(), "Session: S1");
    model_.setFilterWorkingDirectory(home("/src"));
    // The subtitle puts the directory before the session, joined by ", ", with the home folder
    // abbreviated as in the token titles.
    EXPECT_EQ(pane_.subtitle(), "In: ~/src, Session: S1");
    model_.setFilterSessionId("");
    EXPECT_EQ(pane_.subtitle(), "In: ~/src");

    // A second window's pane over the same defaults follows at once.
    HistoryPaneModel other(model_, defaults_);
    int changes = 0;
    QObject::connect(&other, &HistoryPaneModel::inspectorPresentedChanged, [&] { ++changes; });
    EXPECT_FALSE(other.isInspectorPresented());
    pane_.setInspectorPresented(true);
    EXPECT_TRUE(other.isInspectorPresented());
    EXPECT_EQ(changes, 1);
    pane_.setCompactView(true);
    // A fresh `UserDefaults` is opened on the settings file, so the check shows the compact choice
    // was written to "Korvane.conf" and not only kept in memory.
    EXPECT_TRUE(UserDefaults(settings_.filePath("Korvane.conf")).boolValue("search.compact.view"));
}
