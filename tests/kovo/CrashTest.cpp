// kovo killed (SIGKILL) at random moments of its writes: the database it leaves behind is
// consistent, holds exactly what was committed, and takes the next run as if nothing had
// happened. The random moments are printed with each failure, so that one can be replayed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ImportOutcomeLine.h"
#include "KorvaneKit/storage/Database.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t rowsPerCommit = 10'000;
constexpr int importLines = 45'000;  // four full batches and a last one of 5,000

// The state of the database as a fresh connection finds it.
class DatabaseCheck {
  public:
    explicit DatabaseCheck(const fs::path& path) : database_(path, false) {
        database_.openDatabase();
    }

    DatabaseResult query(const std::string& sql,
                         const std::vector<DatabaseValue>& parameters = {}) {
        return database_.execute(sql, parameters);
    }

    // Killed before the schema was committed, the file has no tables; the next run creates
    // them.
    bool hasSchema() {
        return query("SELECT count(*) FROM sqlite_master WHERE name = 'history'").rows[0][0] ==
               DatabaseValue::fromInt64(1);
    }

    void expectConsistent() {
        EXPECT_EQ(query("PRAGMA integrity_check").rows[0][0].text(), "ok");
        if (hasSchema()) {
            EXPECT_NO_THROW(
                query("INSERT INTO history_fts(history_fts) VALUES('integrity-check')"));
        }
    }

  private:
    Database database_;
};

std::chrono::milliseconds randomMoment(std::mt19937& random, std::chrono::milliseconds span) {
    std::uniform_int_distribution<int64_t> pick(0, span.count());
    return std::chrono::milliseconds(pick(random));
}

// For a run that is killed at a random moment: one killed while the sanitizer build checks for
// leaks at its exit cannot finish the check and reports that it could not read its registers,
// which would fail the suite for a kill that the test meant. Runs that end by themselves are
// still checked.
using Environment = std::map<std::string, std::optional<std::string>>;
Environment withoutLeakCheck() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0"}};
}

unsigned int seed() {
    const unsigned int value = std::random_device{}();
    std::cout << "random seed " << value << "\n";
    return value;
}

}  // namespace

TEST(Crash, KilledImportLeavesExactlyItsCommittedBatches) {
    TemporaryDirectory work;
    const fs::path listing = work / "listing";
    {
        std::ofstream file(listing);
        for (int line = 1; line <= importLines; ++line) {
            file << "  " << line << "  " << 1'600'000'000 + line << " make target-" << line << "\n";
        }
    }
    const std::vector<std::string> import{builtProgram("kovo").string(), "import", "--shell",
                                          "bash"};

    // How long a whole import takes here, into an empty database.
    std::chrono::milliseconds importTime;
    {
        TemporaryContainer timing;
        const auto started = Clock::now();
        SpawnedProcess whole(import, listing, work / "whole");
        ASSERT_EQ(whole.wait(), 0) << whole.standardError();
        importTime = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    }

    // Imports into empty databases, each killed at a random moment: the rows are always the
    // listing's first lines up to a commit, never part of a batch.
    std::mt19937 random(seed());
    constexpr int runs = 5;
    for (int run = 0; run < runs; ++run) {
        TemporaryContainer container;
        const auto moment = randomMoment(random, importTime);
        SCOPED_TRACE("run " + std::to_string(run) + " killed after " +
                     std::to_string(moment.count()) + " ms");
        {
            SpawnedProcess killed(import, listing, work / ("run" + std::to_string(run)),
                                  withoutLeakCheck());
            std::this_thread::sleep_for(moment);
            killed.kill(SIGKILL);
            killed.wait();
        }
        int64_t rows = 0;
        if (fs::exists(container.databasePath())) {
            DatabaseCheck check(container.databasePath());
            check.expectConsistent();
            if (check.hasSchema()) {
                const auto counts = check
                                        .query(
                                            "SELECT count(*), count(DISTINCT histId), min(histId), "
                                            "max(histId) FROM "
                                            "history")
                                        .rows[0];
                rows = counts[0].number().value_or(-1);
                EXPECT_TRUE(rows % rowsPerCommit == 0 || rows == importLines) << rows;
                EXPECT_EQ(counts[1].number(), rows);
                if (rows > 0) {
                    EXPECT_EQ(counts[2].number(), 1);
                    EXPECT_EQ(counts[3].number(), rows);
                }
            }
        }
        std::cout << "run " << run << " killed after " << moment.count() << " ms of "
                  << importTime.count() << ": " << rows << " rows\n";

        if (run == runs - 1) {
            // A run to the end after the crash stores the whole listing, once.
            SpawnedProcess last(import, listing, work / "last");
            EXPECT_EQ(last.wait(), 0);
            EXPECT_EQ(last.standardError(), importOutcomeLine(importLines - rows, rows));
            DatabaseCheck check(container.databasePath());
            check.expectConsistent();
            EXPECT_EQ(check.query("SELECT count(*), count(DISTINCT histId) FROM history").rows[0],
                      (std::vector<DatabaseValue>{DatabaseValue::fromInt64(importLines),
                                                  DatabaseValue::fromInt64(importLines)}));
        }
    }
}

