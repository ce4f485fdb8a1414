// The application's timings on the fixture, offscreen, printed as figures:
//
//   - start to the first painted main window: the whole process, from spawning it to its
//     report of the window's first paint (median and spread of several starts);
//   - the longest stall of the GUI thread (gaps of a 5-ms heartbeat timer) while the window
//     reads its first counts, and while it notices and reads another connection's commit;
//   - history searches typed into the search model: from the end of the 0.2-s pause to the
//     first page applied in the model (median of several searches per case), a slow search
//     replaced by `git` 0.25 s later, and the longest stall while the list's data-version
//     watch picks up another connection's commit every second;
//   - over a notebook store of 200 folders and 5,000 notebooks: opening a second main window
//     to its first paint, switching between pages to the page's paint, and the longest stall
//     while the sidebar recounts after a notebook is trashed;
//   - opening the settings window to its first painted tab (Setup), its preferences loading;
//   - the History list: from the end of the 0.2-s pause to the list's first paint, opening the
//     History page over 10,000 loaded rows, and scrolling from the top to row 10,000 while
//     pages load as the footer comes into view (flat and compact, no text and `git`): the
//     longest stall (with the GUI thread's CPU time in it and its wait for a core) and the most
//     a page append cost the GUI thread;
//   - the History list's own work apart from the machine's load: the GUI thread's CPU time for
//     each screen of never-drawn rows painted at once, and for each page load's completion;
//   - the command inspector: selecting the newest run of the most frequent command, the time to
//     its Details (no database) and to its statistics; then a selection moving down 100 rows
//     at a key's repeat rate, the longest stall meanwhile and the time from the last move to
//     the last row's statistics;
//   - "Delete All Runs" of the most frequent command from the History list (grouped): the
//     longest stall of the GUI thread from the click to the pruned list, and the whole time.
//
//   KORVANE_BENCH_DB=<fixture copy> KORVANE_BENCH_WORK=<scratch folder> gui_bench [part...]
//
// The parts are "window", "search", "list", "paint", "inspector" and "deletion"; without any,
// all of them run.
//
// Budgets: start, second window, settings window and page switches under 300 ms; each stall under
// 100 ms; each search under 150 ms.

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Korvane/history/HistoryDataWatch.h"
#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/CommandInspectorModel.h"
#include "Korvane/shell/ApplicationModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/SettingsWindow.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/gui/LongestStall.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/gui/PaintWatch.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;
using bench::untilPainted;

constexpr int starts = 15;

// Reports its first paint on standard output and ends.
class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};

// What `korvane` does up to its first window, in a process of its own.
int firstPaintChild(int argc, char** argv) {
    QApplication application(argc, argv);
    ApplicationModel model;
    ApplicationNotebooks notebooks(NotebookStore::defaultPath());
    MainWindow window(model.dataService(), notebooks, UserDefaults::standard(), nullptr);
    FirstPaint filter;
    window.installEventFilter(&filter);
    window.resize(1000, 680);
    window.show();
    return QApplication::exec();
}

double spawnUntilPainted(const char* self) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto began = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::execl(self, self, "--first-paint", nullptr);
        ::_exit(127);
    }
    ::close(pipe[1]);
    char buffer[64];
    const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    const auto painted = Clock::now();
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got <= 0) {
        std::cerr << "gui_bench: the window was never painted (status " << status << ")\n";
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(painted - began).count();
}

using bench::threadCpuMs;

// The GUI thread's CPU time within the longest stall that longestStall() last measured.
double longestStallCpu = 0;
// The time the GUI thread waited for a core within it.
double longestStallWait = 0;
// The most CPU time the GUI thread used between two beats.
double mostStallCpu = 0;

template <typename Done>
double longestStall(Done done, int limitMs = 10000) {
    const auto stall = bench::longestStallWithCpu("gui_bench", done, limitMs);
    longestStallCpu = stall.cpuMs;
    longestStallWait = stall.waitMs;
    mostStallCpu = stall.mostCpuMs;
    return stall.longestMs;
}

// A search of `text` loaded into the regular or compact History list, shown and painted.
struct ShownSearch {
    std::unique_ptr<SearchViewModel> model;
    std::unique_ptr<HistoryPane> pane;
};

ShownSearch shownSearch(ServiceThread& thread, UserDefaults& defaults, bool compact,
                        const char* text) {
    defaults.setValue(HistoryPaneModel::compactViewKey, compact);
    ShownSearch shown;
    shown.model = std::make_unique<SearchViewModel>(thread, defaults, korvane::Clock::system());
    shown.model->setSearch(QString::fromUtf8(text));
    bool loaded = false;
    shown.model->runSearch([&] { loaded = true; });
    longestStall([&] { return loaded; });
    shown.pane = std::make_unique<HistoryPane>(*shown.model, defaults);
    shown.pane->resize(1000, 680);
    shown.pane->show();
    untilPainted(*shown.pane->list()->viewport(), [] {});
    return shown;
}

