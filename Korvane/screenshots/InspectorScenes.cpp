/*
 * Builds the inspector screenshots: a history window or a History pane over a fixed store, with
 * one run selected so the command inspector shows its statistics and recent runs. The store
 * answers searches and command lookups from its own list through queued calls, so results arrive
 * only while the event loop runs. Each scene therefore waits with settle for the search to load,
 * then selects a run, then waits for the inspector to stop loading.
 */
#include "Korvane/screenshots/InspectorScenes.h"

#include <map>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/screenshots/SceneSupport.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::screenshots {

namespace {

// A store that answers with the runs it was given: its one page for every search and, for
// each run, the statistics and recent runs of its command counted from that page.
class SceneHistoryStore final : public HistoryStore {
  public:
    explicit SceneHistoryStore(std::vector<HistoryItem> items) : items_(std::move(items)) {}

    void searchHistory(QObject* receiver, std::stop_token, std::optional<std::string>,
                       HistorySearchFilters, bool,
                       std::function<void(JobResult<HistoryPage>)> done) override {
        // Queued, so the callback runs from the event loop after this call returns and never
        // inside it; the lambda holds its own copy of the items.
        QMetaObject::invokeMethod(
            receiver,
            [done = std::move(done), items = items_] {
                // Every search, whatever its text or filters, gets page 1 holding all the items.
                done({HistoryPage{1, items}, nullptr});
            },
            Qt::QueuedConnection);
    }
    void dataVersion(QObject*, std::stop_token, std::function<void(JobResult<int64_t>)>) override {}
    void commandRuns(QObject* receiver, std::stop_token, std::string, std::string command,
                     int64_t limit, std::function<void(JobResult<CommandRuns>)> done) override {
        CommandRuns runs;
        // Matches on the raw command and keeps the first `limit` matches in list order: with four
        // matching runs and a limit of 2, two are kept and the run count is 2. Only the run count
        // of the statistics is filled in.
        for (const auto& item : items_) {
            if (item.cmd() == command && static_cast<int64_t>(runs.runs.size()) < limit) {
                runs.runs.push_back(item);
            }
        }
        runs.stats.runs = static_cast<int64_t>(runs.runs.size());
        QMetaObject::invokeMethod(
            receiver,
            [done = std::move(done), runs] {
                done({runs, nullptr});
            },
            Qt::QueuedConnection);
    }

  private:
    std::vector<HistoryItem> items_;
};

// Selects the newest loaded run of the command that ran most often on the first page, and
// waits for its statistics.
CommandInspector& inspectFrequentCommand(QWidget& widget) {
    auto& window = static_cast<MainWindow&>(widget);
    auto& model = window.model().searchVM();
    settle([&] { return model.isLoaded(); });
    // Counts the loaded runs of each cleaned command.
    std::map<std::string, int> runs;
    for (const auto& item : model.items()) {
        ++runs[item.cmdCleaned()];
    }
    const HistoryItem* chosen = nullptr;
    for (const auto& item : model.items()) {
        // Strict greater-than keeps the earlier item on ties, so among equal counts, and among
        // runs of the chosen command, the first in the list wins.
        if (chosen == nullptr || runs[item.cmdCleaned()] > runs[chosen->cmdCleaned()]) {
            chosen = &item;
        }
    }
    // An empty page selects nothing, yet the wait below still runs, up to settle's limit.
    if (chosen != nullptr) {
        model.setSelectedItemIDs({chosen->id()});
    }
    CommandInspector* inspector = window.historyPane()->commandInspector();
    settle([&] { return !inspector->model().isLoading(); });
    return *inspector;
}

void picked(QWidget& widget, SceneContext&) {
    CommandInspector& inspector = inspectFrequentCommand(widget);
    const auto rows = inspector.model().recentRunRows();
    // The second run, whose row stays in view under All Runs.
    if (rows.size() > 1) {
        inspector.model().pick(rows[1].id);
    }
}

// A page with the History pane over the runs of `store`, the first one selected.
std::unique_ptr<QWidget> paneOver(SceneContext& context, SceneHistoryStore& store) {
    auto [page, model] = historyPanePage(context, store);
    model->runSearch();
    settle([&] { return model->isLoaded(); });
    // front() needs at least one run in the store; the stores here hold one or four.
    model->setSelectedItemIDs({model->items().front().id()});
    settle([&] { return !page->findChild<CommandInspector*>()->model().isLoading(); });
    return std::move(page);
}

std::unique_ptr<QWidget> bareRun(SceneContext& context) {
    // Static, so the store lives on after this call, as long as the page built over it.
    static SceneHistoryStore store(
        {HistoryItem("000000000000000000000001", 0, "cd -", std::nullopt, "", "", "", "",
                     std::nullopt, "", std::nullopt, "")});
    return paneOver(context, store);
}

std::unique_ptr<QWidget> singleRun(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    // Built on the first call only, so its times come from the clock at that call and later calls
    // reuse them.
    static SceneHistoryStore store({HistoryItem(
        "000000000000000000000002", 41, "rsync -av --delete ./public/ deploy@web-1:/srv/www/",
        now - std::chrono::minutes(95), home + "/src/site", "8F1C2A", "ann", "laptop", 23,
        home + "/src/site", 3725, "zsh")});
    return paneOver(context, store);
}

// Runs of one command in long directories, the newest two failed with 255.
std::unique_ptr<QWidget> longDirectories(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    const std::string deep = home + "/src/company/infrastructure/git-tools/scripts/release";
    // Replaced on every call, unlike the stores above, so its times follow the current clock.
    static std::unique_ptr<SceneHistoryStore> store;
    std::vector<HistoryItem> runs;
    // Index 0 gets the id ending 9, 7 minutes ago, the automation directory and status 255; index
    // 1 ends 8, 52 minutes, the release directory, 255; index 2 ends 7, 97 minutes, status 0;
    // index 3 ends 6, 142 minutes, status 0.
    for (int index = 0; index < 4; ++index) {
        runs.emplace_back("00000000000000000000010" + std::to_string(9 - index), 60 + index,
                          "./release.sh --channel stable",
                          now - std::chrono::minutes(7 + 45 * index),
                          index % 2 == 0 ? deep + "/automation/internal" : deep, "8F1C2A", "ann",
                          "laptop", index < 2 ? 255 : 0, deep, 12 + index, "zsh");
    }
    store = std::make_unique<SceneHistoryStore>(std::move(runs));
    return paneOver(context, *store);
}

}  // namespace

// The plain "inspector" act drops the returned inspector: selecting and waiting is all it needs.
std::vector<Scene> inspectorScenes() {
    return {
        {"inspector", MainWindow::initialSize, historyWindow,
         [](QWidget& widget, SceneContext&) { inspectFrequentCommand(widget); }},
        {"inspector-picked", MainWindow::initialSize, historyWindow, picked},
        {"inspector-bare-run", QSize(900, 560), bareRun, {}},
        {"inspector-single-run", QSize(900, 560), singleRun, {}},
        {"inspector-long-directory", MainWindow::initialSize, longDirectories, {}},
    };
}

}  // namespace korvane::screenshots
