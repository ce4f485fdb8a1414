// The timings of the sheets that clean the stored history, on the fixture, offscreen:
//
//   - the secret finder: opening the sheet to its painted progress, the read of the summaries
//     (busy bar), the longest time between two moves of the bar while commands are redacted,
//     the whole scan, the longest stall of the GUI thread during it, how long closing the sheet
//     takes to end the query (closed while the summaries are read) and the worker (closed while
//     redacting), and "Delete All" of every match;
//   - the review against the exclude expression, with an expression that matches one command
//     of a few hundred runs so that every page is read: the whole scan, the longest stall, and
//     closing during the scan to the end of the read and the worker.
//
//   KORVANE_BENCH_DB=<fixture copy> KORVANE_BENCH_WORK=<scratch folder> stored_history_bench
//
// Budgets: sheet painted under 300 ms; the bar moves at least once a second; each scan under
// 60 s; closing ends the work within 500 ms; "Delete All" under 5 s; each stall under 100 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "Korvane/preferences/views/FindSecretsSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "KorvaneKit/storage/DataService.h"
#include "bench/gui/LongestStall.h"
#include "bench/gui/OffscreenContainer.h"
#include "bench/gui/PaintWatch.h"

namespace {

using namespace korvane;

template <typename Done>
double longestStall(Done done, int limitMs = 120000) {
    return bench::longestStall("stored_history_bench", done, limitMs);
}

// From closing `sheet` to its worker joined (the sheet deleted) and the data service's worker
// free again (a job given after the close has run), in ms.
template <typename Sheet>
double closeTime(std::unique_ptr<Sheet> sheet, ServiceThread& thread) {
    QObject receiver;
    bool answered = false;
    QElapsedTimer timer;
    timer.start();
    sheet->reject();
    sheet.reset();
    thread.run<bool>(
        &receiver, {}, [](DataService&, std::stop_token) { return true; },
        [&](JobResult<bool>) { answered = true; });
    while (!answered && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return timer.nsecsElapsed() / 1e6;
}

void finderBench(ServiceThread& thread) {
    auto sheet = std::make_unique<FindSecretsSheet>(thread);
    sheet->resize(FindSecretsSheet::minimumSheetSize);
    QElapsedTimer scan;
    scan.start();
    std::printf("finder: sheet with its progress painted: %.1f ms (budget 300 ms)\n",
                bench::untilPainted(*sheet, [&] { sheet->show(); }));

    FindSecretsViewModel& model = sheet->model();
    double summariesRead = 0;
    double lastMove = 0;
    double longestMoveGap = 0;
    QObject::connect(&model, &FindSecretsViewModel::progressChanged, [&] {
        const double now = scan.nsecsElapsed() / 1e6;
        if (summariesRead == 0) {
            summariesRead = now;
        } else {
            longestMoveGap = std::max(longestMoveGap, now - lastMove);
        }
        lastMove = now;
    });
    const double stall = longestStall([&] { return !model.isScanning(); });
    const double whole = scan.nsecsElapsed() / 1e6;
    std::printf("finder: summaries of %lld distinct commands read (busy bar): %.0f ms\n",
                static_cast<long long>(model.total()), summariesRead);
    std::printf("finder: longest time between two moves of the bar: %.0f ms (budget 1000 ms)\n",
                longestMoveGap);
    std::printf("finder: whole scan, %d matches: %.2f s (budget 60 s)\n", model.rowCount(),
                whole / 1000);
    std::printf("finder: longest GUI-thread stall during the scan: %.1f ms (budget 100 ms)\n",
                stall);
    sheet.reset();

    // Closed while the summaries are read, and while the commands are redacted.
    auto reading = std::make_unique<FindSecretsSheet>(thread);
    reading->show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const bool stillReading = reading->model().total() == 0;
    std::printf(
        "finder: closing while the summaries are read%s to the query's end: %.1f ms "
        "(budget 500 ms)\n",
        stillReading ? "" : " (they were read already)", closeTime(std::move(reading), thread));
    auto redacting = std::make_unique<FindSecretsSheet>(thread);
    redacting->show();
    longestStall([&] { return redacting->model().examined() > 0; });
    std::printf("finder: closing while redacting to the worker's end: %.1f ms (budget 500 ms)\n",
                closeTime(std::move(redacting), thread));

    auto deleting = std::make_unique<FindSecretsSheet>(thread);
    deleting->show();
    longestStall([&] { return !deleting->model().isScanning(); });
    const int matches = deleting->model().rowCount();
    deleting->model().requestDeletion();
    QElapsedTimer deletion;
    deletion.start();
    deleting->model().confirmDeletion();
    const double deletionStall = longestStall([&] { return !deleting->model().isDeleting(); });
    std::printf(
        "finder: \"Delete All\" of %d commands: %.2f s (budget 5 s), longest stall %.1f ms "
        "(budget 100 ms)\n",
        matches, deletion.nsecsElapsed() / 1e9, deletionStall);
}

void reviewBench(ServiceThread& thread) {
    // One command of a few hundred runs, as a literal anchored at both ends.
    const auto result = thread.service().execute(
        "SELECT cmd, count(*) FROM history WHERE cmd IS NOT NULL AND cmd != '' AND "
        "instr(cmd, '\\E') = 0 GROUP BY cmd HAVING count(*) BETWEEN 200 AND 900 LIMIT 1");
    if (result.rows.empty()) {
        std::cerr << "stored_history_bench: no command of 200 to 900 runs\n";
        return;
    }
    const std::string command = *result.rows[0][0].text();
    thread.service().saveHistoryExcludeExpression("^\\Q" + command + "\\E$");

    auto sheet = std::make_unique<ReviewStoredDataSheet>(thread);
    sheet->resize(ReviewStoredDataSheet::minimumSheetSize);
    QElapsedTimer scan;
    scan.start();
    std::printf("review: sheet painted: %.1f ms (budget 300 ms)\n",
                bench::untilPainted(*sheet, [&] { sheet->show(); }));
    auto& model = sheet->model();
    const double stall = longestStall([&] { return model.isFinished(); });
    std::printf("review: whole scan of %lld rows, %d runs listed: %.2f s (budget 60 s)\n",
                static_cast<long long>(model.examined()), model.rowCount(),
                scan.nsecsElapsed() / 1e9);
    std::printf("review: longest GUI-thread stall during the scan: %.1f ms (budget 100 ms)\n",
                stall);
    sheet.reset();

    auto closing = std::make_unique<ReviewStoredDataSheet>(thread);
    closing->show();
    longestStall([&] { return closing->model().examined() >= 100000; });
    std::printf(
        "review: closing during the scan to the end of the read and the worker: "
        "%.1f ms (budget 500 ms)\n",
        closeTime(std::move(closing), thread));
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path database =
        bench::requiredEnvironment("stored_history_bench", "KORVANE_BENCH_DB");
    const std::filesystem::path work =
        bench::requiredEnvironment("stored_history_bench", "KORVANE_BENCH_WORK");
    bench::prepareContainer(work, database, "stored-history");
    QApplication application(argc, argv);
    ServiceThread thread(std::make_unique<DataService>());
    // The review first: the finder's "Delete All" changes the history.
    reviewBench(thread);
    finderBench(thread);
    return 0;
}
