// The dashboard's cards over the all-time snapshot of the fixture, offscreen, shown as for
// the last year so that the calendar is drawn too (at most 400 days) beside the ten
// sparklines of the top programs:
//
//   - every card laid out and painted once the snapshot has arrived;
//   - the same content shown as a switch of period: the cards in sight painted, the longest
//     turn of the event loop building those out of sight, and all of them built;
//   - a pointer move over the heat map to its repaint;
//   - a resize across 760 pixels (one column to two) laid out and painted again.
//
//   KORVANE_BENCH_DB=<fixture copy> [KORVANE_BENCH_RUNS=n] dashboard_cards_bench
//
// Budgets: cards < 300 ms; a switch's cards in sight < 100 ms, each later turn < 50 ms, all
// cards < 300 ms; pointer move < 16 ms; resize < 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/HeatmapCardView.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "bench/gui/BenchFigures.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/support/BenchDatabase.h"

namespace {

using namespace korvane;
using bench::elapsedMs;
using bench::median;

void report(const char* name, const std::vector<double>& values, double budget) {
    const double value = median(values);
    std::printf("%-34s %8.2f ms  (budget %.0f ms)%s\n", name, value, budget,
                value <= budget ? "" : "  OVER BUDGET");
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string path =
        bench::requiredEnvironment("dashboard_cards_bench", "KORVANE_BENCH_DB");
    const int runs = bench::benchRuns(5, 1, 50);
    QApplication application(argc, argv);
    const auto service = bench::openService(path);
    const Date newest = bench::newestRun(*service);
    const InsightsSnapshot snapshot =
        InsightsSnapshotLoader({service.get()})
            .load(InsightsPeriod::allTime, newest, Calendar::current(), std::stop_token());
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    const InsightsDashboardContent content(InsightsPeriod::lastYear, snapshot, false);

    std::vector<double> cards;
    std::vector<double> inSight;
    std::vector<double> longestTurn;
    std::vector<double> allBuilt;
    std::vector<double> pointer;
    std::vector<double> resize;
    for (int run = 0; run < runs; ++run) {
        InsightsDashboard dashboard(factory, {});
        dashboard.resize(1100, 900);
        dashboard.show();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        dashboard.setContent(content);
        dashboard.grab();
        cards.push_back(elapsedMs(timer));

        {
            InsightsDashboard switched(factory, {});
            switched.resize(1100, 900);
            switched.show();
            QApplication::processEvents();
            timer.restart();
            switched.showPeriod(content, 0);
            QApplication::processEvents();  // the layouts, as before a paint
            switched.repaint();             // the window's own paint, as it reaches the screen
            inSight.push_back(elapsedMs(timer));
            double longest = 0;
            while (switched.hasPendingCards()) {
                QElapsedTimer turn;
                turn.start();
                QApplication::processEvents();
                longest = std::max(longest, elapsedMs(turn));
            }
            longestTurn.push_back(longest);
            allBuilt.push_back(elapsedMs(timer));
        }

        auto* heatmap =
            static_cast<HeatmapCardView*>(dashboard.cardView(InsightsDashboardCard::heatmap));
        const QPointF at = heatmap->model().mapping().toPixel(10.5 + run % 5, 3.5);
        QMouseEvent move(QEvent::MouseMove, at, heatmap->chart().mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        timer.restart();
        QApplication::sendEvent(&heatmap->chart(), &move);
        heatmap->chart().grab();  // the repaint, drawn into an image
        pointer.push_back(elapsedMs(timer));

        dashboard.resize(700, 900);
        QApplication::processEvents();
        timer.restart();
        dashboard.resize(820, 900);
        QApplication::processEvents();
        dashboard.grab();
        resize.push_back(elapsedMs(timer));
    }
    report("cards laid out and painted", cards, 300);
    report("switch: cards in sight painted", inSight, 100);
    report("switch: longest turn after the paint", longestTurn, 50);
    report("switch: every card built", allBuilt, 300);
    report("pointer move over the heat map", pointer, 16);
    report("resize across 760 px", resize, 100);
    return 0;
}