// With KORVANE_GUI_BENCH_EVENTS set: the application that times every event the GUI thread
// delivers and prints, when it ends, the events that cost it the most CPU time with their start
// on the monotonic clock (the clock of `perf record -k CLOCK_MONOTONIC`, to look inside them),
// so that a long stall can be told from a wait for a core. Worker threads' events are left out:
// their queued calls pass through here as well.
class TimedApplication : public QApplication {
  public:
    TimedApplication(int& argc, char** argv)
        : QApplication(argc, argv), timed_(std::getenv("KORVANE_GUI_BENCH_EVENTS") != nullptr) {}
    ~TimedApplication() override {
        std::sort(costliest_.begin(), costliest_.end(), std::greater<>());
        for (const auto& [cpu, wall, what, began] : costliest_) {
            std::printf("  event %s: %.1f ms CPU, %.1f ms wall, from %.6f s (monotonic)\n",
                        what.c_str(), cpu, wall, began);
        }
        for (const auto& [what, total] : totals_) {
            if (total.cpu > 100) {
                std::printf("  events %s: %d, %.1f ms CPU in all, %.2f ms each\n", what.c_str(),
                            total.count, total.cpu, total.cpu / total.count);
            }
        }
    }

    bool notify(QObject* receiver, QEvent* event) override {
        // Only the GUI thread's events: the workers' queued calls come through here too.
        if (!timed_ || depth_ > 0 || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        // Named before delivery: the event may delete its receiver.
        const std::string what = std::string(receiver->metaObject()->className()) + " type " +
                                 std::to_string(static_cast<int>(event->type()));
        ++depth_;
        const double cpu = threadCpuMs();
        timespec began{};
        ::clock_gettime(CLOCK_MONOTONIC, &began);
        QElapsedTimer wall;
        wall.start();
        const bool result = QApplication::notify(receiver, event);
        const double used = threadCpuMs() - cpu;
        --depth_;
        auto& total = totals_[what];
        ++total.count;
        total.cpu += used;
        if (costliest_.size() < 12 || used > std::get<0>(costliest_.back())) {
            costliest_.emplace_back(
                used, wall.nsecsElapsed() / 1e6, what,
                static_cast<double>(began.tv_sec) + static_cast<double>(began.tv_nsec) / 1e9);
            std::sort(costliest_.begin(), costliest_.end(), std::greater<>());
            costliest_.resize(std::min<size_t>(costliest_.size(), 12));
        }
        return result;
    }

  private:
    bool timed_;
    int depth_ = 0;
    std::vector<std::tuple<double, double, std::string, double>> costliest_;
    struct Total {
        int count = 0;
        double cpu = 0;
    };
    std::map<std::string, Total> totals_;
};

constexpr int searchesPerCase = 7;

// The real clocks and timers, but with the wall clock a minute after the fixture's newest
// command, so that the date presets cover the fixture's last days as they would a live
// history's.
class FixtureClock final : public korvane::Clock {
  public:
    explicit FixtureClock(WallTime start)
        : start_(start), began_(std::chrono::steady_clock::now()) {}
    MonotonicTime monotonicNow() const override { return system().monotonicNow(); }
    WallTime wallNow() const override {
        return start_ + std::chrono::duration_cast<WallTime::duration>(
                            std::chrono::steady_clock::now() - began_);
    }
    void schedule(std::chrono::milliseconds delay, QObject* context,
                  std::function<void()> action) override {
        system().schedule(delay, context, std::move(action));
    }

  private:
    WallTime start_;
    MonotonicTime began_;
};

// The model's own searches on a data service of their own, timed from the end of the pause
// (the search sent) to the first page applied.
class SearchTimer {
  public:
    explicit SearchTimer(SearchViewModel& model) : model_(model) {
        QObject::connect(&model_, &SearchViewModel::searchStarted, [this] {
            sent_ = Clock::now();
            ++sentCount_;
        });
        QObject::connect(&model_, &SearchViewModel::itemsChanged, [this](const ItemsChange& c) {
            if (c.kind == ItemsChange::Kind::newFirstPage) {
                applied_ = Clock::now();
                ++appliedCount_;
            }
        });
    }

    // Waits for the page of the search that `change` schedules; its time in ms.
    template <typename Change>
    double time(Change change) {
        const int wanted = appliedCount_ + 1;
        change();
        longestStall([&] { return appliedCount_ >= wanted; });
        return std::chrono::duration<double, std::milli>(applied_ - sent_).count();
    }

