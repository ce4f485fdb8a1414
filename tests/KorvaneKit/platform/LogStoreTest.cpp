/*
 * Reads log files back into LogEntry values and checks the parsed fields. One test does this for
 * entries written by a Logger through the program's own store. One lists files by hand and mixes
 * in malformed lines and a missing file. One covers folders and files that cannot be read. Each
 * test works inside a temporary container or directory, so the store sees only what the test
 * wrote.
 */
#include "KorvaneKit/platform/LogStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Both optional arguments are left unset, so every entry of every listed file is collected, in the
// order the store visits them.
std::vector<LogEntry> allEntries(const LogStore& store) {
    std::vector<LogEntry> entries;
    store.forEachEntry(std::nullopt, std::nullopt,
                       [&](const LogEntry& entry) { entries.push_back(entry); });
    return entries;
}

}  // namespace

TEST(LogStore, ReadsBackWhatTheLoggerWroteOneEntryPerMessage) {
    TemporaryContainer container;
    // The one-second margin on each side keeps the date check from failing when the clock and the
    // stored millisecond value round differently.
    const auto before = Clock::now() - std::chrono::seconds(1);
    const Logger logger("org.example.subsystem", "Category - 1");
    // The public value holds a real newline and a literal backslash-n. The expected message keeps
    // both unchanged, so one call gives one entry even across lines. The private value comes back
    // only as "<private>".
    logger.notice("value {} and {}", Public("on two\nlines \\n"), Private("secret"));
    logger.error("count {}", 3);
    const auto after = Clock::now() + std::chrono::seconds(1);

    const auto entries = allEntries(LogStore::currentProgram());

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "value on two\nlines \\n and <private>");
    EXPECT_EQ(entries[0].level, LogLevel::notice);
    EXPECT_EQ(entries[0].subsystem, "org.example.subsystem");
    EXPECT_EQ(entries[0].category, "Category - 1");
    EXPECT_GE(entries[0].date, before);
    EXPECT_LE(entries[0].date, after);
    EXPECT_EQ(entries[1].message, "count 3");
    EXPECT_EQ(entries[1].level, LogLevel::error);
}

// Only two lines parse. In old.log a line is dropped for having no structure, month 13, an unknown
// level or no milliseconds. The last line of new.log has no trailing newline and is dropped as cut
// short.
TEST(LogStore, ReadsFilesInOrderSkippingWhatIsNotAnEntry) {
    TemporaryDirectory folder;
    {
        std::ofstream(folder / "old.log")
            << "2025-03-04T05:06:07.250Z info [a.b:C] 1 first\n"
            << "garbage without structure\n"
            << "2025-13-04T05:06:07.250Z info [a.b:C] 1 impossible month\n"
            << "2025-03-04T05:06:07.250Z chatty [a.b:C] 1 unknown level\n"
            << "2025-03-04T05:06:07Z info [a.b:C] 1 no milliseconds\n";
        std::ofstream(folder / "new.log")
            << "2025-03-04T05:06:08.000Z fault [a.b:C] 22 second\n"
            << "2025-03-04T05:06:09.000Z fault [a.b:C] 22 cut short wi";
    }
    // missing.log does not exist. Unlike a link or a folder, it is passed over without an
    // exception.
    const LogStore store({folder / "old.log", folder / "missing.log", folder / "new.log"});

    const auto entries = allEntries(store);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "first");
    // This is the first line's timestamp as milliseconds since the epoch, with its .250 fraction
    // kept as the last three digits.
    EXPECT_EQ(entries[0].date, Clock::time_point(std::chrono::milliseconds(1741064767250)));
    EXPECT_EQ(entries[1].message, "second");
    EXPECT_EQ(entries[1].level, LogLevel::fault);
}

TEST(LogStore, MissingFolderIsEmptyUnreadableFilesThrow) {
    TemporaryContainer container;
    // With no Logs folder in the container the store reports no entries rather than throwing.
    EXPECT_TRUE(allEntries(LogStore::currentProgram()).empty());

    // The folder's place taken by a file, and a log file that is a link: neither is read.
    { std::ofstream(container.path() / "Logs") << "not a folder"; }
    EXPECT_THROW(allEntries(LogStore::currentProgram()), LogStoreError);

    TemporaryDirectory folder;
    { std::ofstream(folder / "target.log") << "2025-03-04T05:06:07.250Z info [a.b:C] 1 x\n"; }
    fs::create_symlink(folder / "target.log", folder / "linked.log");
    EXPECT_THROW(allEntries(LogStore({folder / "linked.log"})), LogStoreError);
    fs::create_directory(folder / "directory.log");
    EXPECT_THROW(allEntries(LogStore({folder / "directory.log"})), LogStoreError);
}
