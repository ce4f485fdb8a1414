#include "KorvaneKit/platform/LogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "KorvaneKit/platform/LogStore.h"
#include "support/ForkedProcess.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::ForkedProcess;
using korvane::testing::TemporaryContainer;
namespace fs = std::filesystem;

namespace {

// An entry as the logger formats it, so that the log store reads it back.
std::string entry(const std::string& message) {
    return "2025-03-04T05:06:07.250Z notice [org.example.test:LogFile] 1 " + message;
}

std::string message(const std::string& writer, int index) {
    return writer + " line " + std::to_string(index);
}

std::vector<std::string> messagesIn(const std::vector<fs::path>& files) {
    std::vector<std::string> messages;
    LogStore(files).forEachEntry(std::nullopt, std::nullopt,
                                 [&](const LogEntry& read) { messages.push_back(read.message); });
    return messages;
}

struct LogFiles {
    fs::path previous;
    fs::path current;
    explicit LogFiles(const TemporaryContainer& container)
        : previous(container.path() / "Logs" / "korvane.1.log"),
          current(container.path() / "Logs" / "korvane.log") {}
    // Both files, oldest entry first.
    std::vector<std::string> messages() const { return messagesIn({previous, current}); }
};

bool contains(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

TEST(LogFile, FullFileBecomesThePreviousOneAndWritingGoesOnInAFreshOne) {
    TemporaryContainer container;
    const LogFiles files(container);
    constexpr off_t cap = 1000;
    LogFile log(cap, 1h);
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i) {
        written.push_back(message("only", i));
        log.write(LogLevel::notice, entry(written.back()));
    }

    // Rotated more than once: what is left is the newest entries, in order, without a gap,
    // one full previous file and the current one, both within the cap.
    ASSERT_TRUE(fs::exists(files.previous));
    EXPECT_LE(fs::file_size(files.previous), static_cast<uintmax_t>(cap));
    EXPECT_GT(fs::file_size(files.previous), static_cast<uintmax_t>(cap) - entry("x").size() - 10);
    EXPECT_LE(fs::file_size(files.current), static_cast<uintmax_t>(cap));
    const auto kept = LogStore::currentProgram();
    std::vector<std::string> read;
    kept.forEachEntry(std::nullopt, std::nullopt,
                      [&](const LogEntry& entry) { read.push_back(entry.message); });
    ASSERT_FALSE(read.empty());
    ASSERT_LT(read.size(), written.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(),
                           written.end() - static_cast<std::ptrdiff_t>(read.size())));
}

TEST(LogFile, FileLeftFullByAnEarlierRunIsMovedAwayAtTheFirstEntry) {
    TemporaryContainer container;
    const LogFiles files(container);
    fs::create_directories(files.current.parent_path());
    { std::ofstream(files.current) << entry("earlier run") << "\n" << std::string(990, 'x'); }

    LogFile log(1000, 1h);
    log.write(LogLevel::error, entry("this run"));

    EXPECT_EQ(messagesIn({files.previous}), std::vector<std::string>{"earlier run"});
    EXPECT_EQ(messagesIn({files.current}), std::vector<std::string>{"this run"});
}

