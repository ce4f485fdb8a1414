// Deleting runs from the History page over a real data service on a temporary database.

#include "Korvane/history/HistoryDeleter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <tuple>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "Korvane/history/views/HistoryPane.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneQtSupport/Translations.h"
#include "main/GuiTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/ForeignWriteLock.h"

using namespace korvane;
using korvane::testing::drain;
using korvane::testing::eventually;

namespace {

constexpr const char* markerCommand = "x KORVANE_HIGHLIGHT_START y";

// The real system, except that once the test says so every look at the monotonic clock
// finds two more seconds gone: every write transaction has then held the write lock too
// long at its next chance to split, so a long deletion commits in parts at known points.
// The test may also move the clock on at once (a wait's time is then up at its next look),
// and see whether a wait has begun (every wait for a lock sleeps).
class SteppingEnv final : public Env {
  public:
    MonotonicTime monotonicNow() override {
        const int64_t steps = stepping_ ? ++steps_ : steps_.load();
        return Env::defaultEnv().monotonicNow() + steps * std::chrono::seconds(2) +
               Duration(passed_.load());
    }
    void sleep(Duration duration, std::stop_token stop) override {
        ++sleeps_;
        Env::defaultEnv().sleep(duration, std::move(stop));
    }
    std::filesystem::path containerDirectory() override {
        return Env::defaultEnv().containerDirectory();
    }
    LogSink& logSink() override { return Env::defaultEnv().logSink(); }
    ChangeNotifier& notifier() override { return Env::defaultEnv().notifier(); }

    void startStepping() { stepping_ = true; }
    void passTime(Duration duration) { passed_ += duration.count(); }
    int64_t sleeps() const { return sleeps_; }

