/*
 * Reads the fixture and work-folder paths from the environment, and copies or removes a database
 * file together with its side files. It also opens a data service on a path. From that service it
 * derives the newest run's time and the run's calendar year.
 */
#include "bench/support/BenchDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace korvane::bench {

namespace fs = std::filesystem;

std::optional<fs::path> fixtureDatabasePath() {
    const char* path = std::getenv("KORVANE_BENCH_DB");
    // An empty value counts as unset, so a blank KORVANE_BENCH_DB skips the benchmarks instead of
    // failing them.
    if (path == nullptr || *path == '\0' || !fs::exists(path)) {
        return std::nullopt;
    }
    return fs::path(path);
}

void skipWithoutFixture(benchmark::State& state) {
    state.SkipWithError("KORVANE_BENCH_DB is not set");
}

fs::path workFolder(const fs::path& database) {
    const char* work = std::getenv("KORVANE_BENCH_WORK");
    return work != nullptr && *work != '\0' ? fs::path(work) : database.parent_path();
}

void removeDatabase(const fs::path& path) {
    // The empty suffix removes the database file itself, and fs::remove just returns false for a
    // file that is missing.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(path.string() + suffix);
    }
}

void copyDatabase(const fs::path& from, const fs::path& to) {
    // copy_file with default options throws when `to` exists, so the old file and its side files
    // go first.
    removeDatabase(to);
    fs::copy_file(from, to);
}

std::unique_ptr<DataService> openService(const fs::path& path) {
    auto database = std::make_unique<Database>(path, false);
    database->openDatabase();
    return std::make_unique<DataService>(std::move(database), false);
}

Date newestRun(DataService& service) {
    const auto newest = service.execute("SELECT MAX(timestamp) FROM history");
    // MAX over an empty table still yields one row holding NULL, which falls back to now.
    return newest.rows.at(0).at(0).date().value_or(dateNow());
}

InsightsPeriod yearOf(Date newest) {
    // A date without Unix time becomes 0 seconds, and tm_year counts from 1900: 124 gives 2024.
    const std::time_t seconds = unixSeconds(newest).value_or(0);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return InsightsPeriod::year(local.tm_year + 1900);
}

}  // namespace korvane::bench
