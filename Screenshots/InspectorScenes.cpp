#include "Screenshots/InspectorScenes.h"

#include <QLabel>
#include <QRect>
#include <QSplitter>
#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <map>
#include <vector>

#include "Korvane/history/HistoryStore.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/platform/Paths.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The runs of a scene in a database of its own, read as the application reads its own: the
// statistics and recent runs of the inspector are what the queries make of these runs. A child
// of the page that reads it: it goes after the page's model.
class SceneRunsDatabase final : public QObject {
  public:
    explicit SceneRunsDatabase(const std::vector<HistoryItem>& runs) {
        auto database = std::make_unique<Database>(
            std::filesystem::path(folder_.path().toStdString()) / "db.sqlite", false);
        database->openDatabase();
        auto service = std::make_unique<DataService>(std::move(database), true);
        for (const HistoryItem& run : runs) {
            service->saveHistory(run);
        }
        thread_ = std::make_unique<ServiceThread>(std::move(service));
        store_ = std::make_unique<ServiceHistoryStore>(*thread_);
    }
    ~SceneRunsDatabase() override {
        store_.reset();
        thread_.reset();
    }

    HistoryStore& store() { return *store_; }

  private:
    QTemporaryDir folder_;
    std::unique_ptr<ServiceThread> thread_;
    std::unique_ptr<ServiceHistoryStore> store_;
};

// Selects the newest loaded run of the command that ran most often on the first page, and
// waits for its statistics.
CommandInspector& inspectFrequentCommand(QWidget& widget) {
    auto& window = static_cast<MainWindow&>(widget);
    auto& model = window.model().searchVM();
    settle([&] { return model.isLoaded(); });
    std::map<std::string, int> runs;
    for (const auto& item : model.items()) {
        ++runs[item.cmdCleaned()];
    }
    const HistoryItem* chosen = nullptr;
    for (const auto& item : model.items()) {
        if (chosen == nullptr || runs[item.cmdCleaned()] > runs[chosen->cmdCleaned()]) {
            chosen = &item;
        }
    }
    if (chosen != nullptr) {
        model.setSelectedItemIDs({chosen->id()});
    }
    CommandInspector* inspector = window.historyPane()->commandInspector();
    settle([&] { return !inspector->model().isLoading(); });
    return *inspector;
}

// Lets the inspector's layouts take the texts of the run it shows now: each value of Details
// as high as its text needs at its width. A label's height for its width changes its field's,
// which lays it out again: the turns go on until no place or size of Details has changed for a
// few of them.
void settleDetails(CommandInspector& inspector) {
    const auto places = [&inspector] {
        std::vector<QRect> all;
        for (const auto& row : inspector.model().detailRows()) {
            QLabel* value = inspector.detailValue(row.kind);
            all.push_back(value->parentWidget()->geometry());
            all.push_back(value->geometry());
            all.push_back(inspector.detailLine(row.kind)->geometry());
        }
        return all;
    };
    for (int heldTurns = 0; heldTurns < 3;) {
        const auto before = places();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        heldTurns = places() == before ? heldTurns + 1 : 0;
    }
}

void picked(QWidget& widget, SceneContext&) {
    CommandInspector& inspector = inspectFrequentCommand(widget);
    const auto rows = inspector.model().recentRunRows();
    // The second run, whose row stays in view under All Runs.
    if (rows.size() > 1) {
        inspector.model().pick(rows[1].id);
    }
    settleDetails(inspector);
}

// A page with the History pane over `runs`, the first one selected.
std::unique_ptr<QWidget> paneOver(SceneContext& context, const std::vector<HistoryItem>& runs) {
    auto database = std::make_unique<SceneRunsDatabase>(runs);
    auto [page, model] = historyPanePage(context, database->store());
    database.release()->setParent(page.get());
    model->runSearch();
    settle([&] { return model->isLoaded(); });
    model->setSelectedItemIDs({model->items().front().id()});
    settle([&] { return !page->findChild<CommandInspector*>()->model().isLoading(); });
    return std::move(page);
}

std::unique_ptr<QWidget> bareRun(SceneContext& context) {
    return paneOver(context, {HistoryItem("000000000000000000000001", 0, "cd -", std::nullopt, "",
                                          "", "", "", std::nullopt, "", std::nullopt, "")});
}

std::unique_ptr<QWidget> singleRun(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    return paneOver(
        context, {HistoryItem("000000000000000000000002", 41,
                              "rsync -av --delete ./public/ deploy@web-1:/srv/www/",
                              now - std::chrono::minutes(95), home + "/src/site", "8F1C2A", "ann",
                              "laptop", 23, home + "/src/site", 3725, "zsh")});
}