    int sentCount() const { return sentCount_; }
    int appliedCount() const { return appliedCount_; }
    Clock::time_point sent() const { return sent_; }
    Clock::time_point applied() const { return applied_; }

  private:
    SearchViewModel& model_;
    Clock::time_point sent_{};
    Clock::time_point applied_{};
    int sentCount_ = 0;
    int appliedCount_ = 0;
};

std::string firstText(DataService& service, const std::string& sql) {
    const auto result = service.execute(sql);
    if (result.rows.empty() || result.rows.front().empty()) {
        return {};
    }
    return result.rows.front().front().text().value_or("");
}

void searchBench(const std::filesystem::path& work) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((work / "search-bench.conf").string()));
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
    // The rows this benchmark wrote itself carry today's date, not the fixture's.
    const auto newest =
        thread.service()
            .execute("SELECT max(timestamp) FROM history WHERE sessionId <> 'GUI-BENCH'")
            .rows.at(0)
            .at(0)
            .number()
            .value_or(0);
    FixtureClock clock(korvane::Clock::WallTime(std::chrono::seconds(newest + 60)));
    SearchViewModel model(thread, defaults, clock);
    SearchTimer timer(model);
    timer.time([&] { model.runSearch(); });

    // A word in a few commands only, and a directory with many commands below it.
    const std::string rare =
        firstText(thread.service(),
                  "SELECT term FROM history_fts_vocab WHERE col = 'cmd' AND doc BETWEEN 2 AND 20 "
                  "AND length(term) > 5 AND term GLOB '[a-z]*' LIMIT 1");
    const std::string directory = firstText(
        thread.service(),
        "SELECT pwd FROM history WHERE pwd LIKE '/%/%' GROUP BY pwd ORDER BY count(*) DESC "
        "LIMIT 1");

    struct Case {
        std::string name;
        std::function<void()> set;
        std::function<void()> reset;
    };
    const auto text = [&](const std::string& value) {
        return [&model, value] { model.setSearch(QString::fromStdString(value)); };
    };
    const std::vector<Case> cases = {
        {"empty text", text(""), {}},
        {"git", text("git"), {}},
        {"rare word '" + rare + "'", text(rare), {}},
        {"ann*", text("ann*"), {}},
        {"git grouped",
         [&] {
             model.setSearch("git");
             model.setGroupDuplicateCommands(true);
         },
         [&] { model.setGroupDuplicateCommands(false); }},
        {"directory " + directory,
         [&] {
             model.setSearch("");
             model.setFilterWorkingDirectory(QString::fromStdString(directory));
         },
         [&] { model.setFilterWorkingDirectory(""); }},
        {"Last 30 Days",
         [&] {
             model.setSearch("");
             model.setFilterDate(HistoryDateFilter::last30Days());
         },
         [&] { model.setFilterDate(std::nullopt); }},
        {"hide failed",
         [&] {
             model.setSearch("");
             model.setHideFailedCommands(true);
         },
         [&] { model.setHideFailedCommands(false); }},
    };
    std::printf(
        "history search, end of the pause to the first page in the model (median of %d; "
        "budget 150 ms):\n",
        searchesPerCase);
    for (const auto& c : cases) {
        std::vector<double> times;
        for (int round = 0; round < searchesPerCase; ++round) {
            // The pause runs on the real clock; then the search is timed.
            times.push_back(timer.time([&] {
                c.set();
                model.scheduleSearch();
            }));
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-40s median %6.1f ms, slowest %6.1f ms\n", c.name.c_str(),
                    times[times.size() / 2], times.back());
        if (c.reset) {
            c.reset();
        }
    }

    // A slow search overtaken by `git` 0.25 s later: git's page after its own pause.
    model.setSearch("");
    timer.time([&] { model.runSearch(); });
    model.setSearch("a* OR b* OR c*");
    longestStall([&, until = Clock::now() + std::chrono::milliseconds(250)] {
        return Clock::now() >= until;
    });
    model.setSearch("git");
    // Once git's page is applied, the last search sent was git's.
    longestStall([&] { return model.loadedQuery() && model.loadedQuery()->text == "git"; });
    std::printf("  %-40s %6.1f ms from git's pause to its page\n", "a* OR b* OR c* then git",
                std::chrono::duration<double, std::milli>(timer.applied() - timer.sent()).count());

    // The list's watch while another connection commits every second.
    model.setSearch("git");
    timer.time([&] { model.runSearch(); });
    HistoryDataWatch watch(model, korvane::Clock::system());
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        DataService other;
        for (int number = 0; writing; ++number) {
            other.saveHistory(HistoryItem("GUI-BENCH-WATCH-" + std::to_string(number), number,
                                          "git status", dateNow(), "/tmp", "GUI-BENCH", "user",
                                          "host", 0, "/tmp", 0, "zsh"));
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    const auto until = Clock::now() + std::chrono::seconds(6);
    const double stall = longestStall([&] { return Clock::now() >= until; });
    writing = false;
    writer.join();
    std::printf(
        "  longest GUI-thread stall with git listed and a commit every second: %.1f ms "
        "(budget 100 ms; the GUI thread ran %.1f ms of it)\n",
        stall, longestStallCpu);
}

