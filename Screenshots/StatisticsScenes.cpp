#include "Screenshots/StatisticsScenes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEnterEvent>
#include <chrono>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "Korvane/insights/views/ExitCodesCardView.h"
#include "Korvane/insights/views/FocusRing.h"
#include "KorvaneKit/insights/InsightsQueries.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The statistics of one scene's window, deleted with it.
class SceneInsights final : public QObject {
  public:
    SceneInsights(SceneContext& context, QObject* parent)
        : QObject(parent),
          port_(std::vector<ServiceThread*>{&context.dataService}),
          store_(port_, context.clock, [] { return Calendar::gregorian("UTC"); }) {}

    InsightsStore& store() { return store_; }

  private:
    ServiceQueryPort port_;
    InsightsStore store_;
};

// A port whose statements never come back: the page stays in its loading state however long
// the picture takes, whatever the worker threads do meanwhile.
class UnansweredQueryPort final : public InsightsQueryPort {
  public:
    void run(InsightsQuery, std::stop_token, Transform, Done) override {}
};

// The statistics of one scene's window that never finish loading, deleted with it.
class LoadingSceneInsights final : public QObject {
  public:
    LoadingSceneInsights(SceneContext& context, QObject* parent)
        : QObject(parent),
          store_(port_, context.clock, [] { return Calendar::gregorian("UTC"); }) {}

    InsightsStore& store() { return store_; }

  private:
    UnansweredQueryPort port_;
    InsightsStore store_;
};

// Runs the statements on the scene's connection, and adds to the hours of the history one run
// dated 1 January 2100 at 09:00, as a clock set wrong records it.
class WrongClockQueryPort final : public InsightsQueryPort {
  public:
    explicit WrongClockQueryPort(SceneContext& context)
        : inner_(std::vector<ServiceThread*>{&context.dataService}) {}

    void run(InsightsQuery query, std::stop_token stop, Transform transform, Done done) override {
        if (query.sql == InsightsQueries(std::nullopt, std::nullopt).hourSlots().sql) {
            transform = [transform = std::move(transform)](const DatabaseResult& result) {
                DatabaseResult more = result;
                using V = DatabaseValue;
                more.rows.push_back({V::fromString("2100-01-01 09"), V::fromInt(int64_t{1}),
                                     V::fromInt(int64_t{1}), V::fromInt(int64_t{0}),
                                     V::fromInt(int64_t{0})});
                return transform(more);
            };
        }
        inner_.run(std::move(query), std::move(stop), std::move(transform), std::move(done));
    }

  private:
    ServiceQueryPort inner_;
};

// The statistics of one scene's window with that run dated 2100, deleted with it.
class WrongClockInsights final : public QObject {
  public:
    WrongClockInsights(SceneContext& context, QObject* parent)
        : QObject(parent),
          port_(context),
          store_(port_, context.clock, [] { return Calendar::gregorian("UTC"); }) {}

    InsightsStore& store() { return store_; }

  private:
    WrongClockQueryPort port_;
    InsightsStore store_;
};

std::unique_ptr<QWidget> wrongClockStatisticsWindow(SceneContext& context) {
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    context.defaults.setValue(StatisticsPageModel::periodKey,
                              QString::fromStdString(InsightsPeriod::allTime.rawValue()));
    window->showStatistics((new WrongClockInsights(context, window.get()))->store());
    return window;
}

std::unique_ptr<QWidget> loadingStatisticsWindow(SceneContext& context) {
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    context.defaults.remove(StatisticsPageModel::periodKey);
    window->showStatistics((new LoadingSceneInsights(context, window.get()))->store());
    return window;
}

std::unique_ptr<QWidget> statisticsWindow(SceneContext& context) {
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    attachStatistics(*window, context);
    return window;
}

// Turns the event loop until the dashboard's body height and the place of `card` have held
// for a few turns with every statement given to the data service answered: the body settles to
// its height over several turns, and its cards move meanwhile.
void settleDashboard(InsightsDashboard& dashboard, InsightsDashboardCard card,
                     SceneContext& context) {
    const auto state = [&] {
        const QWidget* view = dashboard.cardView(card);
        return std::pair(dashboard.widget()->height(),
                         view ? view->mapTo(dashboard.widget(), QPoint()).y() : -1);
    };
    for (int heldTurns = 0; heldTurns < 3;) {
        const auto before = state();
        drain(context.dataService);
        if (state() == before && !dashboard.hasPendingCards()) {
            ++heldTurns;
        } else {
            heldTurns = 0;
        }
    }
}

}  // namespace

