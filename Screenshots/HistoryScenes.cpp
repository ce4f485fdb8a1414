/*
 * Builds the screenshot scenes of the History pane and the main window; each scene is a name, a
 * size, a builder of the widget and an optional action run on it before the picture. Builders make
 * either a whole MainWindow over the scene context, or a page holding only the History pane over
 * one of the stores defined here. Those stores are an idle one whose searches never answer, a
 * failing one, and a paged one that serves fixed rows and fails any further page. Actions wait
 * with settle for the search model to reach a state, call runSearch themselves because the scene
 * clock does not move, and draw popups inside the window with embedPopup.
 */
#include "Screenshots/HistoryScenes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryDateFilterMenu.h"
#include "Korvane/history/views/HistoryDateRangeDialog.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneQtSupport/Translations.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The date views only set filters; the search they schedule never falls due on the fixture's
// clock, so no store is asked anything.
class IdleHistoryStore final : public HistoryStore {
  public:
    // Neither method ever calls its callback, so a search over this store stays unanswered;
    // loadingList uses that to keep the list in its loading state.
    void searchHistory(QObject*, std::stop_token, std::optional<std::string>, HistorySearchFilters,
                       bool, std::function<void(JobResult<HistoryPage>)>) override {}
    void dataVersion(QObject*, std::stop_token, std::function<void(JobResult<int64_t>)>) override {}
};

IdleHistoryStore& idleStore() {
    // A function-local static: one store for every scene, built on first use and alive until the
    // program ends, so it outlives every model that refers to it.
    static IdleHistoryStore store;
    return store;
}

// The last three days of the fixture, from 09:30 to 17:45 (times of day the views keep).
HistoryDateFilter lastThreeDays(SceneContext& context) {
    // Worked example: if now falls on day D, start is D at midnight. Minus 48 hours gives D-2 at
    // midnight, and plus 570 minutes gives D-2 at 09:30. The end is D plus 1065 minutes, that is
    // 17:45.
    const Date now(context.clock.wallNow());
    const Date start = Calendar::current().startOfDay(now);
    return HistoryDateFilter::days(start - std::chrono::hours(48) + std::chrono::minutes(570),
                                   start + std::chrono::minutes(1065));
}

std::unique_ptr<QWidget> dateMenu(SceneContext& context) {
    // The page owns the model that the menu shows.
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* model = new SearchViewModel(idleStore(), context.defaults, context.clock,
                                      &Calendar::current, page.get());
    model->setFilterDate(lastThreeDays(context));
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    auto* menu = new HistoryDateFilterMenu(*model, page.get());
    // Changing the flags turns the menu from a popup window into an ordinary child, so it is laid
    // out and drawn inside the page.
    menu->setWindowFlags(Qt::Widget);
    // Emits the signal a menu sends just before it opens, so whatever the menu connects to it runs
    // as on a real open.
    emit menu->aboutToShow();
    layout->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
}

std::unique_ptr<QWidget> dateRange(SceneContext& context) {
    // The dialog opens on the three-day filter, with the scene clock's day as today.
    return std::make_unique<HistoryDateRangeDialog>(
        lastThreeDays(context), Date(context.clock.wallNow()), Calendar::current());
}

// Every search fails, as a query the database rejects does.
class FailingHistoryStore final : public HistoryStore {
  public:
    void searchHistory(QObject* receiver, std::stop_token, std::optional<std::string>,
                       HistorySearchFilters, bool,
                       std::function<void(JobResult<HistoryPage>)> done) override {
        // The answer is queued to the receiver rather than called at once. It therefore arrives
        // through the event loop after searchHistory has returned, and the result carries only an
        // error.
        QMetaObject::invokeMethod(
            receiver,
            [done = std::move(done)] {
                JobResult<HistoryPage> result;
                result.error = std::make_exception_ptr(std::runtime_error("Invalid search query."));
                done(std::move(result));
            },
            Qt::QueuedConnection);
    }
    void dataVersion(QObject*, std::stop_token, std::function<void(JobResult<int64_t>)>) override {}
};