// The fixture's most frequent command and its number of runs; none when it has no command.
std::optional<std::pair<std::string, int64_t>> mostFrequentCommand(DataService& service) {
    const auto frequent = service.execute(
        "SELECT cmd, count(*) FROM history WHERE deleted = 0 AND cmd <> '' GROUP BY cmd "
        "ORDER BY count(*) DESC LIMIT 1");
    if (frequent.rows.empty()) {
        return std::nullopt;
    }
    return std::pair{frequent.rows.front().at(0).text().value_or(""),
                     frequent.rows.front().at(1).number().value_or(0)};
}

// The inspector over the list of the fixture's newest runs: the most frequent command's newest
// run, then a selection held down through 100 rows (one move every 33 ms, a key's repeat).
void inspectorBench(const std::filesystem::path& work) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((work / "inspector-bench.conf").string()));
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
    const auto frequent = mostFrequentCommand(thread.service());
    if (!frequent) {
        std::printf("inspector: the fixture has no command\n");
        return;
    }
    const std::string& command = frequent->first;
    SearchViewModel model(thread, defaults, korvane::Clock::system());
    CommandInspectorModel inspector(model);
    int answers = 0;
    QObject::connect(&inspector, &CommandInspectorModel::runStatsChanged, [&] { ++answers; });

    const auto newest = thread.service().historyRuns(command, 1);
    std::vector<double> details;
    std::vector<double> statistics;
    for (int round = 0; round < 7; ++round) {
        inspector.setItem(std::nullopt);
        const int wanted = answers + 1;
        QElapsedTimer timer;
        timer.start();
        inspector.setItem(newest.at(0));
        const bool shown = inspector.detailRows().front().visible;
        details.push_back(timer.nsecsElapsed() / 1e6);
        if (!shown) {
            std::printf("inspector: the run has no start time\n");
        }
        longestStall([&] { return answers >= wanted; });
        statistics.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(details.begin(), details.end());
    std::sort(statistics.begin(), statistics.end());
    std::printf(
        "inspector, newest run of the most frequent command: Details %.2f ms, statistics median "
        "%.1f ms, slowest %.1f ms (budget 300 ms)\n",
        details[details.size() / 2], statistics[statistics.size() / 2], statistics.back());

    bool loaded = false;
    model.runSearch([&] { loaded = true; });
    longestStall([&] { return loaded; });
    const std::vector<HistoryItem> rows = model.items();
    if (rows.size() < 100) {
        std::printf("inspector: fewer than 100 rows listed\n");
        return;
    }
    inspector.setItem(std::nullopt);
    size_t next = 0;
    Clock::time_point lastMove{};
    QTimer keys;
    keys.setInterval(33);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        inspector.setItem(rows[next]);
        lastMove = Clock::now();
        if (++next == 100) {
            keys.stop();
        }
    });
    Clock::time_point lastAnswer{};
    QObject::connect(&inspector, &CommandInspectorModel::runStatsChanged, [&] {
        if (next == 100) {
            lastAnswer = Clock::now();
        }
    });
    keys.start();
    const double stall = longestStall([&] { return next == 100 && !inspector.isLoading(); });
    std::printf(
        "inspector, selection held down through 100 rows: longest GUI-thread stall %.1f ms "
        "(budget 100 ms), last row's statistics %.1f ms after the last move (budget 300 ms)\n",
        stall, std::chrono::duration<double, std::milli>(lastAnswer - lastMove).count());
}

