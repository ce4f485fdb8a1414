/*
 * Holds the list of every scene and renders one. scenes() builds the list once: records of name,
 * size, a build function and an optional act for code blocks, the shell-activity widget, the
 * insights dashboard and its cards, and the main window. It then appends the other scene lists in
 * a fixed order. render builds a scene's widget at its size, settles its layouts, clears focus,
 * runs the act and drains the data service. It then grows the widget to any larger minimum the act
 * caused and grabs it. The helpers above build pages, snapshots and acts, and the fixture-based
 * ones all read time from the fixture's clock.
 */
#include "Screenshots/Scenes.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "Korvane/insights/views/ActivityCardView.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/SummaryTilesView.h"
#include "Korvane/shared/views/InlineRenameField.h"
#include "Korvane/shared/views/SourceCodeTextView.h"
#include "Korvane/shell/views/Alerts.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "Screenshots/ApplicationScenes.h"
#include "Screenshots/ExplainScenes.h"
#include "Screenshots/HistoryScenes.h"
#include "Screenshots/InspectorScenes.h"
#include "Screenshots/InstantAnimations.h"
#include "Screenshots/LogExportScenes.h"
#include "Screenshots/NotebookExportScenes.h"
#include "Screenshots/NotebookMenuScenes.h"
#include "Screenshots/NotebookScenes.h"
#include "Screenshots/SceneSupport.h"
#include "Screenshots/SettingsScenes.h"
#include "Screenshots/StatisticsScenes.h"
#include "Screenshots/StoredHistoryScenes.h"
#include "Screenshots/WizardScenes.h"

#include <unicode/locid.h>

namespace korvane::screenshots {

namespace {

// A code block on a window background, as a page shows it.
std::unique_ptr<QWidget> codeBlockPage(const QString& text, const std::optional<QString>& empty,
                                       SceneContext& context) {
    // Margins of 16 and a trailing stretch keep the block at its natural height at the top of the
    // page.
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new SourceCodeTextView(text, empty, context.clock));
    layout->addStretch(1);
    return page;
}

void pressCopy(QWidget& page, SceneContext&) {
    // Expects the page to hold a SourceCodeTextView, as every codeBlockPage does. The scene is
    // pictured after the click is processed.
    page.findChild<SourceCodeTextView*>()->copyButton()->click();
}

Date sceneNow(SceneContext& context) {
    // The fixture's wall-clock time as a Date. The widget, snapshot and year helpers all go
    // through it, so they share one moment.
    return Date(context.clock.wallNow());
}

std::unique_ptr<QWidget> widgetScene(WidgetFamily family, const ShellActivityEntry& entry) {
    // The widget is drawn alone, with no page around it, and widgetSize gives the scene the same
    // family's size, so it fills the picture exactly.
    auto view = std::make_unique<ShellActivityView>();
    view->setFamily(family);
    view->setEntry(entry);
    return view;
}

QSize widgetSize(WidgetFamily family) {
    const WidgetSize size = familySize(family);
    return {size.width, size.height};
}

// The fixture's day as the widget loads it, `daysLater` days after the fixture's clock.
ShellActivityEntry fixtureEntry(SceneContext& context, int daysLater = 0) {
    // Moves the fixture's time forward 24 hours per day before loading: daysLater 1 loads the day
    // after the fixture's, which the quiet-day scene uses.
    return loadEntry(sceneNow(context) + std::chrono::hours(24 * daysLater), Calendar::current());
}

// The dashboard of `period` over the fixture at its clock: without a snapshot (loading), or
// with the snapshot computed now, optionally while a refresh runs.
std::unique_ptr<QWidget> dashboardPage(SceneContext& context, const InsightsPeriod& period,
                                       bool loaded, bool refreshing) {
    // The heat map reads only the day from its clock, to name the hours.
    static const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    // The card factory is static, so one factory serves every dashboard page.
    auto dashboard = std::make_unique<InsightsDashboard>(factory, InsightsActions{});
    std::optional<InsightsSnapshot> snapshot;
    // Without loaded, the snapshot stays empty, which is the loading state. refreshing is passed
    // unchanged, so dashboard-refreshing shows loaded data with the refresh flag on.
    if (loaded) {
        const auto service = DataService::analytics();
        // Built from fractional seconds since the epoch. The snapshot is computed synchronously,
        // before the page is shown, with a stop token that is never stopped.
        const Date now(std::chrono::duration<double>(context.clock.wallNow().time_since_epoch()));
        snapshot = InsightsSnapshotLoader({service.get()})
                       .load(period, now, Calendar::current(), std::stop_token());
    }
    dashboard->setContent(InsightsDashboardContent(period, snapshot, refreshing));
    return dashboard;
}

// The snapshot of `period` over the fixture, computed at the fixture's clock.
InsightsSnapshot fixtureSnapshot(SceneContext& context, const InsightsPeriod& period) {
    const auto service = DataService::analytics();
    // The same computation as the loaded dashboard, at the fixture's moment, returned as data so
    // that scenes can alter it before showing it.
    return InsightsSnapshotLoader({service.get()})
        .load(period, sceneNow(context), Calendar::current(), std::stop_token());
}

// The calendar year that holds the fixture's clock.
InsightsPeriod fixtureYear(SceneContext& context) {
    // Whole seconds since 1970 at the fixture's clock, read as a UTC date, so the year does not
    // follow the local zone.
    const auto seconds = static_cast<qint64>(secondsSince1970(sceneNow(context)));
    return InsightsPeriod::year(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().year());
}

// A page that draws its texts in another ICU locale while it lives (the scene's widgets read
// the locale when they paint), and restores the previous one when it goes.
class LocalePage final : public QWidget {
  public:
    // Saves the current ICU default first, then sets the named locale as the default for the whole
    // process.
    explicit LocalePage(const char* locale) : previous_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
    }
    // Puts the saved default back when the page is deleted, so later scenes draw in the locale
    // that was there before.
    ~LocalePage() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

