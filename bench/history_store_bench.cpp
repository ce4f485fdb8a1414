// The history store's heavy operations on the 1,000,000-row fixture: delete-all, deleting
// every run of a command that ran 100,000 times, the upload queue when every row waits, and
// the per-command summaries of the secret finder.
//
// Reads the database that KORVANE_BENCH_DB names (a fresh copy of the fixture, set by
// scripts/bench) and never changes it: every benchmark that writes works on copies in
// KORVANE_BENCH_WORK (default: the database's folder), made again before each iteration.
//
// Besides time, the writes report `longest_lock_hold_s`: the longest stretch in which another
// connection could not take the write lock, as a shell hook's `kovo record` would try to.
// Targets: delete-all under 3 s; no stretch of 5 s or more (the busy timeout of a record).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"

using namespace korvane;
namespace fs = std::filesystem;

namespace {

constexpr const char* repeatedCommand = "make bench-target";
constexpr int64_t repeatedRuns = 100'000;

fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

fs::path benchDatabase() {
    const fs::path path = environmentPath("KORVANE_BENCH_DB");
    if (path.empty() || !fs::exists(path)) {
        throw std::runtime_error("KORVANE_BENCH_DB must name the fixture database (scripts/bench)");
    }
    return path;
}

fs::path workFolder() {
    const fs::path work = environmentPath("KORVANE_BENCH_WORK");
    return work.empty() ? benchDatabase().parent_path() : work;
}

void removeDatabase(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix);
    }
}

void copyDatabase(const fs::path& from, const fs::path& to) {
    removeDatabase(to);
    fs::copy_file(from, to);
}

std::unique_ptr<DataService> openService(const fs::path& path) {
    auto database = std::make_unique<Database>(path, false);
    database->openDatabase();
    return std::make_unique<DataService>(std::move(database), true);
}

// Folds the write-ahead log into the file so that a plain copy of the file is complete.
void checkpoint(DataService& service) {
    service.execute("PRAGMA wal_checkpoint(TRUNCATE);");
}

// A copy of the fixture prepared once by `prepare` and kept for the run.
fs::path preparedCopy(const std::string& name, void (*prepare)(DataService&)) {
    const fs::path path = workFolder() / (name + ".sqlite");
    if (!fs::exists(path)) {
        copyDatabase(benchDatabase(), path);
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
    const fs::path copy = workFolder() / "history-store-bench.sqlite";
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

void deleteAll(benchmark::State& state) {
    onFreshCopies(state, benchDatabase(), [](DataService& service) { service.deleteAll(); });
}

void deleteAllHistory(benchmark::State& state) {
    onFreshCopies(state, benchDatabase(), [](DataService& service) { service.deleteAllHistory(); });
}

void deleteCommandWith100000Runs(benchmark::State& state) {
    const fs::path source = preparedCopy("history-store-bench-repeated", giveOneCommandManyRuns);
    onFreshCopies(state, source, [](DataService& service) {
        const auto ids = service.deleteHistory(DataService::byCommands, {repeatedCommand});
        if (static_cast<int64_t>(ids.size()) != repeatedRuns) {
            throw std::runtime_error("deleted " + std::to_string(ids.size()) + " runs");
        }
    });
}

void uploadQueueEveryRowWaiting(benchmark::State& state) {
    auto service = openService(preparedCopy("history-store-bench-waiting", makeEveryRowWait));
    for (auto _ : state) {
        benchmark::DoNotOptimize(service->getNotUploadedHistoryRecords(false));
    }
}

// The same queue as one statement over all groups, for comparison.
void uploadQueueEveryRowWaitingOneStatement(benchmark::State& state) {
    auto service = openService(preparedCopy("history-store-bench-waiting", makeEveryRowWait));
    for (auto _ : state) {
        benchmark::DoNotOptimize(service->execute(
            "SELECT id, deleted FROM history\nWHERE uploadedTimestamp IS NULL \nORDER BY (deleted "
            "= 1) DESC, timestamp DESC\nLIMIT 1000"));
    }
}

void uploadQueueOnlyDeletionsEveryRowWaiting(benchmark::State& state) {
    auto service = openService(preparedCopy("history-store-bench-waiting", makeEveryRowWait));
    for (auto _ : state) {
        benchmark::DoNotOptimize(service->getNotUploadedHistoryRecords(true));
    }
}

void commandSummaries(benchmark::State& state) {
    auto service = openService(benchDatabase());
    for (auto _ : state) {
        benchmark::DoNotOptimize(service->commandSummaries());
    }
}

}  // namespace

BENCHMARK(deleteAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(deleteAllHistory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(deleteCommandWith100000Runs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(uploadQueueEveryRowWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadQueueEveryRowWaitingOneStatement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadQueueOnlyDeletionsEveryRowWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(commandSummaries)->Unit(benchmark::kMillisecond)->UseRealTime();
