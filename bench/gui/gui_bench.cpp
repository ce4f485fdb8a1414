// The application's timings on the fixture, offscreen, printed as figures:
//
//   - start to the first painted main window: the whole process, from spawning it to its
//     report of the window's first paint (median and spread of several starts);
//   - the longest stall of the GUI thread (gaps of a 5-ms heartbeat timer) while the window
//     reads its first counts, and while it notices and reads another connection's commit;
//   - over a notebook store of 200 folders and 5,000 notebooks: opening a second main window
//     to its first paint, switching between pages to the page's paint, and the longest stall
//     while the sidebar recounts after a notebook is trashed.
//
//   KORVANE_BENCH_DB=<fixture copy> KORVANE_BENCH_WORK=<scratch folder> gui_bench
//
// Budgets: start, second window and page switches under 300 ms; each stall under 100 ms.

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Korvane/shell/ApplicationModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/storage/DataService.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr int starts = 15;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        std::cerr << "gui_bench: " << name << " is not set\n";
        std::exit(2);
    }
    return value;
}

// A container whose database is the fixture copy, so that the application finds it.
void prepareContainer(const std::filesystem::path& work, const std::filesystem::path& database) {
    const auto container = work / "gui-container";
    std::filesystem::create_directories(container / "Korvane");
    std::filesystem::permissions(container, std::filesystem::perms::owner_all);
    std::filesystem::permissions(container / "Korvane", std::filesystem::perms::owner_all);
    const auto link = container / "Korvane" / "db.sqlite";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(database, link);
    ::setenv("KORVANE_CONTAINER", container.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / "gui-config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::filesystem::create_directories(work / "gui-runtime");
    std::filesystem::permissions(work / "gui-runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (work / "gui-runtime").c_str(), 1);
}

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

// The longest gap between two beats of a 5-ms timer while `done` is false (at most 10 s).
template <typename Done>
double longestStall(Done done) {
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QElapsedTimer since;
    double longest = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    since.start();
    heartbeat.start();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    if (!done()) {
        std::cerr << "gui_bench: gave up waiting after 10 s\n";
    }
    return longest;
}

// Milliseconds from `act` to the next paint of `widget`.
double untilPainted(QWidget& widget, const std::function<void()>& act) {
    class Painted : public QObject {
      public:
        bool seen = false;

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            seen |= event->type() == QEvent::Paint;
            return QObject::eventFilter(watched, event);
        }
    } painted;
    widget.installEventFilter(&painted);
    QElapsedTimer timer;
    timer.start();
    act();
    while (!painted.seen && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double elapsed = timer.nsecsElapsed() / 1e6;
    widget.removeEventFilter(&painted);
    return elapsed;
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
    const std::filesystem::path database = environment("KORVANE_BENCH_DB");
    const std::filesystem::path work = environment("KORVANE_BENCH_WORK");
    prepareContainer(work, database);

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
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
    return 0;
}