  private:
    std::atomic<bool> stepping_ = false;
    std::atomic<int64_t> steps_ = 0;
    std::atomic<Duration::rep> passed_ = 0;
    std::atomic<int64_t> sleeps_ = 0;
};

std::unique_ptr<DataService> temporaryService(const QTemporaryDir& folder, Env& env) {
    auto database = std::make_unique<Database>(
        std::filesystem::path(folder.filePath("history.db").toStdString()), false, env);
    database->openDatabase();
    return std::make_unique<DataService>(std::move(database), true);
}

class HistoryDeleterTest : public ::testing::Test {
  protected:
    HistoryDeleterTest()
        : thread_(temporaryService(folder_, env_)),
          defaults_(folder_.filePath("Korvane.conf")),
          model_(thread_, defaults_, clock_),
          other_(thread_, defaults_, clock_),
          deleter_(thread_, model_),
          otherDeleter_(thread_, other_) {
        // Oldest first: make ×4, ls ×2, git status ×5, a session start, the marker command
        // and the command it reads as once the markers are gone.
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"a1", "make"},       {"a2", "make"},       {"a3", "make"},        {"a4", "make"},
            {"b1", "ls"},         {"b2", "ls"},         {"c1", "git status"},  {"c2", "git status"},
            {"c3", "git status"}, {"c4", "git status"}, {"c5", "git status"},  {"e1", ""},
            {"m2", "x  y"},       {"m3", "x  y"},       {"m1", markerCommand},
        };
        int64_t number = 0;
        for (const auto& [id, command] : rows) {
            ++number;
            thread_.service().saveHistory(
                HistoryItem(id, number, command, Date(std::chrono::seconds(1'699'000'000 + number)),
                            "/tmp", "S-1", "user", "host", 0, "/tmp", 1, "zsh"));
        }
    }

    std::filesystem::path databaseFile() const {
        return folder_.filePath("history.db").toStdString();
    }
    void load(SearchViewModel& model, bool group) {
        model.setGroupDuplicateCommands(group);
        bool done = false;
        model.runSearch([&] { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
        ASSERT_FALSE(model.error());
    }
    std::optional<PendingHistoryDeletion> prepare(const std::set<std::string>& ids) {
        std::optional<std::optional<PendingHistoryDeletion>> answer;
        deleter_.prepare(ids, &model_, [&](auto pending) { answer = pending; });
        EXPECT_TRUE(eventually([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }
    void deleteRuns(const std::set<std::string>& ids, bool everyRun) {
        bool done = false;
        deleter_.deleteRuns(ids, everyRun, [&] { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
    }
    // The live rows' ids, in id order.
    std::vector<std::string> live() {
        std::vector<std::string> ids;
        for (const auto& row : thread_.service()
                                   .execute("SELECT id FROM history WHERE deleted = 0 ORDER BY id")
                                   .rows) {
            ids.push_back(*row.front().textPointer());
        }
        return ids;
    }
    static std::vector<std::string> loaded(const SearchViewModel& model) {
        std::vector<std::string> ids;
        for (const auto& item : model.items()) {
            ids.push_back(item.id());
        }
        return ids;
    }

    // English plurals come from the application's English catalog.
    std::unique_ptr<QTranslator> english_ = installTranslations(
        QLocale("en_US"), QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/translations"));
    QTemporaryDir folder_;
    ManualClock clock_;
    SteppingEnv env_;
    ServiceThread thread_;
    UserDefaults defaults_;
    SearchViewModel model_;
    SearchViewModel other_;
    HistoryDeleter deleter_;
    // The second window's.
    HistoryDeleter otherDeleter_;
};

}  // namespace

TEST_F(HistoryDeleterTest, PreparedDialogTable) {
    ASSERT_NE(english_, nullptr);
    load(model_, true);
    ASSERT_EQ(loaded(model_), (std::vector<std::string>{"m3", "m1", "c5", "b2", "a4"}));
    struct Case {
        const char* name;
        std::set<std::string> ids;
        int64_t otherRuns;
        std::vector<QString> buttons;
        QString message;
    };
    const std::vector<Case> cases = {
        {"one run of a command run 4 times",
         {"a4"},
         3,
         {"Delete All Runs", "Delete Only This Run"},
         "This command was also run 3 more times. You can’t undo this action."},
        {"commands run 2 and 5 times",
         {"b2", "c5"},
         5,
         {"Delete All Runs", "Delete Only These Runs"},
         "These commands were also run 5 more times in total. You can’t undo this action."},
        {"an unloaded id among the chosen",
         {"a4", "zz"},
         3,
         {"Delete All Runs", "Delete Only These Runs"},
         "These commands were also run 3 more times in total. You can’t undo this action."},
        {"only empty commands", {"e1"}, 0, {"Delete"}, "You can’t undo this action."},
    };
    for (const auto& c : cases) {
        const auto pending = prepare(c.ids);
        ASSERT_TRUE(pending) << c.name;
        EXPECT_EQ(pending->ids, c.ids) << c.name;
        EXPECT_EQ(pending->otherRuns, c.otherRuns) << c.name;
        EXPECT_EQ(pending->buttons(), c.buttons) << c.name;
        EXPECT_EQ(pending->message(), c.message) << c.name;
    }
    EXPECT_EQ(prepare({"a4"})->question(), "Delete 1 command from history?");
    EXPECT_EQ(prepare({"a4", "b2"})->question(), "Delete 2 commands from history?");
    EXPECT_EQ((PendingHistoryDeletion{{"a4"}, 1}.message()),
              "This command was also run 1 more time. You can’t undo this action.");
    EXPECT_FALSE(prepare({})) << "the empty set asks nothing";

    // Grouping off: nothing counted, only "Delete".
    model_.setGroupDuplicateCommands(false);
    const auto ungrouped = prepare({"a4"});
    EXPECT_EQ(ungrouped->otherRuns, 0);
    EXPECT_EQ(ungrouped->buttons(), std::vector<QString>{"Delete"});
}

TEST_F(HistoryDeleterTest, EachButtonDeletesAndPrunesEveryWindowWithoutSearching) {
    load(model_, true);
    load(other_, false);
    model_.setSelectedItemIDs({"a4", "b2"});
    other_.setSelectedItemIDs({"a4", "a3"});
    QSignalSpy searches(&model_, &SearchViewModel::searchStarted);
    QSignalSpy otherSearches(&other_, &SearchViewModel::searchStarted);

    // "Delete Only This Run": the grouped list shows make's newest run left in its place.
    deleteRuns({"a4"}, false);
    EXPECT_EQ(live(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "c1", "c2", "c3",
                                                "c4", "c5", "e1", "m1", "m2", "m3"}));
    EXPECT_EQ(loaded(model_), (std::vector<std::string>{"m3", "m1", "c5", "b2", "a3"}));
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"b2"}));
    EXPECT_EQ(other_.selectedItemIDs(), (std::set<std::string>{"a3"}));
    const auto otherRows = loaded(other_);
    EXPECT_EQ(std::count(otherRows.begin(), otherRows.end(), "a4"), 0);

    // "Delete All Runs" of git status.
    deleteRuns({"c5"}, true);
    EXPECT_EQ(live(),
              (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "e1", "m1", "m2", "m3"}));
    EXPECT_EQ(loaded(model_), (std::vector<std::string>{"m3", "m1", "b2", "a3"}));
    EXPECT_EQ(loaded(other_),
              (std::vector<std::string>{"m3", "m2", "m1", "b2", "b1", "a3", "a2", "a1"}));

    // The marker command with all its runs leaves the command it reads as alive.
    deleteRuns({"m1"}, true);
    EXPECT_EQ(live(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "e1", "m2", "m3"}));
    EXPECT_EQ(loaded(model_), (std::vector<std::string>{"m3", "b2", "a3"}));

    // "Delete" of an unloaded id still tombstones it.
    deleteRuns({"a1"}, false);
    EXPECT_EQ(live(), (std::vector<std::string>{"a2", "a3", "b1", "b2", "e1", "m2", "m3"}));
    EXPECT_EQ(searches.count(), 0);
    EXPECT_EQ(otherSearches.count(), 0);
}

// The run that takes a grouped row's place is the one a new search shows, matches
// highlighted: the newest run left that matches the text, not merely the newest run left.
TEST_F(HistoryDeleterTest, TheRunTakingAGroupedRowsPlaceIsTheOneTheSearchShows) {
    const std::vector<std::tuple<std::string, std::string, int64_t>> deploys = {
        {"d1", "/srv/app", 101}, {"d2", "/tmp", 102}, {"d3", "/srv/app", 103}};
    for (const auto& [id, directory, number] : deploys) {
        thread_.service().saveHistory(
            HistoryItem(id, number, "deploy", Date(std::chrono::seconds(1'699'000'000 + number)),
                        directory, "S-1", "user", "host", 0, directory, 1, "zsh"));
    }
    const auto shown = [](const SearchViewModel& model) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& item : model.items()) {
            rows.push_back({item.id(), item.cmd(), item.pwd(), item.user(), item.host()});
        }
        return rows;
    };
    struct Case {
        const char* text;
        std::string deleted;
        std::string replacement;
    };
    for (const auto& c : {Case{"make", "a4", "a3"}, Case{"srv", "d3", "d1"}}) {
        model_.setSearch(c.text);
        load(model_, true);
        ASSERT_EQ(loaded(model_), std::vector<std::string>{c.deleted}) << c.text;
        deleteRuns({c.deleted}, false);
        other_.setSearch(c.text);
        load(other_, true);
        ASSERT_EQ(loaded(other_), std::vector<std::string>{c.replacement}) << c.text;
        ASSERT_NE(other_.items().front().cmd() + other_.items().front().pwd(),
                  other_.items().front().cmdCleaned() + other_.items().front().pwdCleaned())
            << "the search highlights " << c.text;
        EXPECT_EQ(shown(model_), shown(other_)) << c.text;
    }
}

TEST_F(HistoryDeleterTest, FailureBeforeAnyCommitChangesNothingAndIsReported) {
    load(model_, true);
    model_.setSelectedItemIDs({"b2"});
    thread_.service().execute(
        "CREATE TRIGGER refuse AFTER UPDATE OF deleted ON history BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;");
    std::vector<std::string> failures;
    QObject::connect(&deleter_, &HistoryDeleter::failed,
                     [&](const ApplicationError& error) { failures.push_back(error.what()); });
    deleteRuns({"b2"}, false);
    EXPECT_EQ(failures,
              std::vector<std::string>{"Failed to delete the selected items from history."});
    EXPECT_EQ(loaded(model_), (std::vector<std::string>{"m3", "m1", "c5", "b2", "a4"}));
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"b2"}));
    EXPECT_EQ(live().size(), 15u);
    const std::string log = korvane::testing::loggedText();
    EXPECT_NE(log.find("Failed to delete from history. <private>"), std::string::npos);
    EXPECT_EQ(log.find("refused"), std::string::npos);
}

