// The statistics store on the fixture, offscreen, on two statistics connections opened fresh
// for every run (an empty SQLite cache), for the last 90 days, the calendar year of the newest
// run and all time:
//
//   - refresh to the first card shown, and to every card shown (the shown dashboard takes the
//     period when the refresh starts, as the Statistics page does when the period is picked,
//     and each card as it arrives);
//   - the longest stall of the GUI thread (gaps of a 10-ms timer) during the load, building the
//     cards included;
//   - the same snapshot through InsightsSnapshotLoader on two connections, and the ratio;
//   - showing the cached snapshot: a refresh that finds it fresh and a dashboard drawn with it;
//   - the Statistics page switching between two periods whose snapshots are cached, to its
//     paint: first to a period whose dashboard was never built (then how long the cards out
//     of sight take, and the longest turn of the event loop they hold), then between the
//     two kept dashboards;
//   - the first load of a fresh process, each period in a process of its own (this program
//     started again with --first-load <period>), to the first card, to every card and to each
//     card: what a user meets when the application opens on the Statistics page. The loads
//     above follow other loads in the same process and leave that cost out.
//
//   KORVANE_BENCH_DB=<fixture copy> [KORVANE_BENCH_RUNS=n] insights_store_bench
//
// Budgets: last 90 days all cards < 150 ms; a year all cards < 400 ms; all time first card
// < 200 ms, all cards < 1 s, also as the first load of a fresh process; the store
// at most 1.2x the loader; no stall over 50 ms; a cached snapshot shown < 300 ms; a switch to
// a cached period < 100 ms, whether its dashboard was built before or not.
// The periods end at the fixture's newest run, so that they cover the same rows every day.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/StatisticsPage.h"
#include "KorvaneKit/insights/InsightsSnapshotLoader.h"
#include "bench/gui/BenchFigures.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/support/BenchDatabase.h"

namespace {

using namespace korvane;
using bench::elapsedMs;
using bench::median;

constexpr size_t connections = 2;

// The cards as the snapshot holds them, in the order a load starts them.
struct CardMember {
    const char* name;
    std::function<bool(const InsightsSnapshot&)> held;
};
const std::array<CardMember, 12> cardMembers = {{
    {"summary", [](const InsightsSnapshot& s) { return s.summary.has_value(); }},
    {"activity", [](const InsightsSnapshot& s) { return s.activity.has_value(); }},
    {"exitCodes", [](const InsightsSnapshot& s) { return s.exitCodes.has_value(); }},
    {"programs", [](const InsightsSnapshot& s) { return s.programs.has_value(); }},
    {"mostFailed", [](const InsightsSnapshot& s) { return s.mostFailed.has_value(); }},
    {"corrections", [](const InsightsSnapshot& s) { return s.corrections.has_value(); }},
    {"timeByProgram", [](const InsightsSnapshot& s) { return s.timeByProgram.has_value(); }},
    {"slowest", [](const InsightsSnapshot& s) { return s.slowest.has_value(); }},
    {"directories", [](const InsightsSnapshot& s) { return s.topDirectories.has_value(); }},
    {"hosts", [](const InsightsSnapshot& s) { return s.hosts.has_value(); }},
    {"shells", [](const InsightsSnapshot& s) { return s.shells.has_value(); }},
    {"newTools", [](const InsightsSnapshot& s) { return s.newTools.has_value(); }},
}};

struct Figures {
    std::vector<double> firstCard;
    std::vector<double> allCards;
    std::vector<double> stall;
    std::vector<double> loader;
    std::vector<double> cached;
    std::array<std::vector<double>, cardMembers.size()> cards;  // each card shown
};

// One load through the store, timed, with a 10-ms heartbeat watching the GUI thread. The
// statistics connections' threads run in the background, as the application's do.
void storeRun(const std::filesystem::path& database, const InsightsPeriod& period,
              ManualClock& clock, Figures& figures) {
    std::vector<std::unique_ptr<ServiceThread>> threads;
    std::vector<ServiceThread*> services;
    for (size_t index = 0; index < connections; ++index) {
        threads.push_back(std::make_unique<ServiceThread>(bench::openService(database),
                                                          ServiceThread::Priority::background));
        services.push_back(threads.back().get());
    }
    ServiceQueryPort port(services);
    InsightsStore store(port, clock);
    // The shown dashboard takes each card as it arrives, as the Statistics page's does, so
    // that the heartbeat also sees the GUI thread build them.
    static const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard shownDashboard(factory, {});
    shownDashboard.resize(1100, 900);
    shownDashboard.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    double first = -1;
    double all = -1;
    std::array<double, cardMembers.size()> cards;
    cards.fill(-1);
    QObject::connect(&store, &InsightsStore::snapshotChanged, [&] {
        const auto snapshot = store.snapshot(period);
        shownDashboard.setContent(
            InsightsDashboardContent(period, snapshot, store.isRefreshing(period)));
        if (first < 0) {
            first = elapsedMs(timer);
        }
        for (size_t card = 0; card < cards.size(); ++card) {
            if (cards[card] < 0 && snapshot && cardMembers[card].held(*snapshot)) {
                cards[card] = elapsedMs(timer);
            }
        }
    });
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(10);
    QElapsedTimer since;
    double longest = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, elapsedMs(since));
        since.restart();
    });
    // The GUI thread waits in an event loop, asleep between events, as the application's
    // does: a loop that polls for events would spin and lose its turns to the machine's
    // other threads, which would count as stalls.
    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    since.start();
    heartbeat.start();
    timer.start();
    // The page shows the period picked at once, loading, building the cards in sight and then
    // the others a turn of the event loop each; the refresh starts with it.
    shownDashboard.showPeriod(
        InsightsDashboardContent(period, store.snapshot(period), store.isRefreshing(period)), 0);
    store.refresh(period, 300, [&] {
        all = elapsedMs(timer);
        loop.quit();
    });
    if (all < 0) {
        loop.exec();
    }
    heartbeat.stop();
    figures.firstCard.push_back(first);
    figures.allCards.push_back(all);
    figures.stall.push_back(std::max(longest - 10, 0.0));  // the gap beyond the timer's own
    for (size_t card = 0; card < cards.size(); ++card) {
        figures.cards[card].push_back(cards[card]);
    }

    // The cached snapshot: a fresh refresh returns at once, and a dashboard draws it.
    QElapsedTimer shown;
    shown.start();
    bool fresh = false;
    store.refresh(period, 300, [&] { fresh = true; });
    InsightsDashboard dashboard(factory, {});
    dashboard.resize(1100, 900);
    dashboard.setContent(
        InsightsDashboardContent(period, store.snapshot(period), store.isRefreshing(period)));
    dashboard.show();
    dashboard.grab();
    figures.cached.push_back(fresh ? elapsedMs(shown) : -1);
}