  private:
    icu::Locale previous_;
};

// Cards of the dashboard one under the other on a window background, each showing `snapshot`.
std::unique_ptr<QWidget> cardsPage(const std::vector<InsightsDashboardCard>& cards,
                                   const InsightsPeriod& period, const InsightsSnapshot& snapshot,
                                   std::unique_ptr<QWidget> page = std::make_unique<QWidget>()) {
    // Its own static factory, made once for every card page.
    static const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // Each card gets a view from the factory, parented to the page, showing the same snapshot with
    // the refresh flag off.
    for (const auto card : cards) {
        InsightsCardView* view = factory.make(card, InsightsActions{}, page.get());
        view->showContent(InsightsDashboardContent(period, snapshot, false));
        layout->addWidget(view);
    }
    layout->addStretch(1);
    return page;
}

// One card of the dashboard on a window background, showing `snapshot`.
std::unique_ptr<QWidget> cardPage(InsightsDashboardCard card, const InsightsPeriod& period,
                                  const InsightsSnapshot& snapshot,
                                  std::unique_ptr<QWidget> page = std::make_unique<QWidget>()) {
    // Passing a page lets a scene use a subclass, as calendar-monday-first does with LocalePage.
    return cardsPage({card}, period, snapshot, std::move(page));
}

// The activity of `period` at the scene's clock from `runs` (days back from today, and runs
// that day, all succeeded), plus `extra` hours as they are.
InsightsSnapshot activitySnapshot(SceneContext& context, const InsightsPeriod& period,
                                  const std::vector<std::pair<int, int64_t>>& runs,
                                  std::vector<HourSlot> extra = {}) {
    // Each positive count becomes one hour slot at the start of the day `back` days ago, in hour 9
    // + back % 8, with the count in both count fields and zeros in the last two. For example, back
    // 10 with count 5 gives hour 11 holding 5 and 5. Zero counts add no slot.
    const Calendar calendar = Calendar::current();
    const Date now = sceneNow(context);
    std::vector<HourSlot> hours = std::move(extra);
    for (const auto& [back, count] : runs) {
        if (count > 0) {
            const Date day = *calendar.startOfDayByAdding(-back, calendar.startOfDay(now));
            hours.push_back({day, 9 + back % 8, count, count, 0, 0});
        }
    }
    // The period's interval at the scene's clock bounds the activity. Only activity is filled, and
    // every other section of the snapshot stays at its default.
    const auto interval = period.interval(now, calendar);
    InsightsSnapshot snapshot;
    snapshot.activity =
        InsightsActivity::make(hours, interval.start, interval.end, period.bucket(), now, calendar);
    return snapshot;
}