// A disk with no room (here a file-size limit, as ulimit -f sets one) is named in the alert, as
// kovo names it.
TEST_F(HistoryDeleterTest, FullDiskIsNamedInTheAlert) {
    load(model_, true);
    model_.setSelectedItemIDs({"b2"});
    std::vector<std::string> failures;
    QObject::connect(&deleter_, &HistoryDeleter::failed,
                     [&](const ApplicationError& error) { failures.push_back(error.what()); });
    {
        const korvane::testing::FullDisk full;
        deleteRuns({"b2"}, false);
    }
    EXPECT_EQ(failures, std::vector<std::string>{"Failed to delete the selected items from "
                                                 "history. The database or disk is full."});
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"b2"}));
    EXPECT_EQ(live().size(), 15u);
}

// A deletion tombstones at most 500 rows per statement and may commit between statements.
// Here the first 500 chosen ids (in id order: a4, b2 and 498 older runs) commit, and the
// second statement fails on m1: exactly the committed rows leave both windows.
TEST_F(HistoryDeleterTest, FailureAfterTheFirstPartPrunesExactlyTheTombstonedRows) {
    std::set<std::string> chosen = {"a4", "b2", "c5", "m1"};
    std::set<std::string> committed = {"a4", "b2"};
    for (int number = 0; number < 498; ++number) {
        const std::string digits = std::to_string(number);
        const std::string id = "b3-" + std::string(3 - digits.size(), '0') + digits;
        thread_.service().saveHistory(HistoryItem(
            id, 100 + number, "sleep 1", Date(std::chrono::seconds(1'698'000'000 + number)), "/tmp",
            "S-2", "user", "host", 0, "/tmp", 1, "zsh"));
        chosen.insert(id);
        committed.insert(id);
    }
    load(model_, false);
    load(other_, false);
    ASSERT_EQ(loaded(model_).size(), static_cast<size_t>(SearchViewModel::pageSize));
    model_.setSelectedItemIDs({"a4", "b2", "c5", "m1"});
    other_.setSelectedItemIDs({"b2", "c5"});
    const auto keep = [&](std::vector<std::string> ids) {
        std::erase_if(ids, [&](const std::string& id) { return committed.contains(id); });
        return ids;
    };
    const auto expected = keep(loaded(model_));
    const auto otherExpected = keep(loaded(other_));
    ASSERT_EQ(std::count(expected.begin(), expected.end(), "m1"), 1);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), "c5"), 1);
    ASSERT_LT(expected.size(), loaded(model_).size()) << "some older runs are loaded";

    thread_.service().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON history WHEN OLD.id = 'm1' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END;");
    std::vector<std::string> failures;
    QObject::connect(&deleter_, &HistoryDeleter::failed,
                     [&](const ApplicationError& error) { failures.push_back(error.what()); });
    QSignalSpy searches(&model_, &SearchViewModel::searchStarted);
    QSignalSpy otherSearches(&other_, &SearchViewModel::searchStarted);
    env_.startStepping();
    deleteRuns(chosen, false);

    EXPECT_EQ(failures,
              std::vector<std::string>{"Failed to delete the selected items from history."});
    const auto rows = live();
    EXPECT_EQ(rows.size(), 15u + 498u - 500u);
    for (const auto& id : rows) {
        EXPECT_FALSE(committed.contains(id)) << id;
    }
    EXPECT_EQ(loaded(model_), expected);
    EXPECT_EQ(loaded(other_), otherExpected);
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"c5", "m1"}));
    EXPECT_EQ(other_.selectedItemIDs(), (std::set<std::string>{"c5"}));
    EXPECT_EQ(searches.count(), 0);
    EXPECT_EQ(otherSearches.count(), 0);
}