// Two LogFile objects stand for two processes appending to one file. After the first moves
// the full file away, the second must follow it to the fresh file, either at its next look
// (when it looks at every entry) or at the latest when its own count reaches the cap; it must
// not move the fresh file over the full one.
TEST(LogFile, WriterFollowsTheRotationOfAnotherInsteadOfRepeatingIt) {
    // Enough for the follower to reach the cap by its own count, too few to fill the new file.
    constexpr int followingLines = 10;
    for (const auto interval :
         {std::chrono::steady_clock::duration(0s), std::chrono::steady_clock::duration(1h)}) {
        SCOPED_TRACE(::testing::Message() << "looking every " << interval.count() << " ticks");
        TemporaryContainer container;
        const LogFiles files(container);
        LogFile rotating(1000, 1h);
        LogFile following(1000, interval);
        int rotatingLines = 0;
        const auto writeRotating = [&] {
            rotating.write(LogLevel::notice, entry(message("rotating", ++rotatingLines)));
        };
        // The follower opens the file most of the way to the cap, so that its own count
        // reaches the cap a few entries after the rotation.
        while (rotatingLines < 10) {
            writeRotating();
        }
        following.write(LogLevel::notice, entry(message("following", 0)));
        while (!fs::exists(files.previous)) {
            writeRotating();
            ASSERT_LT(rotatingLines, 100);
        }
        for (int i = 1; i <= followingLines; ++i) {
            following.write(LogLevel::notice, entry(message("following", i)));
        }

        const auto messages = files.messages();
        for (int i = 1; i <= rotatingLines; ++i) {
            EXPECT_TRUE(contains(messages, message("rotating", i))) << i;
        }
        for (int i = 0; i <= followingLines; ++i) {
            EXPECT_EQ(std::count(messages.begin(), messages.end(), message("following", i)), 1)
                << i;
        }
        const auto current = messagesIn({files.current});
        EXPECT_TRUE(contains(current, message("following", followingLines)));
        if (interval == 0s) {
            EXPECT_TRUE(contains(current, message("following", 1)));
        }
    }
}

// Processes that all find the file full at the same moment: exactly one moves it away, so
// none of its entries is lost, and every entry of every process is kept once.
TEST(LogFile, ProcessesReachingTheCapTogetherMoveTheFileAwayOnce) {
    constexpr off_t cap = 16 * 1024;
    constexpr int processes = 16;
    constexpr int linesEach = 10;
    const auto lineSize = static_cast<off_t>(entry(message("process 0", 0)).size() + 1);
    // An entry that fills the file so far that the first entries of all processes still fit,
    // and with half an entry to spare.
    const std::string earlier =
        "earlier " + std::string(static_cast<size_t>(cap - processes * lineSize - lineSize / 2) -
                                     entry("earlier ").size() - 1,
                                 'x');
    // The moment when two processes both find the file full and not yet moved is short;
    // several rounds make a file moved over the full one likely to show.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        TemporaryContainer container;
        const LogFiles files(container);
        fs::create_directories(files.current.parent_path());
        { std::ofstream(files.current) << entry(earlier) << "\n"; }

        std::vector<std::unique_ptr<ForkedProcess>> writers;
        for (int p = 0; p < processes; ++p) {
            writers.push_back(
                std::make_unique<ForkedProcess>([p](const ForkedProcess::Child& child) {
                    // Looking at the file before every entry, each process finds it full with
                    // its first entry after the start.
                    LogFile log(cap, 0s);
                    log.write(LogLevel::notice, entry(message("process " + std::to_string(p), 0)));
                    child.waitForStart();
                    for (int i = 1; i < linesEach; ++i) {
                        log.write(LogLevel::notice,
                                  entry(message("process " + std::to_string(p), i)));
                    }
                    return 0;
                }));
        }
        for (auto& writer : writers) {
            writer->start();
        }
        for (auto& writer : writers) {
            ASSERT_EQ(writer->wait(), 0);
        }

        ASSERT_TRUE(fs::exists(files.previous));
        const auto messages = files.messages();
        EXPECT_TRUE(contains(messages, earlier));
        for (int p = 0; p < processes; ++p) {
            for (int i = 0; i < linesEach; ++i) {
                const auto line = message("process " + std::to_string(p), i);
                EXPECT_EQ(std::count(messages.begin(), messages.end(), line), 1) << line;
            }
        }
    }
}

TEST(LogFile, ReopenedLogGoesToTheContainerOfTheMomentOnTheSameDescriptor) {
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    LogFile log;
    TemporaryContainer first;
    log.write(LogLevel::notice, entry("in the first"));
    {
        TemporaryContainer second;
        log.write(LogLevel::notice, entry("still in the first: the file is kept open"));
        const auto before = openFiles();
        log.reopen();
        log.write(LogLevel::notice, entry("in the second"));
        EXPECT_EQ(openFiles(), before);
        EXPECT_EQ(LogFiles(second).messages(), std::vector<std::string>{"in the second"});
    }
    EXPECT_EQ(
        LogFiles(first).messages(),
        (std::vector<std::string>{"in the first", "still in the first: the file is kept open"}));
}