// The History list over the fixture, in a pane of its own.
void historyListBench(const std::filesystem::path& work) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((work / "list-bench.conf").string()));
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
    defaults.setValue(HistoryPaneModel::inspectorKey, false);
    constexpr int targetRows = 10'000;

    // From the end of the pause to the list's first paint.
    {
        defaults.setValue(HistoryPaneModel::compactViewKey, false);
        SearchViewModel model(thread, defaults, korvane::Clock::system());
        bool loaded = false;
        model.runSearch([&] { loaded = true; });
        longestStall([&] { return loaded; });
        HistoryPane pane(model, defaults);
        pane.resize(1000, 680);
        pane.show();
        untilPainted(*pane.list()->viewport(), [] {});
        for (const char* text : {"git", "", "make", "ann*"}) {
            std::vector<double> times;
            for (int round = 0; round < searchesPerCase; ++round) {
                model.setSearch(round % 2 == 0 ? QString::fromUtf8(text) : QStringLiteral("ls"));
                loaded = false;
                Clock::time_point sent;
                const auto started = QObject::connect(&model, &SearchViewModel::searchStarted,
                                                      [&] { sent = Clock::now(); });
                model.runSearch([&] { loaded = true; });
                QObject::disconnect(started);
                double painted = 0;
                untilPainted(*pane.list()->viewport(),
                             [&] { longestStall([&] { return loaded; }); });
                painted = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                if (round % 2 == 0) {
                    times.push_back(painted);
                }
            }
            std::sort(times.begin(), times.end());
            std::printf(
                "  list painted for '%s': median %6.1f ms, slowest %6.1f ms (budget 150 ms)\n",
                text, times[times.size() / 2], times.back());
        }
    }

    for (const bool compact : {false, true}) {
        for (const char* text : {"", "git"}) {
            auto shown = shownSearch(thread, defaults, compact, text);
            auto& model = *shown.model;
            auto& pane = shown.pane;

            // What a page append costs the GUI thread: from the change report to the end of
            // the event that delivered it.
            double costliestAppend = 0;
            std::vector<double> appends;
            std::vector<double> appendCpu;
            QObject::connect(
                &model, &SearchViewModel::itemsChanged, [&](const ItemsChange& change) {
                    if (change.kind != ItemsChange::Kind::pageAppended) {
                        return;
                    }
                    const auto began = Clock::now();
                    const double cpuBegan = threadCpuMs();
                    QTimer::singleShot(
                        0, &model, [&costliestAppend, &appends, &appendCpu, began, cpuBegan] {
                            const double took =
                                std::chrono::duration<double, std::milli>(Clock::now() - began)
                                    .count();
                            costliestAppend = std::max(costliestAppend, took);
                            appends.push_back(took);
                            appendCpu.push_back(threadCpuMs() - cpuBegan);
                        });
                });

            // Scrolling a screen at a time; the footer loads each page as it comes into view.
            QScrollBar* bar = pane->list()->verticalScrollBar();
            bool reached = false;
            QTimer scroller;
            QObject::connect(&scroller, &QTimer::timeout, [&] {
                const auto& items = model.items();
                if (static_cast<int>(items.size()) > targetRows || !model.hasMore()) {
                    const QModelIndex row = pane->listModel().indexOf(
                        items[std::min<size_t>(items.size() - 1, targetRows)].id());
                    pane->list()->scrollTo(row, QAbstractItemView::PositionAtTop);
                    reached = true;
                    return;
                }
                bar->setValue(bar->value() + pane->list()->viewport()->height());
            });
            scroller.start(8);
            QElapsedTimer whole;
            whole.start();
            double stall = 0;
            double sleeperLate = 0;
            {
                const bench::LateWakeups sleeper;
                stall = longestStall([&] { return reached; }, 300'000);
                sleeperLate = sleeper.mostLateMs();
            }
            const double stallCpu = longestStallCpu;
            const double stallWait = longestStallWait;
            const double mostCpu = mostStallCpu;
            scroller.stop();
            std::printf(
                "scrolling the %s list%s to row %d (%zu rows loaded) in %.1f s: longest stall "
                "%.1f ms (budget 100 ms), costliest page append %.1f ms (budget 16 ms)\n",
                compact ? "compact" : "flat",
                *text ? (std::string(" of '") + text + "'").c_str() : "", targetRows,
                model.items().size(), whole.elapsed() / 1000.0, stall, costliestAppend);
            std::sort(appends.begin(), appends.end());
            std::sort(appendCpu.begin(), appendCpu.end());
            if (!appends.empty()) {
                std::printf(
                    "  in the longest stall the GUI thread ran %.1f ms, waited %.1f ms for a core "
                    "and was blocked %.1f ms; it ran at most %.1f ms between two beats; a thread "
                    "that only sleeps 5 ms at a time woke up to %.1f ms late meanwhile; page "
                    "appends: median %.1f ms, GUI-thread CPU time median %.1f ms, most %.1f ms\n",
                    stallCpu, stallWait, std::max(0.0, stall - stallCpu - stallWait), mostCpu,
                    sleeperLate, appends[appends.size() / 2], appendCpu[appendCpu.size() / 2],
                    appendCpu.back());
            }

            if (!compact && !*text) {
                // Opening the page again over what is loaded.
                pane.reset();
                QElapsedTimer opening;
                opening.start();
                auto reopened = std::make_unique<HistoryPane>(model, defaults);
                reopened->resize(1000, 680);
                const double built = opening.nsecsElapsed() / 1e6;
                const double painted =
                    untilPainted(*reopened->list()->viewport(), [&] { reopened->show(); });
                std::printf(
                    "opening the History page over %zu loaded rows to its paint: %.1f ms "
                    "(budget 300 ms)\n",
                    model.items().size(), built + painted);
            }
        }
    }
    defaults.remove(HistoryPaneModel::compactViewKey);
}