TEST_F(HistoryDeleterTest, DeleteKeyWithTwoRowsSelectedDeletesThroughTheDialog) {
    load(model_, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new HistoryPane(model_, defaults_, clock_, nullptr, &deleter_);
    layout->addWidget(pane);
    window.resize(900, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTreeView* list = pane->list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"m3", "m2"}));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(eventually([&] { return pane->deletionDialog() != nullptr; }));
    QMessageBox* dialog = pane->deletionDialog();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->text(), "Delete 2 commands from history?");
    EXPECT_EQ(dialog->informativeText(), "You can’t undo this action.");
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : dialog->buttons()) {
        if (button->text() == "Delete") {
            remove = button;
        }
    }
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return model_.items().front().id() == "m1"; }));
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(model_.items().size()));
    EXPECT_TRUE(model_.selectedItemIDs().empty());
    EXPECT_EQ(live().size(), 13u);

    // Escape cancels: nothing is deleted.
    model_.setSelectedItemIDs({"m1"});
    pane->requestDeletion(model_.selectedItemIDs());
    ASSERT_TRUE(eventually([&] { return pane->deletionDialog() != nullptr; }));
    QTest::keyClick(pane->deletionDialog(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(live().size(), 13u);

    // Leaving the page while a deletion runs: the window's deleter finishes it.
    deleter_.deleteRuns({"m1"}, false);
    delete pane;
    ASSERT_TRUE(eventually([&] { return live().size() == 12u; }));
}

// On a large history a search can take seconds (here: the data service's worker is held until
// the test lets it go). Meanwhile the list shows no row of the search before under the new
// text or filters, Ctrl+A and Delete offer to delete nothing, and a deletion waiting to be
// confirmed for the rows that left is withdrawn. Once the search is in, the list shows its
// rows, and only those.
TEST_F(HistoryDeleterTest, WhileASearchRunsTheListShowsAndDeletesNoRowOfTheSearchBefore) {
    load(model_, false);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new HistoryPane(model_, defaults_, clock_, nullptr, &deleter_);
    layout->addWidget(pane);
    window.resize(900, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTreeView* list = pane->list();
    const auto rowsShown = [&] { return list->model()->rowCount(); };
    const size_t stored = live().size();

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"typed text", [&] { model_.setSearch("make"); }},
        {"Show in History of a directory",
         [&] {
             model_.setSearch({});
             model_.setFilterWorkingDirectory("/tmp");
         }},
        {"a session filter", [&] { model_.setFilterSessionId("S-1"); }},
        {"failed commands hidden", [&] { model_.setHideFailedCommands(true); }},
        {"grouping", [&] { model_.setGroupDuplicateCommands(true); }},
        {"the tray's search",
         [&] {
             model_.setSearch("git status");
             model_.setFilterSessionId({});
             model_.setFilterWorkingDirectory({});
             model_.markRequestedSearch();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ASSERT_GT(rowsShown(), 0);
        // A deletion of every row shown waits for its confirmation (Edit ▸ Delete, as the
        // Delete key).
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        ASSERT_FALSE(model_.selectedItemIDs().empty());
        const std::set<std::string> before = model_.selectedItemIDs();
        pane->deleteAction()->trigger();
        ASSERT_TRUE(eventually([&] { return pane->deletionDialog() != nullptr; }));

        std::promise<void> opened;
        std::shared_future<void> gate = opened.get_future().share();
        thread_.run<int>(
            &model_, {},
            [gate](DataService&, std::stop_token) {
                gate.wait();
                return 0;
            },
            [](JobResult<int>) {});
        change();
        clock_.advance(SearchViewModel::searchDelay);
        EXPECT_EQ(rowsShown(), 0);
        EXPECT_TRUE(pane->listOverlay()->isVisible());
        EXPECT_TRUE(pane->overlayProgress()->isVisible()) << "searching, not “No Results”";
        EXPECT_TRUE(eventually([&] { return pane->deletionDialog() == nullptr; }));
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(model_.selectedItemIDs().empty());
        EXPECT_FALSE(pane->deleteAction()->isEnabled());
        // Nor is a deletion of the rows that left asked for (a menu opened before).
        pane->requestDeletion(before);
        QTest::qWait(20);
        EXPECT_EQ(pane->deletionDialog(), nullptr);

        opened.set_value();
        ASSERT_TRUE(eventually([&] { return !model_.isSearching(); }));
        EXPECT_EQ(rowsShown(), static_cast<int>(model_.items().size()));
        EXPECT_FALSE(pane->listOverlay()->isVisible());
        for (const auto& item : model_.items()) {
            if (!model_.search().isEmpty()) {
                EXPECT_NE(item.cmdCleaned().find(model_.search().toStdString()), std::string::npos)
                    << item.cmdCleaned();
            }
        }
        EXPECT_EQ(live().size(), stored);
    }
}

// The window closes (its deleter goes) while the deletion the user confirmed waits for another
// program's write lock: once the lock is let go, the rows are deleted all the same.
TEST_F(HistoryDeleterTest, AConfirmedDeletionIsCarriedOutAfterItsWindowCloses) {
    QSignalSpy othersPruned(&HistoryDeletions::instance(), &HistoryDeletions::deleted);
    auto lock = std::make_optional<korvane::testing::ForeignWriteLock>(databaseFile());
    const int64_t sleeps = env_.sleeps();
    auto closing = std::make_unique<HistoryDeleter>(thread_, model_);
    closing->deleteRuns({"a4"}, false, [] {});
    ASSERT_TRUE(eventually([&] { return env_.sleeps() > sleeps; }));
    closing.reset();
    lock.reset();
    ASSERT_TRUE(eventually([&] { return othersPruned.size() == 1; }));
    EXPECT_EQ(live(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "c1", "c2", "c3",
                                                "c4", "c5", "e1", "m1", "m2", "m3"}));
    // The other windows drop the deleted run.
    EXPECT_EQ(othersPruned.at(0).at(0).value<std::set<std::string>>(), std::set<std::string>{"a4"});
}

// While a confirmed deletion waits for another program's write lock (for up to two minutes), the
// reads go on: a search typed meanwhile is answered at once, and a deletion's other runs are
// counted for its dialog.
TEST_F(HistoryDeleterTest, SearchesAreAnsweredWhileADeletionWaitsForTheWriteLock) {
    load(model_, false);
    auto lock = std::make_optional<korvane::testing::ForeignWriteLock>(databaseFile());
    const int64_t sleeps = env_.sleeps();
    bool deleted = false;
    deleter_.deleteRuns({"b2"}, false, [&] { deleted = true; });
    ASSERT_TRUE(eventually([&] { return env_.sleeps() > sleeps; }));

    model_.setSearch("make");
    bool searched = false;
    model_.runSearch([&] { searched = true; });
    EXPECT_TRUE(eventually([&] { return searched; }));
    EXPECT_EQ(loaded(model_), (std::vector<std::string>{"a4", "a3", "a2", "a1"}));
    // Grouped, searched again: the list holds no rows of the search before.
    model_.setGroupDuplicateCommands(true);
    searched = false;
    model_.runSearch([&] { searched = true; });
    EXPECT_TRUE(eventually([&] { return searched; }));
    const auto pending = prepare({"a4"});
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->otherRuns, 3);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(deleter_.isDeleting());

    lock.reset();
    ASSERT_TRUE(eventually([&] { return deleted; }));
    EXPECT_FALSE(deleter_.isDeleting());
    const auto rows = live();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "b2"), 0);
}