TEST(Crash, KilledRecordLosesAtMostItsOwnCommand) {
    TemporaryContainer container;
    TemporaryDirectory work;
    const auto kovo = builtProgram("kovo").string();
    // Small commands and large ones, whose write takes long enough to be caught in the middle.
    const auto commandText = [](int lane, int number) {
        std::string text = "echo lane " + std::to_string(lane) + " run " + std::to_string(number);
        if (number % 2 == 0) {
            text += " " + std::string(2'000'000, 'z');
        }
        return text;
    };
    const auto commandFile = [&](int lane, int number) {
        const fs::path path =
            work / ("command-" + std::to_string(lane) + "-" + std::to_string(number));
        std::ofstream(path) << commandText(lane, number);
        return path;
    };
    const auto record = [&](int lane, int number) {
        return std::vector<std::string>{kovo,        "record",
                                        "--shell",   "zsh",
                                        "--session", "lane-" + std::to_string(lane),
                                        "--number",  std::to_string(number)};
    };

    // How long one run of the large kind takes here.
    const auto started = Clock::now();
    {
        SpawnedProcess timing(record(99, 2), commandFile(99, 2), work / "timing");
        ASSERT_EQ(timing.wait(), 0);
    }
    const auto recordTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);

    // Four shells side by side; every large run is killed at a random moment of its life or
    // just after it (the write comes last, so the moments lean towards the end).
    constexpr int lanes = 4;
    constexpr int runs = 12;
    const unsigned int laneSeed = seed();
    std::vector<std::set<int>> killed(lanes);
    std::vector<std::vector<std::string>> failures(lanes);
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        threads.emplace_back([&, lane] {
            std::mt19937 random(laneSeed + lane);
            for (int number = 1; number <= runs; ++number) {
                SpawnedProcess process(record(lane, number), commandFile(lane, number),
                                       work / ("out-" + std::to_string(lane)),
                                       number % 2 == 0 ? withoutLeakCheck() : Environment{});
                if (number % 2 == 0) {
                    std::this_thread::sleep_for(recordTime / 4 + randomMoment(random, recordTime));
                    process.kill(SIGKILL);
                }
                const int status = process.wait();
                if (status == 128 + SIGKILL) {
                    killed[lane].insert(number);
                } else if (status != 0) {
                    failures[lane].push_back("run " + std::to_string(number) + ": status " +
                                             std::to_string(status));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& lane : failures) {
        for (const auto& failure : lane) {
            ADD_FAILURE() << failure;
        }
    }

    DatabaseCheck check(container.databasePath());
    check.expectConsistent();
    int killedButStored = 0;
    for (int lane = 0; lane < lanes; ++lane) {
        for (int number = 1; number <= runs; ++number) {
            const auto stored = check
                                    .query(
                                        "SELECT count(*), max(cmd = ?) FROM history WHERE "
                                        "sessionId = ? AND histId = ?",
                                        {DatabaseValue::fromString(commandText(lane, number)),
                                         DatabaseValue::fromString("lane-" + std::to_string(lane)),
                                         DatabaseValue::fromInt64(number)})
                                    .rows[0];
            const int64_t count = stored[0].number().value_or(-1);
            if (killed[lane].count(number) != 0) {
                EXPECT_LE(count, 1) << "lane " << lane << " run " << number;
                killedButStored += count == 1 ? 1 : 0;
            } else {
                EXPECT_EQ(count, 1) << "lane " << lane << " run " << number;
            }
            if (count == 1) {
                EXPECT_EQ(stored[1].number(), 1) << "lane " << lane << " run " << number;
            }
        }
    }

    size_t killedRuns = 0;
    for (const auto& lane : killed) {
        killedRuns += lane.size();
    }
    std::cout << killedRuns << " runs killed within " << recordTime.count() << " ms, "
              << killedButStored << " of them had stored their command\n";

    // The next command after all of it is stored as usual.
    const auto after = runKovo({"record", "--shell", "zsh", "--session", "after"},
                               {.standardInput = "ls", .environment = {}, .workingDirectory = {}});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(check.query("SELECT count(*) FROM history WHERE sessionId = 'after'").rows[0][0],
              DatabaseValue::fromInt64(1));
}