// The window of a first start over a history of more than 100 commands: the filter tip shows.
std::unique_ptr<QWidget> historyWindowWithTip(SceneContext& context) {
    // Both are statics: the window keeps a pointer to the tips store, and the folder gives the
    // tips file a place that is removed when the folder is destroyed at exit.
    static QTemporaryDir folder;
    static TipsStore tips(std::filesystem::path(folder.filePath("tips.json").toStdString()));
    // Each build rewrites these keys and clears the once-per-start mark, so the tip can show again
    // even if earlier scenes in the same run showed it. The count of 3006 is above the 100
    // commands the comment above names.
    tips.set(FilterTip::invalidatedKey, 0);
    tips.set(TipsStore::filterTipTotalHistoryCount, 3006);
    FilterTip::resetShownThisStart();
    resetHistoryChoices(context.defaults);
    // This builder is the one that passes a tips store; compactWindow and deepDirectoryWindow pass
    // nullptr.
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, &tips, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

// Precondition: the widget is a MainWindow, because static_cast does not check. Waits with settle
// until the search model reports loaded, then returns that model.
SearchViewModel& loaded(QWidget& widget) {
    auto& window = static_cast<MainWindow&>(widget);
    auto& model = window.model().searchVM();
    settle([&] { return model.isLoaded(); });
    return model;
}

// A popup drawn inside the window at `position` (window coordinates), as the user sees it
// open; popups are windows of their own, which a picture of the window leaves out.
void embedPopup(QWidget& window, QWidget* popup, QPoint position) {
    // Reparenting with Qt::Widget makes the popup an ordinary child of the window. It is moved
    // first, then sized to its hint, shown, and raised above the window's other children.
    popup->setParent(&window, Qt::Widget);
    popup->move(position);
    popup->adjustSize();
    popup->show();
    popup->raise();
}

// The search field's suggestions as Down opens them, drawn inside the window under the field.
void showSuggestions(MainWindow& window) {
    QLineEdit* edit = window.searchField()->lineEdit();
    edit->setFocus();
    // The key event goes straight to the line edit, which opens the suggestion list as a real Down
    // press would.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(edit, &down);
    // The list closes as the field loses the keyboard; the picture shows it open.
    edit->clearFocus();
    QListWidget* suggestions = window.searchField()->suggestionList();
    const QPoint below = edit->mapTo(&window, QPoint(0, edit->height()));
    // The size is read before embedPopup, whose adjustSize would change it, and is put back
    // afterwards.
    const QSize size = suggestions->size();
    embedPopup(window, suggestions, below);
    suggestions->resize(size);
}

void filterMenu(QWidget& widget, SceneContext&) {
    // Needs at least one loaded row. The first row's directory becomes the filter, and duplicate
    // runs are grouped.
    auto& model = loaded(widget);
    const QString directory = QString::fromStdString(model.items().front().pwdCleaned());
    model.setGroupDuplicateCommands(true);
    model.setFilterWorkingDirectory(directory);
    // The fixture's clock stands still: search now rather than after the pause.
    model.runSearch();
    // Waits until the loaded query carries a directory, so the rows come from the new search and
    // not from the one loaded at startup.
    settle([&] { return model.loadedQuery() && !model.loadedQuery()->pwd.isEmpty(); });
    model.setSelectedItemIDs({model.items().front().id()});
    auto& window = static_cast<MainWindow&>(widget);
    HistoryPane* pane = window.historyPane();
    QWidget* button = pane->filterButton();
    const QPoint below = button->mapTo(&widget, QPoint(0, button->height()));
    // Releasing the unique_ptr hands the menu to embedPopup; from then on the window owns it as
    // its child.
    auto menu = pane->makeFilterMenu();
    embedPopup(widget, menu.release(), below);
}

void contextMenu(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    auto& window = static_cast<MainWindow&>(widget);
    HistoryPane* pane = window.historyPane();
    // Needs at least three rows. The menu opens a third of the row's width left of its centre: for
    // a 600-pixel row, x is 300 - 200 = 100 from the row's left edge, mapped from the viewport
    // into window coordinates.
    model.setSelectedItemIDs({model.items().at(2).id()});
    const QRect row = pane->list()->visualRect(pane->list()->model()->index(2, 0));
    const QPoint at =
        pane->list()->viewport()->mapTo(&widget, row.center() - QPoint(row.width() / 3, 0));
    auto menu = pane->makeContextMenu(model.selectedItemIDs());
    embedPopup(widget, menu.release(), at);
}

void tokens(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    const QString directory = QString::fromStdString(model.items().front().pwdCleaned());
    model.setFilterWorkingDirectory(directory);
    model.setFilterDate(HistoryDateFilter::last7Days());
    // The fixture's clock stands still: search now rather than after the pause.
    model.runSearch();
    // Waits until the loaded query has a start date, that is, until the search with both filters
    // has loaded.
    settle([&] { return model.loadedQuery() && model.loadedQuery()->startDate; });
    model.setSelectedItemIDs({model.items().front().id()});
    auto& window = static_cast<MainWindow&>(widget);
    QLineEdit* edit = window.searchField()->lineEdit();
    edit->setFocus();
    showSuggestions(window);
}

// A main window of its own over a few commands, the newest run in a deep directory.
std::unique_ptr<QWidget> deepDirectoryWindow(SceneContext& context) {
    const std::string deep =
        "/home/ada/src/company/monorepo/services/payment-gateway/internal/adapters/persistence/"
        "sql/migrations";
    auto* database = new SceneDatabase(
        {{"make build", 3600}, {"git status", 600, deep}, {"go test ./...", 60, deep}}, {},
        context.clock.wallNow());
    resetHistoryChoices(context.defaults);
    auto window = std::make_unique<MainWindow>(database->thread(), context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    // The last child: it goes after the window's models.
    database->setParent(window.get());
    return window;
}

void deepDirectorySuggestions(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    model.setSelectedItemIDs({model.items().front().id()});
    showSuggestions(static_cast<MainWindow&>(widget));
}

void deleteDialog(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    // Turns grouping of duplicate commands on and waits until a query with grouping has loaded
    // before any row is picked.
    model.setGroupDuplicateCommands(true);
    // The fixture's clock stands still: search now rather than after the pause.
    model.runSearch();
    settle([&] { return model.loadedQuery() && model.loadedQuery()->groupDuplicateCommands; });
    // A command that ran more than once, so that the dialog offers its other runs.
    for (const auto& item : model.items()) {
        if (item.cmdCleaned() == "git status") {
            model.setSelectedItemIDs({item.id()});
        }
    }
    HistoryPane* pane = static_cast<MainWindow&>(widget).historyPane();
    pane->requestDeletion(model.selectedItemIDs());
    // The dialog is waited for, not read at once, so that it counts even if it appears only after
    // events are processed.
    settle([&] { return pane->deletionDialog() != nullptr; });
    QMessageBox* dialog = pane->deletionDialog();
    // Made non-modal and given a window background and a border, because as a child of the window
    // it no longer has a frame of its own.
    dialog->setWindowModality(Qt::NonModal);
    dialog->setStyleSheet(QStringLiteral(
        "QMessageBox { background: palette(window); border: 1px solid palette(mid); }"));
    embedPopup(widget, dialog, QPoint(0, 0));
    // Events are processed so that the dialog's layout is settled before its size hint is read.
    // The width is then at least 460 and the dialog is centred 60 pixels from the top: in a
    // 1000-pixel window, a 460-pixel dialog sits at x = 270.
    QApplication::processEvents();
    dialog->resize(dialog->sizeHint().expandedTo(QSize(460, 0)));
    dialog->move((widget.width() - dialog->width()) / 2, 60);
    // Brings the current row back into view after the regrouped search.
    pane->list()->scrollTo(pane->list()->currentIndex());
}

void noSelection(QWidget& widget, SceneContext&) {
    // An empty selection, for the pane's state with no row chosen.
    loaded(widget).setSelectedItemIDs({});
}

std::unique_ptr<QWidget> failedSearch(SceneContext& context) {
    // Static, so the store outlives the page whose model searches it.
    static FailingHistoryStore store;
    auto [page, model] = historyPanePage(context, store);
    // The store rejects every query whatever its text; the text only fills the field.
    model->setSearch(QStringLiteral("git commit AND"));
    model->runSearch();
    // The store's only answer is the queued error, so this wait ends after that error has been
    // handled.
    settle([&] { return model->isLoaded(); });
    // std::move is needed because a structured binding is not moved implicitly on return.
    return std::move(page);
}

// A store over fixed pages: the first search answers `first`, a further page fails.
class PagedHistoryStore final : public HistoryStore {
  public:
    explicit PagedHistoryStore(std::vector<HistoryItem> first) : first_(std::move(first)) {}
    void searchHistory(QObject* receiver, std::stop_token, std::optional<std::string>,
                       HistorySearchFilters filters, bool,
                       std::function<void(JobResult<HistoryPage>)> done) override {
        // A request with afterId asks for a further page and gets the disk error. Any other
        // request gets the rows given at construction, copied into the callback so the store can
        // answer again.
        const bool further = filters.afterId.has_value();
        QMetaObject::invokeMethod(
            receiver,
            [done = std::move(done), further, page = first_] {
                JobResult<HistoryPage> result;
                if (further) {
                    result.error = std::make_exception_ptr(std::runtime_error("disk I/O error"));
                } else {
                    result.value = HistoryPage{1, page};
                }
                done(std::move(result));
            },
            Qt::QueuedConnection);
    }
    void dataVersion(QObject*, std::stop_token, std::function<void(JobResult<int64_t>)>) override {}

  private:
    std::vector<HistoryItem> first_;
};

// A page with only the History pane over `store`, its search begun.
std::unique_ptr<QWidget> paneOver(SceneContext& context, HistoryStore& store) {
    // Starts the search without waiting for it. Builders that need the rows settle afterwards, and
    // loadingList never gets any.
    auto [page, model] = historyPanePage(context, store, false);
    model->runSearch();
    return std::move(page);
}

SearchViewModel& paneModel(QWidget& page) {
    // Finds the first HistoryPane among the page's children; the page must hold one.
    return page.findChild<HistoryPane*>()->paneModel().searchModel();
}

std::unique_ptr<QWidget> loadingList(SceneContext& context) {
    return paneOver(context, idleStore());
}

std::unique_ptr<QWidget> emptyList(SceneContext& context) {
    // No rows, so the first page comes back empty.
    static PagedHistoryStore store({});
    auto page = paneOver(context, store);
    settle([&] { return paneModel(*page).isLoaded(); });
    return page;
}

std::unique_ptr<QWidget> failedPage(SceneContext& context) {
    std::vector<HistoryItem> runs;
    const auto newest = std::chrono::time_point_cast<std::chrono::seconds>(context.clock.wallNow());
    // Fills exactly pageSize rows, and scrollToFailedPage then waits for the error of the further
    // page. Row 0 is PAGE-1000, "git status", exit code 2. Row 7 is PAGE-993, "make test -j7", 21
    // minutes older, also exit code 2.
    for (int index = 0; index < SearchViewModel::pageSize; ++index) {
        runs.emplace_back("PAGE-" + std::to_string(1000 - index), 500 - index,
                          index % 3 == 0 ? "git status" : "make test -j" + std::to_string(index),
                          Date(newest - std::chrono::minutes(3 * index)), "/home/annika/src/app",
                          "S1", "annika", "annika-thinkpad", index % 7 == 0 ? 2 : 0,
                          "/home/annika/src/app", index % 5, "zsh");
    }
    static std::unique_ptr<PagedHistoryStore> store;
    // Reassigned on every build: the new store replaces the one an earlier build made, and the
    // static keeps it alive after this function returns.
    store = std::make_unique<PagedHistoryStore>(std::move(runs));
    auto page = paneOver(context, *store);
    settle([&] { return paneModel(*page).isLoaded(); });
    return page;
}

// Runs that took seconds, hours and days beside each other in a list of a laptop's width: each
// row keeps for its command what its own duration leaves.
std::unique_ptr<QWidget> dayLongDurations(SceneContext& context) {
    const auto newest = std::chrono::time_point_cast<std::chrono::seconds>(context.clock.wallNow());
    struct Timed {
        const char* command;
        int64_t elapsed;
        int64_t exitCode;
    };
    // Elapsed values read as seconds: 90'000 is 25 hours, 3 * 86'400 + 7 is three days and seven
    // seconds, and 26 * 3'600 + 61 is 26 hours, one minute and one second.
    const Timed timed[] = {
        {"rsync -a --info=progress2 /srv/archive/ backup@nas.local:/volume1/archive/", 90'000, 0},
        {"git status", 1, 0},
        {"./scripts/reindex-all --full --parallel 4 --log /var/log/reindex.log", 3 * 86'400 + 7,
         130},
        {"make -j8 test", 754, 2},
        {"tail -f /var/log/syslog | grep --line-buffered kernel", 26 * 3'600 + 61, 0},
        {"ls -la", 0, 0},
    };
    std::vector<HistoryItem> runs;
    int index = 0;
    for (const Timed& run : timed) {
        // Rows are 40 minutes apart, newest first, with IDs counting down from DAYS-100.
        runs.emplace_back("DAYS-" + std::to_string(100 - index), 200 - index, run.command,
                          Date(newest - std::chrono::minutes(40 * index)), "/home/annika/src/app",
                          "S1", "annika", "annika-thinkpad", run.exitCode, "/home/annika/src/app",
                          run.elapsed, "zsh");
        ++index;
    }
    static std::unique_ptr<PagedHistoryStore> store;
    store = std::make_unique<PagedHistoryStore>(std::move(runs));
    auto page = paneOver(context, *store);
    settle([&] { return paneModel(*page).isLoaded(); });
    return page;
}

void scrollToFailedPage(QWidget& page, SceneContext&) {
    auto* pane = page.findChild<HistoryPane*>();
    auto& model = pane->paneModel().searchModel();
    // Scrolling to the end lets the list ask for more. The wait ends once the load-more error is
    // recorded, and the second scroll reaches the end again after the error has changed the list.
    pane->list()->scrollToBottom();
    settle([&] { return model.errorLoadMore().has_value(); });
    pane->list()->scrollToBottom();
}

// The list with the inspector closed, so that the rows take the window's width.
HistoryPane& listOnly(QWidget& widget) {
    HistoryPane* pane = static_cast<MainWindow&>(widget).historyPane();
    // Hides the inspector through the pane model, and returns the pane for callers that work on
    // its list.
    pane->paneModel().setInspectorPresented(false);
    return *pane;
}

SearchViewModel& searched(QWidget& widget, const QString& text) {
    auto& model = loaded(widget);
    model.setSearch(text);
    // The fixture's clock stands still: search now rather than after the pause.
    model.runSearch();
    // Waits until the loaded query has this text, so the rows of the previous search are not taken
    // for its results.
    settle([&] { return model.loadedQuery() && model.loadedQuery()->text == text; });
    return model;
}

void flatList(QWidget& widget, SceneContext&) {
    listOnly(widget);
    auto& model = searched(widget, QStringLiteral("git"));
    // Needs at least two matches; selects the second.
    model.setSelectedItemIDs({model.items().at(1).id()});
}

void darkList(QWidget& widget, SceneContext& context) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
    dark.setColor(QPalette::ButtonText, QColor(0xe8, 0xe8, 0xea));
    dark.setColor(QPalette::Highlight, QColor(0x1f, 0x5f, 0xbf));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x55));
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x95));
    dark.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
    // Set on the window before flatList runs, so its children take the dark colours through Qt's
    // palette propagation, except children that set their own.
    widget.setPalette(dark);
    flatList(widget, context);
}

