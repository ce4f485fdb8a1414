#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// One row of the history table, as a shell hook's tool run stored it.
struct StoredCommand {
    std::int64_t histId = 0;
    std::string cmd;
    std::optional<std::int64_t> exitCode;
    std::optional<std::int64_t> elapsed;
    double timestamp = 0;
    bool timed = false;  // whether the row has a start time at all
    std::string pwd;
    std::string toPwd;
    std::string sessionId;
    std::string user;
    std::string host;
    std::string shell;
};

// The rows of the history table in `database`, by histId; none while the file or the table
// does not exist yet.
std::vector<StoredCommand> storedCommands(const std::filesystem::path& database);

// Polls `database` until it holds at least `count` rows (the hooks store in the background),
// at most `timeout`; returns what it holds then.
std::vector<StoredCommand> waitForStoredCommands(
    const std::filesystem::path& database, size_t count,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Polls `database` until it holds a row of each of `commands`, at most `timeout`; returns what
// it holds then. Where imports store rows too, a count of rows can be reached without the
// hook's.
std::vector<StoredCommand> waitForStoredCommands(
    const std::filesystem::path& database, const std::vector<std::string>& commands,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace korvane::testing
