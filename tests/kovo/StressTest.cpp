// Many shells recording at once while a whole history is imported, a frequent command is
// deleted and searches run: nothing is lost, nothing is stored twice, no process fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ImportOutcomeLine.h"
#include "KorvaneKit/storage/DataService.h"
#include "kovo/Environment.h"
#include "kovo/ImportRowID.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr int shells = 32;
// Under the sanitizers an import of 200,000 lines alone takes a minute of two processors.
constexpr int importLines = sanitized ? 100'000 : 200'000;
const std::string frequentCommand = "git status";

// Commands per shell. A recording run costs about 20 ms of processor time in the debug build and
// 200 ms under the sanitizers (their start included), so the full load of 1,000 per shell would
// take CI's two cores hours; what finds the races is every shell recording while the import
// and the delete run. KORVANE_STRESS_COMMANDS_PER_SHELL sets the full figure for a run by hand.
int commandsPerShell() {
    if (const char* value = std::getenv("KORVANE_STRESS_COMMANDS_PER_SHELL")) {
        return std::atoi(value);
    }
    return sanitized ? 12 : 40;
}

std::string recordedCommand(int shell, int number) {
    return "echo shell " + std::to_string(shell) + " command " + std::to_string(number);
}

int64_t importStart(int line) {
    return 1'600'000'000 + line;
}

// Every fifth line runs the frequent command, the others one of many.
std::string importedCommand(int line) {
    return line % 5 == 0 ? frequentCommand : "make target-" + std::to_string(line);
}

std::string importListing() {
    std::string listing;
    listing.reserve(static_cast<size_t>(importLines) * 48);
    for (int line = 1; line <= importLines; ++line) {
        listing += "  " + std::to_string(line) + "  " + std::to_string(importStart(line)) +
                   "  0:01  " + importedCommand(line) + "\n";
    }
    return listing;
}

}  // namespace

TEST(Stress, ShellsRecordWhileAnImportADeleteAndSearchesRun) {
    TemporaryContainer container;
    { DataService created; }
    const int perShell = commandsPerShell();
    std::atomic<int> failures = 0;
    std::atomic<bool> recordingDone = false;
    std::mutex reportMutex;
    std::map<std::string, std::vector<std::string>> reports;  // the first few of each kind
    const auto fail = [&](const std::string& what, const ProcessResult& result) {
        ++failures;
        std::lock_guard lock(reportMutex);
        if (auto& kind = reports[what]; kind.size() < 5) {
            // The end of standard error holds the reason; a waiting writer logs many lines.
            const auto& error = result.standardError;
            kind.push_back(what + ": status " + std::to_string(result.status) + ", " +
                           error.substr(error.size() > 2000 ? error.size() - 2000 : 0));
        }
    };

    std::thread importer([&] {
        const auto result =
            runKovo({"import", "--shell", "zsh"}, {.standardInput = importListing()});
        if (result.status != 0 || result.standardError != importOutcomeLine(importLines)) {
            fail("import", result);
        }
    });

    std::vector<std::string> deletedIds;
    std::thread deleter([&] {
        // Once the import has committed a batch, so that the delete meets rows and a
        // running import alike.
        DataService service;
        const auto started = std::chrono::steady_clock::now();
        while (service.countHistory({frequentCommand}) == 0 &&
               std::chrono::steady_clock::now() - started < std::chrono::minutes(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        try {
            deletedIds = service.deleteHistory(DataService::byCommands, {frequentCommand});
        } catch (const std::exception& error) {
            fail("delete", {.standardError = error.what()});
        }
    });

    std::thread searcher([&] {
        while (!recordingDone) {
            for (const auto& words :
                 std::vector<std::vector<std::string>>{{"search", "-l", "5", "echo"},
                                                       {"search", "-l", "5", "git", "status"},
                                                       {"search", "-l", "5", "make*"}}) {
                const auto result = runKovo(words);
                if (result.status != 0 || !result.standardError.empty()) {
                    fail("search", result);
                }
            }
            // A person searching, not a loop that starves the writers of processor time.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    std::vector<std::thread> recorders;
    for (int shell = 0; shell < shells; ++shell) {
        recorders.emplace_back([&, shell] {
            for (int number = 1; number <= perShell; ++number) {
                const auto result = runKovo(
                    {"record", "--shell", "zsh", "--session", "stress-" + std::to_string(shell),
                     "--number", std::to_string(number), "--duration-ms", "12", "--exit-code", "0"},
                    {.standardInput = recordedCommand(shell, number) + "\n",
                     // Recording fails silently, as a shell hook must; its log says why.
                     .environment = {{"KORVANE_LOG_STDERR", "1"}}});
                if (result.status != 0) {
                    fail("record", result);
                }
            }
        });
    }
    for (auto& recorder : recorders) {
        recorder.join();
    }
    recordingDone = true;
    searcher.join();
    importer.join();
    deleter.join();

    EXPECT_EQ(failures, 0);
    for (const auto& [kind, failed] : reports) {
        for (const auto& report : failed) {
            ADD_FAILURE() << report;
        }
    }

    DataService service;
    // Every recorded command, exactly once.
    std::map<std::string, int64_t> recorded;
    for (const auto& row :
         service
             .execute("SELECT cmd, count(*) FROM history WHERE sessionId LIKE 'stress-%' "
                      "GROUP BY cmd")
             .rows) {
        recorded[row[0].text().value_or("")] = row[1].number().value_or(0);
    }
    EXPECT_EQ(recorded.size(), static_cast<size_t>(shells * perShell));
    for (int shell = 0; shell < shells; ++shell) {
        for (int number = 1; number <= perShell; ++number) {
            EXPECT_EQ(recorded[recordedCommand(shell, number)], 1) << shell << " " << number;
        }
    }

    // Every imported line, under the identifier the import gives it: its command, or a
    // tombstone where the delete reached it.
    std::map<std::string, std::pair<std::optional<std::string>, int64_t>> rows;
    for (const auto& row : service.execute("SELECT id, cmd, deleted FROM history").rows) {
        rows[row[0].text().value_or("")] = {row[1].text(), row[2].number().value_or(-1)};
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(importLines + shells * perShell));
    const std::set<std::string> deleted(deletedIds.begin(), deletedIds.end());
    EXPECT_FALSE(deleted.empty());
    const std::string idHostName = kovo::hostName();
    int64_t frequentLeft = 0;
    for (int line = 1; line <= importLines; ++line) {
        const auto id =
            kovo::importRowID(dateFromSecondsSince1970(importStart(line)), line, idHostName);
        const auto found = rows.find(id);
        ASSERT_NE(found, rows.end()) << "line " << line;
        const auto& [cmd, isDeleted] = found->second;
        if (deleted.count(id) != 0) {
            EXPECT_EQ(isDeleted, 1) << "line " << line;
            EXPECT_FALSE(cmd.has_value()) << "line " << line;
        } else {
            EXPECT_EQ(isDeleted, 0) << "line " << line;
            EXPECT_EQ(cmd, importedCommand(line)) << "line " << line;
            frequentLeft += cmd == frequentCommand ? 1 : 0;
        }
    }
    // Only the frequent command was deleted, and only rows that the import had committed.
    for (const auto& id : deleted) {
        EXPECT_EQ(rows[id].second, 1);
    }
    EXPECT_EQ(static_cast<int64_t>(deleted.size()) + frequentLeft, importLines / 5);

    EXPECT_EQ(service.execute("PRAGMA integrity_check").rows[0][0].text(), "ok");
    EXPECT_NO_THROW(
        service.execute("INSERT INTO history_fts(history_fts) VALUES('integrity-check')"));
}