// Runs of one command in long directories, the newest two failed with 255.
std::unique_ptr<QWidget> longDirectories(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    const std::string deep = home + "/src/company/infrastructure/git-tools/scripts/release";
    std::vector<HistoryItem> runs;
    for (int index = 0; index < 4; ++index) {
        runs.emplace_back("00000000000000000000010" + std::to_string(9 - index), 60 + index,
                          "./release.sh --channel stable",
                          now - std::chrono::minutes(7 + 45 * index),
                          index % 2 == 0 ? deep + "/automation/internal" : deep, "8F1C2A", "ann",
                          "laptop", index < 2 ? 255 : 0, deep, 12 + index, "zsh");
    }
    return paneOver(context, runs);
}

// A one-line command selected after a command of 5,000 lines.
std::unique_ptr<QWidget> longThenShort(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    std::string script;
    for (int line = 1; line <= 5000; ++line) {
        script += "echo \"step " + std::to_string(line) + "\" >> " + home + "/build.log\n";
    }
    return paneOver(
        context,
        {HistoryItem("000000000000000000000301", 301, script, now - std::chrono::minutes(3),
                     home + "/src/app", "8F1C2A", "ann", "laptop", 0, home + "/src/app", 4, "zsh"),
         HistoryItem("000000000000000000000300", 300, "git status", now - std::chrono::minutes(9),
                     home + "/src/app", "8F1C2A", "ann", "laptop", 0, home + "/src/app", 0,
                     "zsh")});
}

void selectShort(QWidget& widget, SceneContext&) {
    auto* pane = widget.findChild<HistoryPane*>();
    auto& model = pane->paneModel().searchModel();
    model.setSelectedItemIDs({model.items().back().id()});
    settle([&] { return !pane->commandInspector()->model().isLoading(); });
}

// Twenty runs of one command exiting 130, 2 and 0 in long directories.
std::unique_ptr<QWidget> recentRunsRuns(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    const std::string deep = home + "/src/company/infrastructure/deployment/environments";
    const std::array<int64_t, 3> codes = {130, 2, 0};
    std::vector<HistoryItem> runs;
    for (int index = 0; index < 20; ++index) {
        runs.emplace_back(
            "0000000000000000000004" + std::to_string(50 - index), 400 + index,
            "terraform apply -auto-approve", now - std::chrono::minutes(5 + 37 * index),
            deep + (index % 2 == 0 ? "/production/eu-central" : "/staging"), "8F1C2A", "ann",
            "laptop", codes[static_cast<size_t>(index) % 3], deep, 30 + index, "zsh");
    }
    return paneOver(context, runs);
}

// The inspector column dragged to its narrowest, scrolled down to the recent runs.
void narrowInspector(QWidget& widget, SceneContext&) {
    auto* splitter = widget.findChild<QSplitter*>();
    const int total = splitter->width();
    splitter->setSizes(
        {total - HistoryPane::inspectorMinimumWidth, HistoryPane::inspectorMinimumWidth});
    auto* inspector = widget.findChild<CommandInspector*>();
    QListWidget* list = inspector->recentRunsList();
    settle([&] {
        QWidget* last = list->itemWidget(list->item(list->count() - 1));
        return last != nullptr && last->width() == list->viewport()->width();
    });
    inspector->ensureWidgetVisible(list->itemWidget(list->item(list->count() - 1)));
    settle([] { return true; });
}

// A run of one very long word (200,000 characters) selected: its block shows the first ten
// lines and a scroll bar to the rest, the Details below it in view.
std::unique_ptr<QWidget> veryLongWord(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const std::string home = paths::userHomeDirectoryPath();
    return paneOver(
        context, {HistoryItem("000000000000000000000501", 501, "echo " + std::string(200'000, 'x'),
                              now - std::chrono::minutes(2), home + "/src/app", "8F1C2A", "ann",
                              "laptop", 0, home + "/src/app", 1, "zsh"),
                  HistoryItem("000000000000000000000500", 500, "git status",
                              now - std::chrono::minutes(9), home + "/src/app", "8F1C2A", "ann",
                              "laptop", 0, home + "/src/app", 0, "zsh")});
}

}  // namespace

std::vector<Scene> inspectorScenes() {
    return {
        {"inspector", MainWindow::initialSize, historyWindow,
         [](QWidget& widget, SceneContext&) { inspectFrequentCommand(widget); }},
        {"inspector-picked", MainWindow::initialSize, historyWindow, picked},
        {"inspector-bare-run", QSize(900, 560), bareRun, {}},
        {"inspector-single-run", QSize(900, 560), singleRun, {}},
        {"inspector-long-directory", MainWindow::initialSize, longDirectories, {}},
        {"inspector-long-then-short", QSize(900, 560), longThenShort, selectShort},
        // The command of 5,000 lines selected: its first ten lines and a scroll bar.
        {"inspector-long-script", QSize(900, 560), longThenShort, {}},
        {"inspector-recent-runs-narrow", QSize(900, 700), recentRunsRuns, narrowInspector},
        {"inspector-very-long-word", QSize(900, 560), veryLongWord, {}},
    };
}

}  // namespace korvane::screenshots