// The window opened on the compact list without the inspector, as a later start finds them: a
// switch in the open window loads a second page of the list, which may or may not have
// arrived when the picture is taken.
std::unique_ptr<QWidget> compactWindow(SceneContext& context) {
    resetHistoryChoices(context.defaults);
    // Written after resetHistoryChoices and before the window is built, so the reset cannot clear
    // them and they are already in place when the window is constructed.
    context.defaults.setValue(HistoryPaneModel::inspectorKey, false);
    context.defaults.setValue(HistoryPaneModel::compactViewKey, true);
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    return window;
}

void compactList(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    // Needs at least three rows; selects the third without waiting for the second page.
    model.setSelectedItemIDs({model.items().at(2).id()});
}

void noResults(QWidget& widget, SceneContext&) {
    listOnly(widget);
    // A search the scene expects to match no rows.
    searched(widget, QStringLiteral("zypper refresh"));
}

void copied(QWidget& widget, SceneContext&) {
    HistoryPane& pane = listOnly(widget);
    auto& model = loaded(widget);
    // Copies two rows at once. Processing events afterwards lets queued work from the copy run
    // before the picture.
    model.setSelectedItemIDs({model.items().at(0).id(), model.items().at(1).id()});
    pane.copyCommands(model.selectedItemIDs());
    QApplication::processEvents();
}