// Selects the Statistics page; with `loaded`, waits until its period and years are computed.
std::function<void(QWidget&, SceneContext&)> showingStatistics(bool loaded) {
    return [loaded](QWidget& widget, SceneContext& context) {
        auto& window = static_cast<MainWindow&>(widget);
        settle([&] { return window.model().totalHistoryCount().has_value(); });
        window.model().setSelectedItem(NavigationItem::stats());
        if (loaded) {
            StatisticsPageModel& model = window.statistics()->model();
            settle([&] { return model.canRefresh() && model.content().snapshot().has_value(); });
            // The years of the period picker follow the period's load.
            settle([&] { return !model.pickerYears().empty(); });
            settleDashboard(window.statistics()->dashboard(), InsightsDashboardCard::activity,
                            context);
        }
        QApplication::processEvents();
    };
}

namespace {

// Scrolls the loaded dashboard to `card`.
void scrollingTo(QWidget& widget, SceneContext& context, const InsightsPeriod& period,
                 InsightsDashboardCard card) {
    context.defaults.setValue(StatisticsPageModel::periodKey,
                              QString::fromStdString(period.rawValue()));
    showingStatistics(true)(widget, context);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    settleDashboard(dashboard, card, context);
    if (QWidget* view = dashboard.cardView(card)) {
        dashboard.ensureWidgetVisible(view, 0, 16);
    }
    QApplication::processEvents();
}

// The loaded dashboard as it shows a period whose lists came back empty: a period with
// commands but no failures, corrections, timings or directories.
void showingEmptyLists(QWidget& widget, SceneContext& context) {
    showingStatistics(true)(widget, context);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    InsightsSnapshot snapshot = *dashboard.content().snapshot();
    snapshot.exitCodes = std::vector<ExitCodeCount>{};
    snapshot.mostFailed = std::vector<FailedCommand>{};
    snapshot.corrections = std::vector<Correction>{};
    snapshot.timeByProgram = std::vector<ProgramTime>{};
    snapshot.slowest = std::vector<SlowCommand>{};
    snapshot.topDirectories = std::vector<DirectoryUsage>{};
    snapshot.newTools = std::vector<NewTool>{};
    dashboard.setContent(
        InsightsDashboardContent(dashboard.content().period(), std::move(snapshot), false));
    settleDashboard(dashboard, InsightsDashboardCard::slowest, context);
    if (QWidget* view = dashboard.cardView(InsightsDashboardCard::slowest)) {
        dashboard.ensureWidgetVisible(view, 0, 16);
    }
    QApplication::processEvents();
}

// The loaded dashboard as it shows cards whose queries failed with nothing earlier to show: the
// quarter-hour table's root page was damaged when the hours were read, and the temporary
// folder was full when the corrections were computed. The tiles that read the hours say why
// they have no figure.
void showingFailedCard(QWidget& widget, SceneContext& context) {
    showingStatistics(true)(widget, context);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    InsightsSnapshot snapshot = *dashboard.content().snapshot();
    snapshot.activity = InsightsActivity::empty(dashboard.content().period().bucket());
    snapshot.failures[InsightsCard::hourSlots] = "database disk image is malformed";
    snapshot.corrections = std::vector<Correction>{};
    snapshot.failures[InsightsCard::corrections] = "database or disk is full";
    dashboard.setContent(
        InsightsDashboardContent(dashboard.content().period(), std::move(snapshot), false));
    settleDashboard(dashboard, InsightsDashboardCard::activity, context);
    QApplication::processEvents();
}

// All time with a run dated 2100 (its own last bar) and a six-digit count of non-zero exits in
// the donut's hole.
void showingWrongClockAndLargeCounts(QWidget& widget, SceneContext& context) {
    showingStatistics(true)(widget, context);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    InsightsSnapshot snapshot = *dashboard.content().snapshot();
    snapshot.exitCodes =
        std::vector<ExitCodeCount>{{1, 120'412}, {127, 21'007}, {2, 5'930}, {130, 2'336}};
    dashboard.setContent(
        InsightsDashboardContent(dashboard.content().period(), std::move(snapshot), false));
    settleDashboard(dashboard, InsightsDashboardCard::exitCodes, context);
    QApplication::processEvents();
}

// The pointer on the legend's "Other" row of the exit codes.
void hoveringOtherExitCodes(QWidget& widget, SceneContext& context) {
    scrollingTo(widget, context, InsightsPeriod::allTime, InsightsDashboardCard::exitCodes);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    auto* card =
        static_cast<ExitCodesCardView*>(dashboard.cardView(InsightsDashboardCard::exitCodes));
    if (card == nullptr) {
        return;
    }
    for (ExitCodesLegendRow* row : card->legendRows()) {
        if (row->id() == ExitCodesCardModel::otherId) {
            const QPointF inside(4, 4);
            QEnterEvent enter(inside, inside, row->mapToGlobal(inside));
            QApplication::sendEvent(row, &enter);
        }
    }
    QApplication::processEvents();
}

// The period picker's list open below it, drawn into the window (a popup is a window of its
// own, which the window's picture would leave out).
void openingPeriodMenu(QWidget& widget, SceneContext& context) {
    showingStatistics(true)(widget, context);
    auto& window = static_cast<MainWindow&>(widget);
    StatisticsPageModel& model = window.statistics()->model();
    settle([&] { return !model.pickerYears().empty(); });
    QComboBox* picker = window.statistics()->periodPicker();
    picker->showPopup();
    QApplication::processEvents();
    QWidget* popup = picker->view()->window();
    if (popup == &window) {
        return;
    }
    const QPoint below = picker->mapTo(&window, QPoint(0, picker->height()));
    const QSize size = popup->size();
    popup->setParent(&window, Qt::Widget);
    popup->setGeometry(QRect(below, size));
    popup->show();
    popup->raise();
    QApplication::processEvents();
}

// The window widened in one step across the width from which the cards stand two to a row,
// as maximizing does.
void wideningAcrossTwoColumns(QWidget& widget, SceneContext& context) {
    const QSize wide = widget.size();
    widget.setFixedSize(900, wide.height());
    showingStatistics(true)(widget, context);
    widget.setFixedSize(wide);
    settleDashboard(static_cast<MainWindow&>(widget).statistics()->dashboard(),
                    InsightsDashboardCard::activity, context);
}

// The keyboard focus on the first row of Busiest Directories.
void focusingDirectoryRow(QWidget& widget, SceneContext& context) {
    scrollingTo(widget, context, InsightsPeriod::allTime, InsightsDashboardCard::directories);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    QWidget* card = dashboard.cardView(InsightsDashboardCard::directories);
    if (card == nullptr) {
        return;
    }
    const auto rings = card->findChildren<FocusRing*>();
    if (rings.isEmpty()) {
        return;
    }
    QApplication::setActiveWindow(&widget);
    rings.front()->parentWidget()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

}  // namespace

void attachStatistics(MainWindow& window, SceneContext& context) {
    // Every scene starts from the default period, whatever an earlier scene picked.
    context.defaults.remove(StatisticsPageModel::periodKey);
    window.showStatistics((new SceneInsights(context, &window))->store());
}

std::vector<Scene> statisticsScenes() {
    return {
        {"statistics-dashboard", MainWindow::initialSize, statisticsWindow,
         showingStatistics(true)},
        {"statistics-loading", MainWindow::initialSize, loadingStatisticsWindow,
         showingStatistics(false)},
        {"statistics-narrow", QSize(800, 700), statisticsWindow, showingStatistics(true)},
        {"statistics-empty-lists", MainWindow::initialSize, statisticsWindow, showingEmptyLists},
        {"statistics-card-failed", MainWindow::initialSize, statisticsWindow, showingFailedCard},
        {"statistics-exit-codes-hover-other", MainWindow::initialSize, statisticsWindow,
         hoveringOtherExitCodes},
        {"statistics-period-menu", MainWindow::initialSize, statisticsWindow, openingPeriodMenu},
        {"statistics-tiles-after-widening", QSize(1300, 800), statisticsWindow,
         wideningAcrossTwoColumns},
        {"statistics-row-focus", MainWindow::initialSize, statisticsWindow, focusingDirectoryRow},
        {"statistics-wrong-clock-large-counts", QSize(1300, 1150), wrongClockStatisticsWindow,
         showingWrongClockAndLargeCounts},
        {"statistics-new-tools", MainWindow::initialSize, statisticsWindow,
         [](QWidget& widget, SceneContext& context) {
             scrollingTo(widget, context, InsightsPeriod::lastYear,
                         InsightsDashboardCard::newTools);
         }},
    };
}

}  // namespace korvane::screenshots
