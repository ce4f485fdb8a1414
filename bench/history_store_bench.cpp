// The history store's heavy operations on the 1,000,000-row fixture: delete-all, deleting
// every run of a command that ran 100,000 times, the first start's history migration (every
// row uploaded before it), the upload queue when every row waits, and the per-command
// summaries of the secret finder.
//
//   KORVANE_BENCH_DB=<fixture db.sqlite> [KORVANE_BENCH_WORK=<scratch folder>]
//   history_store_bench [--benchmark_filter=<regex>]
//
// The fixture database itself is only read: every benchmark that writes works on copies in
// KORVANE_BENCH_WORK (default: the database's folder): a fresh copy before each iteration of
// a write, and two copies prepared once per run (one command given 100,000 runs; every row
// waiting for upload), which stay there.
//
// Besides time, the writes report `longest_lock_hold_s`: the longest stretch in which another
// connection could not take the write lock, as a shell hook's `kovo record` would try to.
// Targets: delete-all under 3 s, the history migration under 5 s; no stretch of 5 s or more
// (the busy timeout of a record). During the migration a second connection records one
// command the way `kovo record` does (waiting for the write lock); `record_stored` is 1 when
// it was stored.
// The upload queue also runs as the one statement over all waiting rows, for comparison.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "bench/support/BenchDatabase.h"

using namespace korvane;
using namespace korvane::bench;
namespace fs = std::filesystem;

namespace {

constexpr const char* repeatedCommand = "make bench-target";
constexpr int64_t repeatedRuns = 100'000;

// Folds the write-ahead log into the file so that a plain copy of the file is complete.
void checkpoint(DataService& service) {
    service.execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

// A copy of the fixture changed once by `prepare`, kept for the rest of the run.
fs::path preparedCopy(const fs::path& fixture, const std::string& name,
                      void (*prepare)(DataService&)) {
    const fs::path path = workFolder(fixture) / (name + ".sqlite");
    static std::set<fs::path> prepared;
    if (prepared.insert(path).second) {
        copyDatabase(fixture, path);
        auto service = openService(path);
        prepare(*service);
        checkpoint(*service);
    }
    return path;
}

void giveOneCommandManyRuns(DataService& service) {
    service.execute(
        "UPDATE history SET cmd = ? WHERE rowid IN (SELECT rowid FROM history WHERE deleted = 0 "
        "AND rowid % 9 = 4 LIMIT ?)",
        {DatabaseValue::fromString(repeatedCommand), DatabaseValue::fromInt64(repeatedRuns)});
}

void makeEveryRowWait(DataService& service) {
    service.clearAllUploadedRecords();
}

void markEveryRowUploaded(DataService& service) {
    service.execute("UPDATE history SET uploadedTimestamp = 1700000000");
}

// Watches the write lock of a database file from its own connection while it lives: it tries
// to take the lock every millisecond (and lets it go at once) and keeps the longest stretch
// in which it could not.
class LockWatch {
  public:
    explicit LockWatch(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path.string());
        }
        watcher_ = std::thread([this] { watch(); });
    }
    ~LockWatch() {
        stop();
        sqlite3_close(db_);
    }

    // Stops watching; the longest stretch in seconds.
    double stop() {
        if (watcher_.joinable()) {
            stopping_ = true;
            watcher_.join();
        }
        return longest_.count();
    }