void searchPopup(QWidget& widget, SceneContext&) {
    auto& window = static_cast<MainWindow&>(widget);
    searched(widget, QStringLiteral("git"));
    window.toolbar()->hide();
    window.requestSearch();
    // A null sheet leaves the window as it is, with the toolbar already hidden.
    SearchPopupSheet* sheet = window.searchPopupSheet();
    if (sheet == nullptr) {
        return;
    }
    sheet->setWindowModality(Qt::NonModal);
    // The object name lets the ID selector of the style sheet match only the sheet, not the
    // widgets inside it.
    sheet->setObjectName(QStringLiteral("searchSheet"));
    sheet->setAutoFillBackground(true);
    sheet->setStyleSheet(QStringLiteral(
        "#searchSheet { background: palette(window); border: 1px solid palette(mid); }"));
    embedPopup(widget, sheet, QPoint(0, 0));
    // Takes the width maximumSide and the height from the sheet's hint, centred horizontally, 80
    // pixels below the top.
    sheet->resize(SearchPopupSheet::maximumSide, sheet->sizeHint().height());
    sheet->move((widget.width() - sheet->width()) / 2, 80);
}

// One word searched, rows scrolled into view, then another word: the new search starts at the
// top, and the rows drawn before show only its matches.
void research(QWidget& widget, SceneContext&) {
    HistoryPane& pane = listOnly(widget);
    searched(widget, QStringLiteral("git"));
    // Scrolls a third of the way down. Grabbing the viewport paints those rows now, so they have
    // been drawn before the second search replaces them.
    pane.list()->verticalScrollBar()->setValue(pane.list()->verticalScrollBar()->maximum() / 3);
    QApplication::processEvents();
    pane.list()->viewport()->grab();
    searched(widget, QStringLiteral("status"));
    QApplication::processEvents();
}