// A read that began before a deletion committed answers before the lists drop the deleted rows,
// so that it never brings them back.
TEST_F(HistoryDeleterTest, ListsDropDeletedRowsOnlyAfterTheReadsBegunBeforeTheCommit) {
    load(model_, false);
    std::atomic<bool> release = false;
    std::vector<std::string> events;
    QObject context;
    QObject::connect(&HistoryDeletions::instance(), &HistoryDeletions::deleted, &context,
                     [&] { events.push_back("pruned"); });
    thread_.run<int>(
        &context, {},
        [&release](DataService& service, std::stop_token) {
            const auto rows = service.execute("SELECT id FROM history WHERE deleted = 0").rows;
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return static_cast<int>(rows.size());
        },
        [&events](JobResult<int>) { events.push_back("read"); });
    bool deleted = false;
    deleter_.deleteRuns({"b2"}, false, [&] { deleted = true; });
    ASSERT_TRUE(eventually([&] { return live().size() == 14u; })) << "the deletion commits";
    QTest::qWait(50);
    EXPECT_TRUE(events.empty());
    release = true;
    ASSERT_TRUE(eventually([&] { return deleted; }));
    EXPECT_EQ(events, (std::vector<std::string>{"read", "pruned"}));
}

// Quitting while a confirmed deletion waits for another program's write lock: the page, the
// deleter and the data service go at once, not when the wait is up, and nothing is deleted.
TEST_F(HistoryDeleterTest, QuittingWhileADeletionWaitsForTheWriteLockEndsAtOnce) {
    auto service = std::make_unique<ServiceThread>(temporaryService(folder_, env_));
    auto model = std::make_unique<SearchViewModel>(*service, defaults_, clock_);
    load(*model, false);
    auto deleter = std::make_unique<HistoryDeleter>(*service, *model);
    auto pane = std::make_unique<HistoryPane>(*model, defaults_, clock_, nullptr, deleter.get());
    pane->resize(900, 500);
    korvane::testing::showActive(*pane);
    korvane::testing::ForeignWriteLock lock(databaseFile());
    const int64_t sleeps = env_.sleeps();
    deleter->deleteRuns({"b2"}, false, [] {});
    ASSERT_TRUE(eventually([&] { return env_.sleeps() > sleeps; }));
    ASSERT_TRUE(eventually([&] { return pane->deletionProgress()->isVisible(); }));

    QElapsedTimer quitting;
    quitting.start();
    pane.reset();
    deleter.reset();
    model.reset();
    service.reset();
    // The wait for the lock would go on for two minutes.
    EXPECT_LT(quitting.elapsed(), 10'000);
    EXPECT_EQ(live().size(), 15u);
}

TEST_F(HistoryDeleterTest, AWaitingDeletionShowsItsProgress) {
    load(model_, true);
    HistoryPane pane(model_, defaults_, clock_, nullptr, &deleter_);
    pane.resize(900, 500);
    korvane::testing::showActive(pane);

    // The worker is held up: the progress shows after half a second, and goes with the end.
    std::atomic<bool> release = false;
    thread_.run<int>(
        &model_, {},
        [&release](DataService&, std::stop_token) {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 0;
        },
        [](JobResult<int>) {});
    bool done = false;
    QElapsedTimer sinceDeletion;
    sinceDeletion.start();
    deleter_.deleteRuns({"b2"}, false, [&] { done = true; });
    QTest::qWait(100);
    // A loaded machine may hold this thread past the delay; only a check made in time counts.
    if (sinceDeletion.elapsed() < HistoryPane::deletionProgressDelay.count()) {
        EXPECT_FALSE(pane.deletionProgress()->isVisible()) << "a quick deletion shows nothing";
    }
    EXPECT_TRUE(eventually([&] { return pane.deletionProgress()->isVisible(); }));
    release = true;
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_FALSE(pane.deletionProgress()->isVisible());
}

// Another program (the sqlite3 shell) holds the database's write lock. A confirmed deletion waits
// for it with its progress shown and goes ahead when the lock is let go in time. When the lock is
// still held once the wait is up, the alert names the reason, nothing is deleted and the row stays
// listed and selected; once the lock is free, trying again deletes.
TEST_F(HistoryDeleterTest, ADeletionWaitsForAnotherProgramsWriteLockAndNamesItWhenItGivesUp) {
    load(model_, false);
    HistoryPane pane(model_, defaults_, clock_, nullptr, &deleter_);
    pane.resize(900, 500);
    korvane::testing::showActive(pane);
    std::vector<std::string> failures;
    QObject::connect(&deleter_, &HistoryDeleter::failed,
                     [&](const ApplicationError& error) { failures.push_back(error.what()); });
    const auto isListed = [&](const std::string& id) {
        const auto ids = loaded(model_);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // Selects `id` and confirms its deletion in the pane's dialog.
    const auto confirmDeletion = [&](const std::string& id) {
        model_.setSelectedItemIDs({id});
        pane.requestDeletion({id});
        ASSERT_TRUE(eventually([&] { return pane.deletionDialog() != nullptr; }));
        QAbstractButton* remove = nullptr;
        for (QAbstractButton* button : pane.deletionDialog()->buttons()) {
            if (button->text() == "Delete") {
                remove = button;
            }
        }
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(remove, Qt::LeftButton);
    };
    // Returns once the deletion of `id` waits for the lock (its first sleep in the busy
    // handler) with its progress shown.
    const auto deleteWhileLocked = [&](const std::string& id) {
        const int64_t sleeps = env_.sleeps();
        confirmDeletion(id);
        ASSERT_TRUE(eventually([&] { return env_.sleeps() > sleeps; }));
        ASSERT_TRUE(eventually([&] { return pane.deletionProgress()->isVisible(); }));
        EXPECT_TRUE(isListed(id));
    };
    const std::filesystem::path file = databaseFile();
    auto lock = std::make_optional<korvane::testing::ForeignWriteLock>(file);
    deleteWhileLocked("b2");
    lock.reset();
    ASSERT_TRUE(eventually([&] { return !isListed("b2"); }));
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(eventually([&] { return !pane.deletionProgress()->isVisible(); }));

    lock.emplace(file);
    deleteWhileLocked("a4");
    env_.passTime(BusyPolicy{}.writeLockWait);
    // The execution under way ends after its busy timeout before the wait gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 30'000));
    EXPECT_EQ(failures, std::vector<std::string>{
                            "Failed to delete the selected items from history. Another program "
                            "kept the history database locked. Try again once it is done."});
    EXPECT_FALSE(pane.deletionProgress()->isVisible());
    ASSERT_TRUE(drain(thread_, &model_));
    EXPECT_TRUE(isListed("a4"));
    EXPECT_EQ(model_.selectedItemIDs(), (std::set<std::string>{"a4"}));
    lock.reset();
    EXPECT_EQ(live(), (std::vector<std::string>{"a1", "a2", "a3", "a4", "b1", "c1", "c2", "c3",
                                                "c4", "c5", "e1", "m1", "m2", "m3"}));

    confirmDeletion("a4");
    ASSERT_TRUE(eventually([&] { return !isListed("a4"); }));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(model_.selectedItemIDs().empty());
    EXPECT_EQ(live(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "c1", "c2", "c3", "c4",
                                                "c5", "e1", "m1", "m2", "m3"}));
}