// The summary tiles of the last 90 days as a narrow dashboard lays them out.
std::unique_ptr<QWidget> tilesPage(SceneContext& context) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto* tiles = new SummaryTilesView(page.get());
    // setWide(false) lays the tiles out as the narrow dashboard does.
    tiles->setWide(false);
    tiles->showContent(InsightsDashboardContent(
        InsightsPeriod::last90Days, fixtureSnapshot(context, InsightsPeriod::last90Days), false));
    layout->addWidget(tiles);
    layout->addStretch(1);
    return page;
}

// Top programs whose names are too long for their column.
InsightsSnapshot longProgramNames(SceneContext& context) {
    InsightsSnapshot snapshot = fixtureSnapshot(context, InsightsPeriod::last90Days);
    // Renames only the first two programs, and only when there are at least two. With fewer, the
    // fixture's snapshot is returned unchanged.
    if (snapshot.programs && snapshot.programs->programs.size() >= 2) {
        snapshot.programs->programs[0].name =
            "./scripts/run-the-whole-integration-suite-against-staging-and-production.sh";
        snapshot.programs->programs[1].name = "kubectl-plugin-with-a-remarkably-long-name";
    }
    return snapshot;
}

// Moves the pointer onto `widget` at `position`, as a hover does.
void hoverAt(QWidget& widget, QPoint position) {
    // A move with no button held, sent straight to the widget, with the global position mapped
    // from the local one.
    QMouseEvent move(QEvent::MouseMove, position, widget.mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// A main window over the fixture, its start-up leaving the login item alone.
std::unique_ptr<MainWindow> mainWindow(SceneContext& context) {
    // Unlike historyWindow, it leaves History's choices as earlier scenes left them and attaches
    // statistics to the window.
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    attachStatistics(*window, context);
    return window;
}

std::string folderId(SceneContext& context, const std::string& name) {
    // The first folder with that name wins. When none matches, the id comes back empty.
    for (const auto& folder : context.notebooks.store().fetch<Folder>()) {
        if (folder->name() == name) {
            return folder->id();
        }
    }
    return {};
}

// Shows `item` once the history count is known.
std::function<void(QWidget&, SceneContext&)> selecting(
    std::function<NavigationItem(SceneContext&)> item) {
    // Waits for the total history count, so the selection is made after the window has its data.
    // The final settle gives the selection's posted work one pass.
    return [item = std::move(item)](QWidget& widget, SceneContext& context) {
        // The scene's widget must be a MainWindow, as mainWindow builds.
        auto& window = static_cast<MainWindow&>(widget);
        settle([&] { return window.model().totalHistoryCount().has_value(); });
        window.model().setSelectedItem(item(context));
        settle([] { return true; });
    };
}

NavigationItem deployFolder(SceneContext& context) {
    return NavigationItem::notebook(NotebookNavigationItem::inFolder(folderId(context, "Deploy")));
}

// Selects the Deploy folder, then puts focus in the sidebar and opens the inline editor on that
// folder's row. One event-loop pass lets the editor appear before its text is replaced. If no
// rename field appears, nothing is typed.
void renameDeploy(QWidget& widget, SceneContext& context) {
    selecting(deployFolder)(widget, context);
    auto& window = static_cast<MainWindow&>(widget);
    window.sidebar()->setFocus();
    window.sidebar()->edit(window.sidebarModel().indexOf(deployFolder(context)));
    settle([] { return true; });
    if (auto* field = window.sidebar()->findChild<InlineRenameField*>()) {
        field->setText("Deploy scripts");
    }
}

}  // namespace

const std::vector<Scene>& scenes() {
    // Built once, on the first call, by the lambda invoked in place. Later calls return the same
    // list, so scene names and order are fixed for the run.
    static const std::vector<Scene> all = [] {
        std::vector<Scene> list = {
            {"source-code-block",
             QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage("git log --oneline --graph --decorate --all -- src/", {},
                                      context);
             },
             {}},
            {"source-code-block-empty",
             QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage({}, QObject::tr("[command is empty]"), context);
             },
             {}},
            {"source-code-block-copied", QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage("echo '<img src=x onerror=alert(1)>'", {}, context);
             },
             pressCopy},
            {"widget-small-placeholder",
             widgetSize(WidgetFamily::small),
             [](SceneContext& context) {
                 // The placeholder entry at the fixture's moment, without the fixture's data.
                 return widgetScene(
                     WidgetFamily::small,
                     ShellActivityEntry::placeholder(sceneNow(context), Calendar::current()));
             },
             {}},
            {"widget-medium-placeholder",
             widgetSize(WidgetFamily::medium),
             [](SceneContext& context) {
                 return widgetScene(
                     WidgetFamily::medium,
                     ShellActivityEntry::placeholder(sceneNow(context), Calendar::current()));
             },
             {}},
            {"widget-medium-fixture",
             widgetSize(WidgetFamily::medium),
             [](SceneContext& context) {
                 // The fixture's own day, as loadEntry gives it.
                 return widgetScene(WidgetFamily::medium, fixtureEntry(context));
             },
             {}},
            {"widget-small-quiet-day",
             widgetSize(WidgetFamily::small),
             [](SceneContext& context) {
                 // One day past the fixture's, the quiet day.
                 return widgetScene(WidgetFamily::small, fixtureEntry(context, 1));
             },
             {}},
            {"widget-long-program",
             widgetSize(WidgetFamily::medium),
             [](SceneContext& context) {
                 // The fixture's day with its top program replaced by a long path.
                 ShellActivityEntry entry = fixtureEntry(context);
                 entry.topProgram = "./scripts/deploy-the-production-cluster";
                 return widgetScene(WidgetFamily::medium, entry);
             },
             {}},
            {"widget-medium-no-program",
             widgetSize(WidgetFamily::medium),
             [](SceneContext& context) {
                 ShellActivityEntry entry = fixtureEntry(context);
                 // The fixture's day with no top program.
                 entry.topProgram.reset();
                 return widgetScene(WidgetFamily::medium, entry);
             },
             {}},

            {"dashboard-loading",
             QSize(1000, 720),
             [](SceneContext& context) {
                 // Not loaded but refreshing: no snapshot, with the flag on.
                 return dashboardPage(context, InsightsPeriod::last90Days, false, true);
             },
             {}},
            {"dashboard-refreshing",
             QSize(1000, 720),
             [](SceneContext& context) {
                 return dashboardPage(context, InsightsPeriod::last90Days, true, true);
             },
             {}},
            {"dashboard-last90-wide",
             QSize(1100, 900),
             [](SceneContext& context) {
                 // The same page as dashboard-last90-narrow, and only the scene's size differs.
                 return dashboardPage(context, InsightsPeriod::last90Days, true, false);
             },
             {}},
            {"dashboard-last90-narrow",
             QSize(700, 900),
             [](SceneContext& context) {
                 return dashboardPage(context, InsightsPeriod::last90Days, true, false);
             },
             {}},
            {"dashboard-empty-period",
             QSize(1000, 600),
             [](SceneContext& context) {
                 // A fixed past year, used as the empty period.
                 return dashboardPage(context, InsightsPeriod::year(2001), true, false);
             },
             {}},

            {"dashboard-year-wide",
             QSize(1200, 1800),
             [](SceneContext& context) {
                 // The year of the fixture's clock, at a tall size for a whole year.
                 return dashboardPage(context, fixtureYear(context), true, false);
             },
             {}},
            {"dashboard-year-narrow",
             QSize(700, 2200),
             [](SceneContext& context) {
                 return dashboardPage(context, fixtureYear(context), true, false);
             },
             {}},
            {"dashboard-last30",
             QSize(1100, 1500),
             [](SceneContext& context) {
                 return dashboardPage(context, InsightsPeriod::last30Days, true, false);
             },
             {}},
            {"activity-selected-bucket", QSize(900, 320),
             [](SceneContext& context) {
                 return cardPage(InsightsDashboardCard::activity, InsightsPeriod::last90Days,
                                 fixtureSnapshot(context, InsightsPeriod::last90Days));
             },
             [](QWidget& page, SceneContext&) {
                 // Hovers 62% of the way across the plot area at its vertical middle. The point is
                 // mapped from chart scene coordinates to the view, then sent to the viewport,
                 // which takes mouse events.
                 auto* chart = page.findChild<ActivityChart*>();
                 const QRectF plot = chart->chart()->plotArea();
                 hoverAt(*chart->viewport(),
                         chart->mapFromScene(
                             QPointF(plot.left() + plot.width() * 0.62, plot.center().y())));
             }},
            {"heatmap-hover", QSize(700, 300),
             [](SceneContext& context) {
                 return cardPage(InsightsDashboardCard::heatmap, InsightsPeriod::last90Days,
                                 fixtureSnapshot(context, InsightsPeriod::last90Days));
             },
             [](QWidget& page, SceneContext&) {
                 auto* view = page.findChild<HeatmapCardView*>();
                 // The heat map's mapping turns the cell position (14.5, 4.5) into pixels, and the
                 // .5 puts the pointer in the middle of a cell rather than on its edge.
                 const QPointF at = view->model().mapping().toPixel(14.5, 4.5);
                 hoverAt(view->chart(), at.toPoint());
             }},
            {"activity-small-counts",
             QSize(900, 320),
             [](SceneContext& context) {
                 // A new user's first month: no more than three commands a day.
                 std::vector<std::pair<int, int64_t>> runs;
                 for (int back = 0; back < 30; ++back) {
                     // Counts (back * 7 + 3) % 4 cycle 3, 2, 1, 0: back 0 gives 3, back 1 gives 10
                     // % 4 = 2, back 2 gives 1, back 3 gives 24 % 4 = 0. Zero days add no slot, so
                     // a quarter of the month is empty.
                     runs.emplace_back(back, (back * 7 + 3) % 4);
                 }
                 return cardPage(InsightsDashboardCard::activity, InsightsPeriod::last30Days,
                                 activitySnapshot(context, InsightsPeriod::last30Days, runs));
             },
             {}},
            {"activity-future-row",
             QSize(900, 320),
             [](SceneContext& context) {
                 std::vector<std::pair<int, int64_t>> runs;
                 for (int back = 0; back < 90; ++back) {
                     // Daily counts run from 20 to 79: back 1 gives 20 + 37 = 57, and back 2 gives
                     // 20 + 74 % 60 = 34.
                     runs.emplace_back(back, 20 + (back * 37) % 60);
                 }
                 // One record dated 2100-01-01, as `kovo record --start 4102444800` leaves.
                 const Date future =
                     Calendar::current().startOfDay(dateFromSecondsSince1970(4102444800));
                 // The future day goes in as an extra slot at hour 10 with one run, next to the 90
                 // generated days.
                 return cardPage(InsightsDashboardCard::activity, InsightsPeriod::last90Days,
                                 activitySnapshot(context, InsightsPeriod::last90Days, runs,
                                                  {{future, 10, 1, 1, 0, 0}}));
             },
             {}},
            {"time-by-program-fresh",
             QSize(700, 320),
             [](SceneContext& context) {
                 // The fixture's snapshot with only timeByProgram replaced by six fixed entries.
                 InsightsSnapshot snapshot = fixtureSnapshot(context, InsightsPeriod::last90Days);
                 snapshot.timeByProgram = std::vector<ProgramTime>{
                     {"pytest", 4560, 40},       {"cargo", 2710, 31}, {"make", 1500, 22},
                     {"docker-compose", 640, 9}, {"npm", 210, 14},    {"git", 42, 120}};
                 return cardPage(InsightsDashboardCard::timeByProgram, InsightsPeriod::last90Days,
                                 std::move(snapshot));
             },
             {}},
            {"most-failed-multiline",
             QSize(520, 300),
             [](SceneContext&) {
                 // A heredoc command of twelve lines: the first line, ten message lines and EOF.
                 std::string message = "git commit -F- <<'EOF'";
                 for (int line = 1; line <= 10; ++line) {
                     message += "\nline " + std::to_string(line) + " of the message";
                 }
                 message += "\nEOF";
                 // A snapshot with only mostFailed set. The second entry's name holds a tab.
                 InsightsSnapshot snapshot;
                 snapshot.mostFailed = std::vector<FailedCommand>{
                     {message, 3, 4}, {"cargo test --workspace", 2, 9}, {"make\tinstall", 1, 5}};
                 return cardPage(InsightsDashboardCard::mostFailed, InsightsPeriod::last90Days,
                                 std::move(snapshot));
             },
             {}},
            {"statistics-rtl",
             QSize(640, 620),
             [](SceneContext&) {
                 // Only mostFailed and topDirectories are set, and the two cards are shown
                 // stacked.
                 InsightsSnapshot snapshot;
                 snapshot.mostFailed =
                     std::vector<FailedCommand>{{"echo \"مرحبا\" \"بالعالم\" > greeting.txt", 2, 3},
                                                {"cd /srv/שלום/עולם && make", 1, 4},
                                                {"git commit -m 'תיקון באג'", 1, 6}};
                 snapshot.topDirectories = std::vector<DirectoryUsage>{
                     {"/srv/שלום/עולם", 40}, {"/home/user/مشاريع/موقع/src", 25}, {"/tmp", 4}};
                 return cardsPage(
                     {InsightsDashboardCard::mostFailed, InsightsDashboardCard::directories},
                     InsightsPeriod::last90Days, snapshot);
             },
             {}},
            {"calendar-scrolled", QSize(480, 260),
             [](SceneContext& context) {
                 // The calendar card of the last year at a width narrower than the year, so it
                 // scrolls.
                 return cardPage(InsightsDashboardCard::calendar, InsightsPeriod::lastYear,
                                 fixtureSnapshot(context, InsightsPeriod::lastYear));
             },
             // The card takes the scroll bar's height once the scroll area knows its width.
             [](QWidget&, SceneContext&) { settle([] { return true; }); }},
            {"calendar-monday-first",
             QSize(900, 260),
             [](SceneContext& context) {
                 // The page is the LocalePage, so the en_GB default holds from construction until
                 // the page is destroyed after its picture.
                 auto page = std::make_unique<LocalePage>("en_GB");
                 return cardPage(InsightsDashboardCard::calendar, InsightsPeriod::last90Days,
                                 fixtureSnapshot(context, InsightsPeriod::last90Days),
                                 std::move(page));
             },
             {}},
            {"top-programs-long-names",
             QSize(800, 470),
             [](SceneContext& context) {
                 return cardPage(InsightsDashboardCard::programs, InsightsPeriod::last90Days,
                                 longProgramNames(context));
             },
             {}},
            {"tiles-narrow",
             QSize(520, 360),
             [](SceneContext& context) { return tilesPage(context); },
             {}},

            {"main-history", MainWindow::initialSize,
             [](SceneContext& context) { return mainWindow(context); },
             selecting([](SceneContext&) { return NavigationItem::search(); })},
            {"main-statistics", MainWindow::initialSize,
             [](SceneContext& context) { return mainWindow(context); }, showingStatistics(true)},
            {"main-folder", MainWindow::initialSize,
             [](SceneContext& context) { return mainWindow(context); }, selecting(deployFolder)},
            {"sidebar-rename", MainWindow::initialSize,
             [](SceneContext& context) { return mainWindow(context); }, renameDeploy},
            {"folder-delete-confirm",
             QSize(440, 160),
             [](SceneContext& context) -> std::unique_ptr<QWidget> {
                 // The sidebar's own texts for the fixture's folder of three notebooks.
                 auto window = mainWindow(context);
                 // The window is built only to ask its sidebar model for the texts. It is
                 // destroyed when the lambda returns, and only the dialog is pictured.
                 const auto texts =
                     window->sidebarModel().deleteConfirmation(folderId(context, "Deploy"));
                 return dialogPage(alerts::confirmation(*texts, nullptr));
             },
             {}},
            {"erase-confirm",
             QSize(360, 110),
             [](SceneContext& context) -> std::unique_ptr<QWidget> {
                 auto window = mainWindow(context);
                 // The erase confirmation's texts, from the sidebar model of a window that is
                 // likewise dropped.
                 return dialogPage(
                     alerts::confirmation(window->sidebarModel().eraseConfirmation(), nullptr));
             },
             {}},
            {"error-alert",
             QSize(520, 110),
             [](SceneContext&) -> std::unique_ptr<QWidget> {
                 // An error alert whose message holds HTML markup.
                 return dialogPage(alerts::errorAlert(
                     ApplicationError::userError(
                         "Cannot rename <b>Deploy</b>: the notebook store is read-only."),
                     nullptr));
             },
             {}},
        };
        // The other scene lists follow the ones above, in this order, each moved in whole.
        for (const auto part : {
                 &historyScenes,
                 &inspectorScenes,
                 &applicationScenes,
                 &statisticsScenes,
                 &settingsScenes,
                 &wizardScenes,
                 &storedHistoryScenes,
                 &logExportScenes,
                 &notebookScenes,
                 &notebookExportScenes,
                 &explainScenes,
                 &notebookMenuScenes,
             }) {
            std::ranges::move(part(), std::back_inserter(list));
        }
        return list;
    }();
    return all;
}

