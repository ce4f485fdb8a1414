#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "Korvane/preferences/LogExport.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "support/Process.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// Export options over a private folder of the test, the real logger and a counted writer.
struct LogExportSetup {
    TemporaryDirectory temporary;
    std::filesystem::path folder = temporary / "private";
    std::shared_ptr<std::atomic<int>> writes = std::make_shared<std::atomic<int>>(0);

    LogExportOptions options(std::chrono::seconds helperTimeout = std::chrono::seconds(30)) const {
        LogExportOptions options = LogExportOptions::standard();
        options.folder = [folder = folder] { return folder; };
        options.helperTimeout = helperTimeout;
        options.writeLogs = [writes = writes, real = options.writeLogs](
                                int descriptor, std::optional<Date> since, bool include) {
            ++*writes;
            real(descriptor, since, include);
        };
        return options;
    }

    // The files left in the private folder.
    size_t filesLeft() const {
        if (!std::filesystem::exists(folder)) {
            return 0;
        }
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                 std::filesystem::directory_iterator()));
    }
};

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline mode_t fileMode(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The stand-in agent: the helper program holding the agent's presence and answering `count`
// log requests with the library's own answer. Returns once it listens.
inline std::future<ProcessResult> startStandInAgent(int count) {
    auto listening = ProcessNotification::notifications("KorvaneKitHelper.listening");
    auto agent = std::async(std::launch::async, [count] {
        return runProcess(
            {builtProgram("KorvaneKitHelper").string(), "answer-logs", std::to_string(count)});
    });
    StopAfter limit(std::chrono::seconds(30));
    EXPECT_TRUE(listening.next(limit.token()));
    return agent;
}

}  // namespace korvane::testing