// A directory filter of 90 characters at the default width: the chip elided, the field there.
void longDirectoryChip(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    model.setFilterWorkingDirectory(QStringLiteral(
        "/home/alex/src/company/monorepo/services/payment-gateway/internal/adapters/persistence"));
    // The fixture's clock stands still: search now rather than after the pause.
    model.runSearch();
    // The same wait as in filterMenu: it ends once a directory is in the loaded query.
    settle([&] { return model.loadedQuery() && !model.loadedQuery()->pwd.isEmpty(); });
}

// Runs of long users, hosts and directories, and of short and long durations.
std::unique_ptr<QWidget> longNames(SceneContext& context) {
    const auto newest = std::chrono::time_point_cast<std::chrono::seconds>(context.clock.wallNow());
    // Exit code and elapsed time are optional: the kubectl row has neither, beside rows that have
    // both.
    const struct {
        const char* command;
        const char* user;
        const char* host;
        const char* directory;
        std::optional<int64_t> exitCode;
        std::optional<int64_t> elapsed;
    } rows[] = {
        {"terraform apply -auto-approve", "deploy-automation",
         "ip-172-31-25-107.eu-central-1.compute.internal",
         "/home/deploy-automation/src/company/monorepo/services/payment-gateway/internal", 0, 184},
        {"ls", "ann", "laptop", "/home/ann", 0, 0},
        {"make -j8 test", "ann", "laptop",
         "/home/ann/src/company/monorepo/services/payment-gateway/internal/adapters", 2, 3725},
        {"kubectl get pods -n payments", "deploy-automation",
         "ip-172-31-25-107.eu-central-1.compute.internal", "/srv", std::nullopt, std::nullopt},
        {"git status", "ann", "laptop", "/home/ann/src/korvane", 0, 1},
    };
    std::vector<HistoryItem> runs;
    int index = 0;
    for (const auto& row : rows) {
        // Rows are 4 minutes apart, and each row's directory fills both directory fields.
        runs.emplace_back("LONG-" + std::to_string(900 - index), 300 - index, row.command,
                          Date(newest - std::chrono::minutes(4 * index)), row.directory, "S1",
                          row.user, row.host, row.exitCode, row.directory, row.elapsed, "zsh");
        ++index;
    }
    static std::unique_ptr<PagedHistoryStore> store;
    store = std::make_unique<PagedHistoryStore>(std::move(runs));
    auto [page, model] = historyPanePage(context, *store);
    model->runSearch();
    settle([&] { return model->isLoaded(); });
    return std::move(page);
}

