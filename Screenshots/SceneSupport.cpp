/*
 * Implements the helpers that several scene lists share. SceneDatabase fills a database in one
 * transaction and then hands its service to a thread of its own. drain waits for a thread's queued
 * jobs by queuing one more. dialogPage lays a message box into a page. historyWindow and
 * historyPanePage both begin with resetHistoryChoices, so a History picture never depends on what
 * earlier scenes left in the shared defaults.
 */
#include "Screenshots/SceneSupport.h"

#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"

namespace korvane::screenshots {

SceneDatabase::SceneDatabase(const std::vector<SceneRow>& rows, const std::string& expression,
                             std::chrono::system_clock::time_point now) {
    // The database file lives in the object's own temporary folder, and it is opened before the
    // service takes it.
    auto database = std::make_unique<Database>(
        std::filesystem::path(folder_.path().toStdString()) / "db.sqlite", false);
    database->openDatabase();
    auto service = std::make_unique<DataService>(std::move(database), true);
    // All rows go in between one BEGIN and one COMMIT.
    service->execute("BEGIN");
    int number = 0;
    for (const SceneRow& row : rows) {
        // Timestamp is the clock's whole seconds minus the row's age: with the clock at 1000 s and
        // an age of 60, the row stores 940.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() -
            row.age;
        char id[32];
        // Numbers count from 1 and are padded to six digits, so the third row gets id SCENE-000003
        // and histId 3.
        std::snprintf(id, sizeof id, "SCENE-%06d", ++number);
        service->execute(
            "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, "
            "exitCode, shell, deleted) VALUES (?, ?, ?, ?, ?, 's1', 'ada', 'studio', 0, "
            "'zsh', 0)",
            {DatabaseValue::fromString(std::string(id)), DatabaseValue::fromInt64(number),
             DatabaseValue::fromString(row.command), DatabaseValue::fromInt64(seconds),
             DatabaseValue::fromString(row.pwd)});
    }
    service->execute("COMMIT");
    // An empty expression stores no setting at all.
    if (!expression.empty()) {
        service->saveSettingText("history-exclude-expression", expression);
    }
    // The service moves to the thread only after every write, so all of them run on the calling
    // thread.
    thread_ = std::make_unique<ServiceThread>(std::move(service));
}

SceneDatabase::~SceneDatabase() {
    // Ends the service thread in the destructor body, before folder_ and its database file are
    // removed.
    thread_.reset();
}

// Queues a job that only returns true. Jobs run and answer in order, so once its answer arrives,
// every earlier job's answer has too. The receiver lives only for this wait.
void drain(ServiceThread& thread) {
    QObject receiver;
    bool arrived = false;
    thread.run<bool>(
        &receiver, {}, [](DataService&, std::stop_token) { return true; },
        [&arrived](JobResult<bool>) { arrived = true; });
    settle([&arrived] { return arrived; });
}

std::unique_ptr<QWidget> dialogPage(std::unique_ptr<QMessageBox> box) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Turned from a window into a plain non-modal child, so the page's layout sizes it to the
    // scene.
    box->setWindowFlags(Qt::Widget);
    box->setWindowModality(Qt::NonModal);
    layout->addWidget(box.release());
    return page;
}

void resetHistoryChoices(UserDefaults& defaults) {
    // The inspector is set on explicitly, while the other choices are removed so they fall back to
    // their defaults.
    defaults.setValue(HistoryPaneModel::inspectorKey, true);
    defaults.remove(HistoryPaneModel::compactViewKey);
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
}

std::unique_ptr<QWidget> historyWindow(SceneContext& context) {
    resetHistoryChoices(context.defaults);
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    // The login-item switch is replaced by one that does nothing, so a scene never changes the
    // login item.
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

std::pair<std::unique_ptr<QWidget>, SearchViewModel*> historyPanePage(SceneContext& context,
                                                                      HistoryStore& store,
                                                                      bool inspector) {
    resetHistoryChoices(context.defaults);
    // Set after the reset, because the reset always turns the inspector on.
    if (!inspector) {
        context.defaults.setValue(HistoryPaneModel::inspectorKey, false);
    }
    auto page = std::make_unique<QWidget>();
    // Parented to the page rather than the pane, so the model is deleted with the page and
    // outlives the pane.
    auto* model =
        new SearchViewModel(store, context.defaults, context.clock, &Calendar::current, page.get());
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HistoryPane(*model, context.defaults, context.clock));
    return {std::move(page), model};
}

}  // namespace korvane::screenshots