  private:
    void watch() {
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> heldSince;
        while (!stopping_) {
            const auto now = Clock::now();
            if (sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) == SQLITE_OK) {
                sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
                heldSince.reset();
            } else if (!heldSince) {
                heldSince = now;
            } else {
                longest_ = std::max(longest_, std::chrono::duration<double>(now - *heldSince));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    sqlite3* db_ = nullptr;
    std::thread watcher_;
    std::atomic<bool> stopping_ = false;
    std::chrono::duration<double> longest_{0};
};

// Times `operation` on a fresh copy of `source` per iteration.
template <typename Operation>
void onFreshCopies(benchmark::State& state, const fs::path& source, Operation operation) {
    const fs::path copy = workFolder(source) / "history-store-bench.sqlite";
    double longestHold = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyDatabase(source, copy);
        auto service = openService(copy);
        LockWatch watch(copy);
        state.ResumeTiming();
        operation(*service);
        state.PauseTiming();
        longestHold = std::max(longestHold, watch.stop());
        service.reset();
        state.ResumeTiming();
    }
    removeDatabase(copy);
    state.counters["longest_lock_hold_s"] = longestHold;
}

// Runs `body` with the fixture, or skips the benchmark without one.
template <typename Body>
void withFixture(benchmark::State& state, Body body) {
    const auto fixture = fixtureDatabasePath();
    if (!fixture) {
        return skipWithoutFixture(state);
    }
    body(*fixture);
}

void deleteAll(benchmark::State& state) {
    withFixture(state, [&](const fs::path& fixture) {
        onFreshCopies(state, fixture, [](DataService& service) { service.deleteAll(); });
    });
}

void deleteAllHistory(benchmark::State& state) {
    withFixture(state, [&](const fs::path& fixture) {
        onFreshCopies(state, fixture, [](DataService& service) { service.deleteAllHistory(); });
    });
}

void deleteCommandWith100000Runs(benchmark::State& state) {
    withFixture(state, [&](const fs::path& fixture) {
        const fs::path source =
            preparedCopy(fixture, "history-store-bench-repeated", giveOneCommandManyRuns);
        onFreshCopies(state, source, [&](DataService& service) {
            const auto ids = service.deleteHistory(DataService::byCommands, {repeatedCommand});
            if (static_cast<int64_t>(ids.size()) != repeatedRuns) {
                state.SkipWithError("the command did not have 100,000 runs");
            }
        });
    });
}

void historyMigration(benchmark::State& state) {
    withFixture(state, [&](const fs::path& fixture) {
        const fs::path source =
            preparedCopy(fixture, "history-store-bench-uploaded", markEveryRowUploaded);
        bool stored = true;
        onFreshCopies(state, source, [&](DataService& service) {
            std::atomic<bool> started = false;
            std::thread record([&] {
                auto recorder = openService(service.database().path());
                while (!started) {
                    std::this_thread::yield();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const HistoryItem item = HistoryItem::recorded(
                    "echo recorded during the migration", "zsh", "bench-session", 1,
                    Date(std::chrono::seconds(1'800'000'000)), 5, 0, "/tmp", "/tmp", "me",
                    "bench-host");
                const std::string id = recorder->saveHistoryWaitingForWriteLock(item);
                stored = stored && recorder->recordExists(id);
            });
            started = true;
            service.clearAllUploadedRecords("migration.historyV3", 1);
            record.join();
        });
        state.counters["record_stored"] = stored ? 1 : 0;
    });
}

// Reads `query` of a copy on which every row waits for upload.
void onEveryRowWaiting(benchmark::State& state, DatabaseResult (*query)(DataService& service)) {
    withFixture(state, [&](const fs::path& fixture) {
        const fs::path source =
            preparedCopy(fixture, "history-store-bench-waiting", makeEveryRowWait);
        auto service = openService(source);
        size_t rows = 0;
        for (auto _ : state) {
            rows = query(*service).rows.size();
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void uploadQueueEveryRowWaiting(benchmark::State& state) {
    onEveryRowWaiting(
        state, [](DataService& service) { return service.getNotUploadedHistoryRecords(false); });
}

void uploadQueueEveryRowWaitingOneStatement(benchmark::State& state) {
    onEveryRowWaiting(state, [](DataService& service) {
        return service.execute(
            "SELECT id, deleted FROM history\nWHERE uploadedTimestamp IS NULL \nORDER BY (deleted "
            "= 1) DESC, timestamp DESC\nLIMIT 1000");
    });
}

void uploadQueueOnlyDeletionsEveryRowWaiting(benchmark::State& state) {
    onEveryRowWaiting(
        state, [](DataService& service) { return service.getNotUploadedHistoryRecords(true); });
}

void commandSummaries(benchmark::State& state) {
    withFixture(state, [&](const fs::path& fixture) {
        auto service = openService(fixture);
        size_t summaries = 0;
        for (auto _ : state) {
            summaries = service->commandSummaries().size();
            benchmark::DoNotOptimize(summaries);
        }
        state.counters["commands"] = static_cast<double>(summaries);
    });
}

}  // namespace

BENCHMARK(deleteAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(deleteAllHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(deleteCommandWith100000Runs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(historyMigration)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(uploadQueueEveryRowWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadQueueEveryRowWaitingOneStatement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadQueueOnlyDeletionsEveryRowWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(commandSummaries)->Unit(benchmark::kMillisecond)->UseRealTime();
