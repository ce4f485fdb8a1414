/*
 * Builds the screenshot scenes of the main window's Statistics page. Each scene pairs a name and
 * window size with statisticsWindow, which makes a MainWindow over the context's fixture and
 * attaches a Statistics page, and with a setup function that drives that window into the state to
 * capture. The setup functions wait with settle for the models' background work before they select
 * or scroll, then process pending events so the capture shows the settled layout.
 */
#include "Korvane/screenshots/StatisticsScenes.h"

#include <QApplication>
#include <QElapsedTimer>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "Korvane/screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The statistics of one scene's window, deleted with it.
class SceneInsights final : public QObject {
  public:
    // The port queries only the context's data service, and the store reads the context's clock
    // with a UTC Gregorian calendar, so every scene computes the same periods from the fixture.
    SceneInsights(SceneContext& context, QObject* parent)
        : QObject(parent),
          port_(std::vector<ServiceThread*>{&context.dataService}),
          store_(port_, context.clock, [] { return Calendar::gregorian("UTC"); }) {}

    InsightsStore& store() { return store_; }

  private:
    // Declared before store_ on purpose: members are built in declaration order, and store_ is
    // handed port_ in its constructor.
    ServiceQueryPort port_;
    InsightsStore store_;
};

std::unique_ptr<QWidget> statisticsWindow(SceneContext& context) {
    auto window = std::make_unique<MainWindow>(context.dataService, context.notebooks,
                                               context.defaults, nullptr, context.clock);
    window->startup().setLoginItemSwitch([](bool) {});
    attachStatistics(*window, context);
    return window;
}

// Selects the Statistics page; with `loaded`, waits until its period and years are computed.
std::function<void(QWidget&, SceneContext&)> showingStatistics(bool loaded) {
    return [loaded](QWidget& widget, SceneContext&) {
        auto& window = static_cast<MainWindow&>(widget);
        // The navigation model must know the history count before the page is selected; settle is
        // given a limit of 20000.
        settle([&] { return window.model().totalHistoryCount().has_value(); }, 20000);
        window.model().setSelectedItem(NavigationItem::stats());
        if (loaded) {
            StatisticsPageModel& model = window.statistics()->model();
            // Only with `loaded`: without it the page is captured while it is still computing,
            // which the statistics-loading scene relies on.
            settle([&] { return model.canRefresh() && model.content().snapshot().has_value(); },
                   20000);
        }
        QApplication::processEvents();
    };
}

// Scrolls the loaded dashboard to `card`.
void scrollingTo(QWidget& widget, SceneContext& context, const InsightsPeriod& period,
                 InsightsDashboardCard card) {
    // Stored before the page is shown, so the page opens on that period instead of the default
    // that attachStatistics left.
    context.defaults.setValue(StatisticsPageModel::periodKey,
                              QString::fromStdString(period.rawValue()));
    showingStatistics(true)(widget, context);
    InsightsDashboard& dashboard = static_cast<MainWindow&>(widget).statistics()->dashboard();
    // cardView can give null; then nothing scrolls. The arguments 0 and 16 are the horizontal and
    // vertical margins kept around the card.
    if (QWidget* view = dashboard.cardView(card)) {
        dashboard.ensureWidgetVisible(view, 0, 16);
    }
    QApplication::processEvents();
}

}  // namespace

void attachStatistics(MainWindow& window, SceneContext& context) {
    // Every scene starts from the default period, whatever an earlier scene picked.
    context.defaults.remove(StatisticsPageModel::periodKey);
    // The SceneInsights is parented to the window, so Qt deletes it, and with it the port and
    // store, when the window goes. The period key must be removed before this call.
    window.showStatistics((new SceneInsights(context, &window))->store());
}

std::vector<Scene> statisticsScenes() {
    return {
        {"statistics-dashboard", MainWindow::initialSize, statisticsWindow,
         showingStatistics(true)},
        {"statistics-loading", MainWindow::initialSize, statisticsWindow, showingStatistics(false)},
        {"statistics-narrow", QSize(800, 700), statisticsWindow, showingStatistics(true)},
        {"statistics-new-tools", MainWindow::initialSize, statisticsWindow,
         [](QWidget& widget, SceneContext& context) {
             scrollingTo(widget, context, InsightsPeriod::lastYear,
                         InsightsDashboardCard::newTools);
         }},
    };
}

}  // namespace korvane::screenshots