// The GUI thread's own work for the History list, apart from the machine's load: with 10,100
// rows loaded, every screen from the top to row 10,000 painted at once (never drawn before,
// then once more), each paint's CPU time of the GUI thread; and the CPU time of each page
// load's completion with the layout it causes. Flat and compact, no text and `git`. Then, as a
// new search drops the rows' layouts (they carry its matches), the screens below the first
// drawn for the new search and drawn once more: the second time must cost far less, the rows
// drawn from the layouts made for this search.
void historyPaintBench(const std::filesystem::path& work) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((work / "paint-bench.conf").string()));
    defaults.remove(SearchViewModel::groupDuplicateCommandsKey);
    defaults.remove(SearchViewModel::hideFailedCommandsKey);
    defaults.setValue(HistoryPaneModel::inspectorKey, false);
    constexpr size_t targetRows = 10'000;
    for (const bool compact : {false, true}) {
        for (const char* text : {"", "git"}) {
            const auto shown = shownSearch(thread, defaults, compact, text);
            auto& model = *shown.model;
            auto& pane = *shown.pane;
            // Every page, each completion timed with the layout it causes.
            std::vector<double> pages;
            while (model.items().size() <= targetRows && model.hasMore()) {
                bool appended = false;
                model.loadMore([&] { appended = true; });
                while (!appended) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                const double began = threadCpuMs();
                QCoreApplication::sendPostedEvents();
                pane.list()->doItemsLayout();
                pages.push_back(threadCpuMs() - began);
            }
            const auto screens = [&] {
                std::vector<double> costs;
                QScrollBar* bar = pane.list()->verticalScrollBar();
                bar->setValue(0);
                const QModelIndex last = pane.listModel().indexOf(
                    model.items()[std::min(model.items().size() - 1, targetRows)].id());
                const int end = pane.list()->visualRect(last).top() + bar->value();
                for (int value = 0; value <= std::min(end, bar->maximum());
                     value += pane.list()->viewport()->height()) {
                    bar->setValue(value);
                    const double began = threadCpuMs();
                    pane.list()->viewport()->repaint();
                    costs.push_back(threadCpuMs() - began);
                }
                return costs;
            };
            const auto summary = [](std::vector<double> costs) {
                std::sort(costs.begin(), costs.end());
                double total = 0;
                for (const double cost : costs) {
                    total += cost;
                }
                char line[160];
                std::snprintf(line, sizeof line,
                              "%zu, median %.2f ms, 90th %.2f ms, most %.2f ms, all %.0f ms",
                              costs.size(), costs[costs.size() / 2], costs[costs.size() * 9 / 10],
                              costs.back(), total);
                return std::string(line);
            };
            const auto fresh = screens();
            const auto again = screens();
            std::printf(
                "%s list%s, GUI-thread CPU: never-drawn screens %s; drawn again %s; page "
                "completions with their layout %s\n",
                compact ? "compact" : "flat",
                *text ? (std::string(" of '") + text + "'").c_str() : "", summary(fresh).c_str(),
                summary(again).c_str(), summary(pages).c_str());
        }
    }
    {
        const auto shown = shownSearch(thread, defaults, false, "make");
        auto& model = *shown.model;
        auto& pane = *shown.pane;
        // Screens 1 to 5: the first may be painted by the event loop as the search lands.
        const auto screens = [&] {
            std::vector<double> costs;
            QScrollBar* bar = pane.list()->verticalScrollBar();
            for (int screen = 1; screen <= 5; ++screen) {
                bar->setValue(screen * pane.list()->viewport()->height());
                const double began = threadCpuMs();
                pane.list()->viewport()->repaint();
                costs.push_back(threadCpuMs() - began);
            }
            pane.list()->verticalScrollBar()->setValue(0);
            std::sort(costs.begin(), costs.end());
            return costs;
        };
        screens();
        model.setSearch(QStringLiteral("git"));
        bool loaded = false;
        model.runSearch([&] { loaded = true; });
        longestStall([&] { return loaded; });
        QCoreApplication::sendPostedEvents();
        pane.list()->doItemsLayout();
        const auto fresh = screens();
        const auto again = screens();
        std::printf(
            "flat list, 'make' then 'git', GUI-thread CPU of the screens below the first: laid "
            "out for 'git' median %.2f ms, most %.2f ms; drawn again median %.2f ms, most %.2f "
            "ms (%.1fx less)\n",
            fresh[fresh.size() / 2], fresh.back(), again[again.size() / 2], again.back(),
            fresh[fresh.size() / 2] / std::max(0.001, again[again.size() / 2]));
    }
    defaults.remove(HistoryPaneModel::compactViewKey);
}

