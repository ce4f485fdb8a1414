// The "Add to Notebook" menu over the notebook benchmarks' store (1,000 notebooks in 50
// folders), offscreen: from the call that opens the menu to its first paint, the menu listing
// the store anew as it does each time it opens. Also the listing alone (the display-free
// entries) for comparison.
//
//   [KORVANE_BENCH_RUNS=n] add_to_notebook_menu_bench
//
// Budget: opening the menu < 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Korvane/notebooks/views/AddToNotebookMenuView.h"
#include "bench/gui/BenchFigures.h"
#include "bench/gui/PaintWatch.h"
#include "bench/support/NotebookBenchStore.h"

namespace {

using namespace korvane;
using bench::elapsedMs;

struct Summary {
    double first = 0;
    double median = 0;
    double slowest = 0;
};

Summary summarize(std::vector<double> times) {
    Summary summary;
    summary.first = times.front();
    std::sort(times.begin() + 1, times.end());
    summary.median = times[1 + (times.size() - 1) / 2];
    summary.slowest = times.back();
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const int runs = bench::benchRuns(30, 3, 60);

    bench::NotebookBenchQueue queue;
    const auto store = bench::openNotebookBenchStore(bench::notebookBenchStorePath(), queue);
    std::printf("store: %zu notebooks in %zu folders\n", store->fetch<Notebook>().size(),
                store->fetch<Folder>().size());

    int chosen = 0;
    const AddToNotebookMenu::Action action = [&chosen](const std::shared_ptr<Notebook>&) {
        ++chosen;
    };

    // Opened as the History list's menu opens it: a fresh menu each time, listed as it shows.
    std::vector<double> opening;
    size_t entries = 0;
    for (int run = 0; run <= runs; ++run) {
        AddToNotebookMenuView menu(*store, action);
        opening.push_back(bench::untilPainted(menu, [&menu] { menu.popup(QPoint(0, 0)); }));
        entries = static_cast<size_t>(menu.actions().size());
        menu.close();
        QApplication::processEvents();
    }

    std::vector<double> listing;
    for (int run = 0; run <= runs; ++run) {
        const AddToNotebookMenu model(*store, action);
        QElapsedTimer timer;
        timer.start();
        const auto built = model.entries();
        listing.push_back(elapsedMs(timer));
    }

    const Summary open = summarize(opening);
    const Summary list = summarize(listing);
    std::printf(
        "add-to-notebook menu, %zu top-level entries (%d runs after the first; budget "
        "100 ms):\n",
        entries, runs);
    std::printf("  %-36s first %6.1f ms, median %6.1f ms, slowest %6.1f ms\n",
                "opening to its first paint", open.first, open.median, open.slowest);
    std::printf("  %-36s first %6.1f ms, median %6.1f ms, slowest %6.1f ms\n",
                "listing the notebooks (entries)", list.first, list.median, list.slowest);
    std::printf("  within budget: %s\n", open.slowest < 100 && open.first < 100 ? "yes" : "NO");
    return 0;
}
