// A log export as "Copy to Clipboard" makes it (the text of the application's lines and, when
// the agent answers, the agent's), over log files at their size cap: with the agent not
// running, and with an agent that answers at once (played in this process, as the agent's
// own answer). Runs in a container of its own under /tmp.
//
//   log_export_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "Korvane/preferences/LogExport.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/LogFile.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/sync/HelperLogs.h"

using namespace korvane;

namespace {

// A container whose log files (the current and the previous one) are full.
struct FullLogs {
    std::filesystem::path container;

    FullLogs() {
        char folder[] = "/tmp/korvane-log-export-bench-XXXXXX";
        container = ::mkdtemp(folder);
        ::setenv("KORVANE_CONTAINER", container.c_str(), 1);
        Env::defaultEnv().logSink().reopen();
        const Logger log(Logger::korvaneSubsystem(), "Bench");
        // Well past two caps (a line takes about 130 bytes), so that the rotated file is full
        // and the current one nearly.
        const size_t lines = 4 * LogFile::defaultSizeCap / 130;
        for (size_t line = 0; line < lines; ++line) {
            log.notice("synchronised {} records of zone {} after {} ms", static_cast<int>(line),
                       Private("com.apple.coredata.cloudkit.zone"), 42);
        }
    }
    ~FullLogs() { std::filesystem::remove_all(container); }
};

FullLogs& fullLogs() {
    static FullLogs logs;
    return logs;
}

LogExportOptions options() {
    LogExportOptions options = LogExportOptions::standard();
    options.folder = [] { return fullLogs().container / "tmp"; };
    return options;
}

void CopyWithoutAgent(benchmark::State& state) {
    fullLogs();
    size_t bytes = 0;
    for (auto _ : state) {
        const QString text = readExportedLogs(std::nullopt, false, options());
        bytes = static_cast<size_t>(text.size());
        benchmark::DoNotOptimize(text);
    }
    state.counters["characters"] = static_cast<double>(bytes);
}
BENCHMARK(CopyWithoutAgent)->Unit(benchmark::kMillisecond);

void CopyWithAnsweringAgent(benchmark::State& state) {
    fullLogs();
    auto requests = ProcessNotification::notifications(ProcessNotification::exportHelperLogs());
    const runningApplications::Presence agent(configuration::agentBundleIdentifier);
    std::jthread answering([&requests](std::stop_token stop) {
        while (requests.next(stop)) {
            HelperLogs::answerRequest();
        }
    });
    size_t bytes = 0;
    for (auto _ : state) {
        const QString text = readExportedLogs(std::nullopt, false, options());
        bytes = static_cast<size_t>(text.size());
        benchmark::DoNotOptimize(text);
    }
    state.counters["characters"] = static_cast<double>(bytes);
}
BENCHMARK(CopyWithAnsweringAgent)->Unit(benchmark::kMillisecond);

}  // namespace