// The History list over `commands`, newest first, a minute apart, in long directories.
// `store` outlives the page, as the scene's own.
std::unique_ptr<QWidget> listOf(SceneContext& context, std::unique_ptr<PagedHistoryStore>& store,
                                const std::vector<std::string>& commands,
                                const std::vector<std::string>& directories) {
    const auto newest = std::chrono::time_point_cast<std::chrono::seconds>(context.clock.wallNow());
    std::vector<HistoryItem> runs;
    // directories must not be empty, since index % directories.size() picks each row's directory;
    // with three directories, row 3 takes the first again. Rows 1, 4, 7 and so on get exit code 1,
    // and elapsed is index * 7, so row 4 took 28.
    for (size_t index = 0; index < commands.size(); ++index) {
        const std::string& directory = directories[index % directories.size()];
        runs.emplace_back("SCRIPT-" + std::to_string(900 - index), 200 - static_cast<int>(index),
                          commands[index], Date(newest - std::chrono::minutes(index)), directory,
                          "S1", "ann", "laptop", index % 3 == 1 ? 1 : 0, directory,
                          static_cast<int64_t>(index * 7), "zsh");
    }
    // Assigned through the reference to the caller's static, so the store outlives the page built
    // over it.
    store = std::make_unique<PagedHistoryStore>(std::move(runs));
    auto [page, model] = historyPanePage(context, *store);
    model->runSearch();
    settle([&] { return model->isLoaded(); });
    return std::move(page);
}