// "Delete All Runs" of the fixture's most frequent command, chosen by its newest run in the
// grouped list searched for its text. Runs last: it changes the database.
void deletionBench(const std::filesystem::path& work) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((work / "deletion-bench.conf").string()));
    const auto frequent = mostFrequentCommand(thread.service());
    if (!frequent) {
        std::printf("Delete All Runs: the fixture has no command\n");
        return;
    }
    const std::string& command = frequent->first;
    const int64_t runs = frequent->second;
    const auto newest = thread.service().execute(
        "SELECT id FROM history WHERE cmd = ? ORDER BY timestamp DESC LIMIT 1",
        {DatabaseValue::fromString(command)});
    const std::string id = newest.rows.at(0).at(0).text().value_or("");

    SearchViewModel model(thread, defaults, korvane::Clock::system());
    model.setGroupDuplicateCommands(true);
    model.setSearch(QString::fromStdString(command));
    bool loaded = false;
    model.runSearch([&] { loaded = true; });
    longestStall([&] { return loaded; });
    for (int page = 0; model.itemsWithIDs({id}).empty() && model.hasMore() && page < 50; ++page) {
        loaded = false;
        model.loadMore([&] { loaded = true; });
        longestStall([&] { return loaded; });
    }
    if (model.itemsWithIDs({id}).empty()) {
        std::printf("Delete All Runs: the most frequent command is not listed\n");
        return;
    }

    HistoryDeleter deleter(thread, model);
    bool failed = false;
    QObject::connect(&deleter, &HistoryDeleter::failed, [&] { failed = true; });
    bool deleted = false;
    QElapsedTimer whole;
    whole.start();
    QTimer::singleShot(0, [&] { deleter.deleteRuns({id}, true, [&] { deleted = true; }); });
    const double stall = longestStall([&] { return deleted; }, 120'000);
    const double stallCpu = longestStallCpu;
    const double total = whole.nsecsElapsed() / 1e6;
    const int64_t left = thread.service()
                             .execute("SELECT count(*) FROM history WHERE cmd = ?",
                                      {DatabaseValue::fromString(command)})
                             .rows.at(0)
                             .at(0)
                             .number()
                             .value_or(-1);
    std::printf(
        "Delete All Runs of the most frequent command (%lld runs%s; %lld left, %s listed): "
        "longest GUI-thread stall %.1f ms (budget 100 ms; the GUI thread ran %.1f ms of it), "
        "done after %.0f ms\n",
        static_cast<long long>(runs), failed ? ", FAILED" : "", static_cast<long long>(left),
        model.itemsWithIDs({id}).empty() ? "not" : "still", stall, stallCpu, total);
}