void loaderRun(const std::filesystem::path& database, const InsightsPeriod& period, Date now,
               Figures& figures) {
    std::vector<std::unique_ptr<DataService>> opened;
    std::vector<DataService*> services;
    for (size_t index = 0; index < connections; ++index) {
        opened.push_back(bench::openService(database));
        services.push_back(opened.back().get());
    }
    const InsightsSnapshotLoader loader(services);
    QElapsedTimer timer;
    timer.start();
    loader.load(period, now, Calendar::current(), std::stop_token());
    figures.loader.push_back(elapsedMs(timer));
}

struct Switches {
    std::vector<double> first;        // to a period whose dashboard was never built
    std::vector<double> longestTurn;  // of those building its cards out of sight
    std::vector<double> allBuilt;     // its last card out of sight built
    std::vector<double> cached;       // to a period whose dashboard is kept
};

// Turns the event loop until the shown dashboard has built every card, timing each turn.
void finishCards(StatisticsPage& page, const QElapsedTimer& since, Switches& switches) {
    double longest = 0;
    while (page.dashboard().hasPendingCards()) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, elapsedMs(turn));
    }
    switches.longestTurn.push_back(longest);
    switches.allBuilt.push_back(elapsedMs(since));
}

// A fresh page per run: the first switch builds the other period's dashboard, then the page
// switches between the two kept dashboards, twice each way, each to its paint.
Switches switchRuns(const std::filesystem::path& database, ManualClock& clock, int runs) {
    std::vector<std::unique_ptr<ServiceThread>> threads;
    std::vector<ServiceThread*> services;
    for (size_t index = 0; index < connections; ++index) {
        threads.push_back(std::make_unique<ServiceThread>(bench::openService(database),
                                                          ServiceThread::Priority::background));
        services.push_back(threads.back().get());
    }
    ServiceQueryPort port(services);
    InsightsStore store(port, clock);
    for (const auto& period : {InsightsPeriod::last90Days, InsightsPeriod::allTime}) {
        bool done = false;
        store.load(period, [&] { done = true; });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    Switches switches;
    for (int run = 0; run < runs; ++run) {
        const QTemporaryDir folder;
        UserDefaults defaults(folder.filePath("Korvane.conf"));
        StatisticsPage page(store, defaults, factory, {});
        page.resize(1100, 900);
        page.show();
        QApplication::processEvents();
        for (int turn = 0; turn < 5; ++turn) {
            QElapsedTimer timer;
            timer.start();
            page.model().setPeriod(turn % 2 == 0 ? InsightsPeriod::allTime
                                                 : InsightsPeriod::last90Days);
            QApplication::processEvents();
            page.repaint();  // the window's own paint, as it reaches the screen
            (turn == 0 ? switches.first : switches.cached).push_back(elapsedMs(timer));
            if (turn == 0) {
                finishCards(page, timer, switches);
            }
        }
    }
    return switches;
}

// One load of `period` in this fresh process; its figures on one line for the process that
// started it: the first card, every card, then each card.
int firstLoadChild(const std::filesystem::path& database, const std::string& rawPeriod) {
    const auto period = InsightsPeriod::fromRawValue(rawPeriod);
    if (!period) {
        std::cerr << "insights_store_bench: no period " << rawPeriod << "\n";
        return 2;
    }
    const Date newest = bench::newestRun(*bench::openService(database));
    ManualClock clock(Clock::WallTime(
        std::chrono::duration_cast<Clock::WallTime::duration>(newest.time_since_epoch())));
    Figures figures;
    storeRun(database, *period, clock, figures);
    std::printf("%.1f %.1f", figures.firstCard.front(), figures.allCards.front());
    for (const auto& card : figures.cards) {
        std::printf(" %.1f", card.front());
    }
    std::printf("\n");
    return 0;
}

// The first load of `period` in `runs` fresh processes.
Figures firstLoads(const InsightsPeriod& period, int runs) {
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--first-load", QString::fromStdString(period.rawValue())});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::cerr << "insights_store_bench: the first load of " << period.rawValue()
                      << " did not finish\n";
            continue;
        }
        std::istringstream line(child.readAllStandardOutput().toStdString());
        double first = -1;
        double all = -1;
        line >> first >> all;
        figures.firstCard.push_back(first);
        figures.allCards.push_back(all);
        for (auto& card : figures.cards) {
            double shown = -1;
            line >> shown;
            card.push_back(shown);
        }
    }
    return figures;
}

double slowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string path = bench::requiredEnvironment("insights_store_bench", "KORVANE_BENCH_DB");
    const int runs = bench::benchRuns(5, 1, 50);
    QApplication application(argc, argv);
    const std::filesystem::path database(path);
    if (argc > 2 && std::string(argv[1]) == "--first-load") {
        return firstLoadChild(database, argv[2]);
    }
    const Date newest = bench::newestRun(*bench::openService(database));
    ManualClock clock(Clock::WallTime(
        std::chrono::duration_cast<Clock::WallTime::duration>(newest.time_since_epoch())));

    std::printf("statistics store, %zu connections, medians of %d runs (ms)\n", connections, runs);
    std::printf("  %-12s %10s %10s %10s %10s %7s %10s\n", "period", "first card", "all cards",
                "loader", "stall", "ratio", "cached");
    const InsightsPeriod year = bench::yearOf(newest);
    for (const auto& [name, period] :
         {std::pair{"last90Days", InsightsPeriod::last90Days}, std::pair{"year", year},
          std::pair{"allTime", InsightsPeriod::allTime}}) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            storeRun(database, period, clock, figures);
            loaderRun(database, period, newest, figures);
        }
        const double all = median(figures.allCards);
        const double loader = median(figures.loader);
        std::printf("  %-12s %10.1f %10.1f %10.1f %10.1f %6.2fx %10.1f\n", name,
                    median(figures.firstCard), all, loader,
                    *std::max_element(figures.stall.begin(), figures.stall.end()),
                    loader > 0 ? all / loader : 0.0, median(figures.cached));
    }
    std::printf(
        "  (budgets: last 90 days all < 150; year all < 400; all time first card < 200, all < "
        "1000; ratio <= 1.2x; stall <= 50; cached < 300)\n");
    const auto switches = switchRuns(database, clock, runs);
    std::printf(
        "page switching to a period whose dashboard was never built, to its paint: median %.1f "
        "ms, slowest %.1f ms (budget 100)\n"
        "  then the cards out of sight: longest turn median %.1f ms, slowest %.1f ms; all "
        "built after %.1f ms (median)\n",
        median(switches.first), slowest(switches.first), median(switches.longestTurn),
        slowest(switches.longestTurn), median(switches.allBuilt));
    std::printf(
        "page switching to a cached period, to its paint: median %.1f ms, slowest %.1f ms "
        "(budget 100)\n",
        median(switches.cached), slowest(switches.cached));

    std::printf("first load of a fresh process, medians of %d processes (ms)\n", runs);
    std::printf("  %-12s %10s %10s %10s\n", "period", "first card", "all cards", "slowest");
    for (const auto& [name, period] :
         {std::pair{"last90Days", InsightsPeriod::last90Days}, std::pair{"year", year},
          std::pair{"allTime", InsightsPeriod::allTime}}) {
        const Figures figures = firstLoads(period, runs);
        std::printf("  %-12s %10.1f %10.1f %10.1f\n", name, median(figures.firstCard),
                    median(figures.allCards), slowest(figures.allCards));
        std::printf("    each card shown:");
        for (size_t card = 0; card < cardMembers.size(); ++card) {
            std::printf("%s %s %.0f", card == 0 ? "" : ",", cardMembers[card].name,
                        median(figures.cards[card]));
        }
        std::printf("\n");
    }
    std::printf("  (budgets: as the loads above; all time all cards < 1000 in every process)\n");
    return 0;
}