// Rows of CJK, Hebrew, Arabic and emoji commands, each as high as its lines.
std::unique_ptr<QWidget> wideScripts(SceneContext& context) {
    static std::unique_ptr<PagedHistoryStore> store;
    // Six commands over three directories, so rows 3 to 5 reuse the directories in the same order.
    return listOf(
        context, store,
        {"echo \"漢字のテキストはターミナルで二つの桁を占めるので、この行は同じ文字数の英語より"
         "ずっと早く折り返されます。最後の行まで表示されるべきです。\" > 説明.txt",
         "git commit -m \"תיקון באג בעמוד ההתחברות: המשתמש לא הצליח להיכנס לאחר שינוי הסיסמה "
         "והודעת השגיאה לא הוצגה כראוי\"",
         "echo \"مرحبا بالعالم، هذا سطر طويل باللغة العربية يجب أن يظهر كاملا دون سطر فارغ "
         "تحته\" > رسالة.txt",
         "echo 🚀 deploy ✨ done 🎉 party 👩‍💻 coding 🇫🇷 paris 🚀 deploy ✨ "
         "done "
         "🎉 "
         "party "
         "👩‍💻 "
         "coding 🇫🇷 paris 🚀 again",
         "ls -la", "中文命令 && 한국어 명령 && 日本語のコマンド"},
        {"/home/ann/src/中文/项目", "/srv/שלום/עולם", "/srv/مشروع"});
}

// Commands and directories holding direction controls, written visibly.
std::unique_ptr<QWidget> directionControls(SceneContext& context) {
    static std::unique_ptr<PagedHistoryStore> store;
    auto page = listOf(context, store,
                       {"ls invoice\u202Efdp.exe", "cat report\u2067txt.exe\u2069",
                        "echo \u200Fmarked\u200E and \u061Carabic mark", "git status"},
                       {"/srv/\u202Bbox", "/home/ann"});
    // The first run in the inspector: its command block and directory written the same way.
    auto* pane = page->findChild<HistoryPane*>();
    auto& model = pane->paneModel().searchModel();
    model.setSelectedItemIDs({model.items().front().id()});
    // Waits until the inspector is visible within the pane, so the picture includes it.
    settle([pane] { return pane->commandInspector()->isVisibleTo(pane); });
    return page;
}

// A stored command that holds the words the search once marked its matches with.
std::unique_ptr<QWidget> markerText(SceneContext& context) {
    const auto newest = std::chrono::time_point_cast<std::chrono::seconds>(context.clock.wallNow());
    // The marker words are in the command and in the first run's directory. Selecting MARK-2 by ID
    // after loading puts that run in the inspector.
    const std::string words = "KORVANE_HIGHLIGHT_START not a match KORVANE_HIGHLIGHT_END";
    std::vector<HistoryItem> runs = {
        HistoryItem("MARK-2", 12, "echo " + words, Date(newest - std::chrono::minutes(2)),
                    "/home/ann/KORVANE_HIGHLIGHT_START", "S1", "ann", "laptop", 0, "/home/ann", 0,
                    "zsh"),
        HistoryItem("MARK-1", 11, "git status", Date(newest - std::chrono::minutes(5)),
                    "/home/ann/src", "S1", "ann", "laptop", 0, "/home/ann/src", 0, "zsh"),
    };
    static std::unique_ptr<PagedHistoryStore> store;
    store = std::make_unique<PagedHistoryStore>(std::move(runs));
    auto [page, model] = historyPanePage(context, *store);
    model->runSearch();
    settle([&] { return model->isLoaded(); });
    model->setSelectedItemIDs({"MARK-2"});
    return std::move(page);
}

