#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "KorvaneKit/insights/InsightsPeriod.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/Date.h"

namespace benchmark {
class State;
}

// What the benchmark programs share about the fixture database that scripts/bench hands them
// in KORVANE_BENCH_DB (see scripts/bench).
namespace korvane::bench {

// The database KORVANE_BENCH_DB names; none when it names none, or nothing that exists.
std::optional<std::filesystem::path> fixtureDatabasePath();

// Ends a benchmark that cannot run without the fixture database, saying so.
void skipWithoutFixture(benchmark::State& state);

// A program's own view of the fixture database (connections, values it looked up), made by
// `open` from the database's path on first use and kept for the rest of the process, one per
// Fixture type; null without a fixture database.
template <typename Fixture>
Fixture* openedOnce(std::unique_ptr<Fixture> (*open)(const std::filesystem::path&)) {
    static const std::unique_ptr<Fixture> opened = [open] {
        const auto path = fixtureDatabasePath();
        return path ? open(*path) : nullptr;
    }();
    return opened.get();
}

// KORVANE_BENCH_WORK, else the folder of `database`: where copies of it go.
std::filesystem::path workFolder(const std::filesystem::path& database);

// Removes the database file at `path` with its journal, write-ahead log and shared memory.
void removeDatabase(const std::filesystem::path& path);

// Replaces the database at `to` by a copy of the file at `from`.
void copyDatabase(const std::filesystem::path& from, const std::filesystem::path& to);

// A data service on `path` as a process that uses the database opens it, without migrations
// (the fixture has the current schema).
std::unique_ptr<DataService> openService(const std::filesystem::path& path);

// The time of the newest run. Rolling periods end there rather than now, so that they cover
// the same rows on every day a benchmark runs.
Date newestRun(DataService& service);

// The calendar year, in the process's time zone, of the newest run `newest`.
InsightsPeriod yearOf(Date newest);

}  // namespace korvane::bench