// 200 folders of 25 notebooks each, in one change.
void fillNotebooks(NotebookStore& store) {
    store.performChange([&store] {
        for (int folderNumber = 0; folderNumber < 200; ++folderNumber) {
            auto folder = std::make_shared<Folder>("Folder " + std::to_string(folderNumber));
            store.insert(folder);
            for (int number = 0; number < 25; ++number) {
                auto notebook = std::make_shared<Notebook>("Notebook " + std::to_string(number));
                store.insert(notebook);
                notebook->setFolder(folder);
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-paint") {
        return firstPaintChild(argc, argv);
    }
    const std::filesystem::path database =
        bench::requiredEnvironment("gui_bench", "KORVANE_BENCH_DB");
    const std::filesystem::path work =
        bench::requiredEnvironment("gui_bench", "KORVANE_BENCH_WORK");
    bench::prepareContainer(work, database, "gui");
    const std::vector<std::string> parts(argv + 1, argv + argc);
    const auto selected = [&parts](const std::string& part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    // The parts on the fixture's history, the deletion last: it changes the database.
    const auto historyParts = [&] {
        if (selected("search")) {
            searchBench(work);
        }
        if (selected("list")) {
            historyListBench(work);
        }
        if (selected("paint")) {
            historyPaintBench(work);
        }
        if (selected("inspector")) {
            inspectorBench(work);
        }
        if (selected("deletion")) {
            deletionBench(work);
        }
    };
    if (!selected("window")) {
        int noArguments = 1;
        TimedApplication application(noArguments, argv);
        historyParts();
        return 0;
    }

    std::vector<double> times;
    for (int start = 0; start < starts; ++start) {
        times.push_back(spawnUntilPainted("/proc/self/exe"));
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "start to first painted window: median %.0f ms, fastest %.0f ms, slowest %.0f ms "
        "(%d starts; budget 300 ms)\n",
        times[times.size() / 2], times.front(), times.back(), starts);

    QApplication application(argc, argv);
    ApplicationModel model;
    // A store of its own for each run, so that the figures never depend on an earlier one.
    const auto notebookStore = work / "gui-notebooks.store";
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(notebookStore.string() + suffix);
    }
    ApplicationNotebooks notebooks(notebookStore);
    while (!notebooks.isLoaded()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    fillNotebooks(notebooks.store());
    UserDefaults::standard().setValue(WindowStartup::firstTimeOpeningKey, false);
    MainWindow window(model.dataService(), notebooks, UserDefaults::standard(), nullptr);
    window.startup().setLoginItemSwitch([](bool) {});
    window.show();
    auto& windowModel = window.model();
    const double firstCounts =
        longestStall([&] { return windowModel.totalHistoryCount().has_value(); });
    std::printf(
        "longest GUI-thread stall during the first count refresh: %.1f ms "
        "(budget 100 ms)\n",
        firstCounts);

    const int64_t before = windowModel.totalHistoryCount().value_or(0);
    std::thread writer([] {
        DataService other;
        other.saveHistory(HistoryItem("GUI-BENCH-1", 1, "echo gui bench", dateNow(), "/tmp",
                                      "GUI-BENCH", "user", "host", 0, "/tmp", 0, "zsh"));
    });
    writer.join();
    const double poll =
        longestStall([&] { return windowModel.totalHistoryCount().value_or(0) > before; });
    std::printf(
        "longest GUI-thread stall during the poll after another connection's commit: "
        "%.1f ms (budget 100 ms)\n",
        poll);

    QElapsedTimer opening;
    opening.start();
    auto second = std::make_unique<MainWindow>(model.dataService(), notebooks,
                                               UserDefaults::standard(), nullptr);
    second->startup().setLoginItemSwitch([](bool) {});
    const double built = opening.nsecsElapsed() / 1e6;
    const double painted = untilPainted(*second, [&] { second->show(); });
    std::printf("opening a second main window to its paint: %.1f ms (budget 300 ms)\n",
                built + painted);
    second.reset();

    {
        // The agent's login item in the scratch folder: the bench leaves the desktop's alone.
        SettingsWindow::Options options{
            .loginItem =
                LoginItem(work / "korvane-background", work / "autostart", work / "agent.instance"),
            .shell = {},
            .toolDirectory = {},
            .translationLanguage = {},
            .clock = nullptr};
        QElapsedTimer settingsOpening;
        settingsOpening.start();
        SettingsWindow settings(model.dataService(), UserDefaults::standard(), std::move(options));
        const double settingsBuilt = settingsOpening.nsecsElapsed() / 1e6;
        const double settingsPainted = untilPainted(settings, [&] { settings.show(); });
        std::printf(
            "opening the settings window to its first painted tab: %.1f ms (budget 300 ms)\n",
            settingsBuilt + settingsPainted);
    }

    const std::string folder = notebooks.store().fetch<Folder>().front()->id();
    const std::vector<std::pair<const char*, NavigationItem>> pages = {
        {"Statistics", NavigationItem::stats()},
        {"All Notebooks", NavigationItem::notebook(NotebookNavigationItem::all())},
        {"a folder", NavigationItem::notebook(NotebookNavigationItem::inFolder(folder))},
        {"History", NavigationItem::search()},
    };
    for (const auto& [name, item] : pages) {
        const double switched =
            untilPainted(*window.pages(), [&] { windowModel.setSelectedItem(item); });
        std::printf("switching to %s to its paint: %.1f ms (budget 300 ms)\n", name, switched);
    }

    bool trashed = false;
    QTimer::singleShot(0, [&] {
        notebooks.store().fetch<Notebook>().front()->moveToTrashOrDelete(notebooks.store());
        trashed = true;
    });
    const double recount = longestStall([&] { return trashed; });
    std::printf(
        "longest GUI-thread stall while the sidebar recounts after a notebook is trashed: "
        "%.1f ms (budget 100 ms)\n",
        recount);

    historyParts();
    return 0;
}