// The window at its minimum width with Details open.
std::unique_ptr<QWidget> narrowestWindow(SceneContext& context) {
    auto window = historyWindow(context);
    // The window can no longer be made narrower than its layout's minimum hint.
    window->setMinimumSize(window->minimumSizeHint());
    return window;
}

void narrowest(QWidget& widget, SceneContext&) {
    auto& model = loaded(widget);
    model.setSelectedItemIDs({model.items().front().id()});
    // Lets the updates queued by the selection run before the picture.
    QApplication::processEvents();
}

// The deletion dialog of one command in the "C" locale of servers and containers.
void deleteDialogCLocale(QWidget& widget, SceneContext& context) {
    // Held in a static, so the translations stay installed after this action returns. They are
    // installed on the first call only and stay for whatever runs later in the same process.
    static const auto translator = installTranslations(QLocale::c());
    deleteDialog(widget, context);
}

}  // namespace

std::vector<Scene> historyScenes() {
    // Each entry is a name, a size, a builder and an action, where {} means no action. Scenes
    // sharing a builder still each get a widget of their own.
    return {
        {"history-date-menu", QSize(220, 190), dateMenu, {}},
        {"history-date-range", QSize(380, 120), dateRange, {}},
        {"history-filter-menu", MainWindow::initialSize, historyWindow, filterMenu},
        {"history-context-menu", MainWindow::initialSize, historyWindow, contextMenu},
        {"history-tokens", MainWindow::initialSize, historyWindow, tokens},
        {"history-suggestions-deep-directory", MainWindow::initialSize, deepDirectoryWindow,
         deepDirectorySuggestions},
        {"history-delete-dialog", MainWindow::initialSize, historyWindow, deleteDialog},
        {"history-filter-tip", MainWindow::initialSize, historyWindowWithTip,
         [](QWidget& widget, SceneContext&) { loaded(widget); }},
        {"history-failed", QSize(800, 500), failedSearch, {}},
        {"history-no-selection", MainWindow::initialSize, historyWindow, noSelection},
        {"history-flat", MainWindow::initialSize, historyWindow, flatList},
        // Near the window's minimum width the pane is compact: a shorter toolbar.
        {"history-narrow", QSize(800, 600), historyWindow, flatList},
        {"history-compact", MainWindow::initialSize, compactWindow, compactList},
        {"history-flat-dark", MainWindow::initialSize, historyWindow, darkList},
        {"history-loading", QSize(800, 500), loadingList, {}},
        {"history-empty", QSize(800, 500), emptyList, {}},
        {"history-no-results", MainWindow::initialSize, historyWindow, noResults},
        {"history-load-more-error", QSize(800, 500), failedPage, scrollToFailedPage},
        {"history-copied", MainWindow::initialSize, historyWindow, copied},
        {"history-search-popup", MainWindow::initialSize, historyWindow, searchPopup},
        {"history-research", MainWindow::initialSize, historyWindow, research},
        {"history-long-directory-chip", MainWindow::initialSize, historyWindow, longDirectoryChip},
        {"history-long-host", MainWindow::initialSize, longNames, {}},
        {"history-narrow-minimum", QSize(840, 600), narrowestWindow, narrowest},
        {"history-marker-text", QSize(900, 500), markerText, {}},
        {"history-rows-wide-scripts", QSize(900, 560), wideScripts, {}},
        {"history-direction-controls", QSize(900, 420), directionControls, {}},
        {"history-day-long-duration", QSize(640, 420), dayLongDurations, {}},
        {"history-delete-dialog-c-locale", MainWindow::initialSize, historyWindow,
         deleteDialogCLocale},
    };
}

}  // namespace korvane::screenshots