namespace {

// A pane's new minimum climbs one layout per round of posted requests, so a window's own is read
// once every round has run (no window nests its layouts deeper than this).
QSize settledMinimum(QWidget& window) {
    // Delivers posted layout requests in 24 rounds. For example, a pane three layouts deep needs
    // three rounds before the window's minimum reflects it.
    for (int level = 0; level < 24; ++level) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return window.minimumSizeHint();
}

}  // namespace

QImage render(const Scene& scene, SceneContext& context) {
    std::unique_ptr<QWidget> widget = scene.build(context);
    // Fixed to the scene's size before showing, so the first layout is done at that size.
    widget->setFixedSize(scene.size);
    widget->show();
    QApplication::processEvents();
    // The minimum before any act, kept to tell later whether the act raised it.
    const QSize shownMinimum = settledMinimum(*widget);
    // No text caret in the pictures: nothing holds the keyboard focus until a scene acts.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    // A scene without an act is pictured as built.
    if (scene.act) {
        scene.act(*widget, context);
        QApplication::processEvents();
    }
    // The inspector column's statistics and recent runs arrive from the data service after the
    // run is selected: the picture shows them loaded, as it shows the list. (A scene's store of
    // its own that only searches never answers them: its inspector is pictured loading.)
    drain(context.dataService);
    // A window grows when a scene opens a pane it has no room for, as it does on screen.
    const QSize minimum = settledMinimum(*widget);
    // Each side grows only when the act raised that minimum, and it never shrinks. For example, a
    // shown minimum of 800 that becomes 950 turns a 900 width into 950. A minimum that stays at
    // 800 leaves the width at 900.
    QSize grown = widget->size();
    if (minimum.width() > shownMinimum.width()) {
        grown.setWidth(std::max(grown.width(), minimum.width()));
    }
    if (minimum.height() > shownMinimum.height()) {
        grown.setHeight(std::max(grown.height(), minimum.height()));
    }
    if (grown != widget->size()) {
        // Fixed again at the grown size, with one pass of the event loop so the layout follows.
        widget->setFixedSize(grown);
        QApplication::processEvents();
    }
    finishAnimations();
    QImage image = widget->grab().toImage();
    // Marks the image as one pixel per unit, whatever ratio the grab carried.
    image.setDevicePixelRatio(1);
    return image;
}

}  // namespace korvane::screenshots
