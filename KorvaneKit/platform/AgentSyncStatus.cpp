/*
 * Stores the agent's stop reason as one line. write removes the file for an empty reason, or else
 * writes the reason atomically, cut to longestReason bytes with line breaks turned into spaces.
 * read returns the first line of at most that many bytes, and treats a missing, unreadable or
 * empty file as no reason.
 */
#include "KorvaneKit/platform/AgentSyncStatus.h"

#include <algorithm>
#include <system_error>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::agentSyncStatus {

namespace {

// A reason is one line of a log's length; anything longer was not written by the agent.
constexpr size_t longestReason = 4096;

}  // namespace

std::filesystem::path file(const std::filesystem::path& container) {
    return container / "run" / (std::string(configuration::agentBundleIdentifier) + ".stopped");
}

void write(const std::filesystem::path& container, const std::string& reason) {
    const auto destination = file(container);
    if (reason.empty()) {
        std::error_code error;
        // A missing file is no error here, so clearing a reason that was never written succeeds.
        std::filesystem::remove(destination, error);
        if (error) {
            throw FileSystemError("Cannot remove " + destination.string() + ": " + error.message());
        }
        return;
    }
    // The folder must exist before AtomicFile creates its temporary file beside the destination.
    paths::createPrivateDirectories(destination.parent_path());
    std::string line = reason.substr(0, longestReason);
    // Example: "store\nlocked" is written as "store locked", which read returns whole.
    for (char& character : line) {
        if (character == '\n' || character == '\r') {
            character = ' ';
        }
    }
    AtomicFile out(destination);
    out.write(line + "\n");
    out.commit();
}

std::optional<std::string> read(const std::filesystem::path& container) {
    std::optional<std::string> text;
    try {
        text = readRegularFile(file(container));
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
    if (!text) {
        return std::nullopt;
    }
    text->resize(std::min(text->size(), longestReason));
    if (const auto end = text->find('\n'); end != std::string::npos) {
        text->resize(end);
    }
    if (text->empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace korvane::agentSyncStatus
