/*
 * Tests LogWriter, which reads the entries of the container's log store, Logs/korvane.log and the
 * rotated korvane.1.log, and writes them one per line to a file descriptor. Entries are selected
 * by an optional since date and by whether other subsystems, such as com.example.system, are
 * included. Each line shows the UTC time stamp cut to whole seconds, then the level, subsystem,
 * category and message separated by " - ". Escaped newlines become real ones and invalid UTF-8 is
 * repaired. A failed write and an unreadable store throw different exceptions.
 */
#include "KorvaneKit/sync/LogWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KorvaneKit/platform/AtomicFile.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::ScopedEnvironment;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// The log files of this test program, as the logger writes them: an older rotated file and
// the current one. This program's own subsystem is "org.korvane.Korvane".
void writeFixedEntries(const fs::path& container) {
    // The rotated file holds the older entries; the output lists entries from both files in time
    // order.
    fs::create_directories(container / "Logs");
    std::ofstream(container / "Logs" / "korvane.1.log")
        << "2025-03-04T05:06:07.250Z debug [org.korvane.Korvane:Application] 10 first\n"
        << "2025-03-04T05:06:08.000Z info [com.example.system:Network] 10 from a library\n";
    // One category contains " - 12AB", and one message holds an escaped "\\n" that the writer
    // turns into a real newline.
    std::ofstream(container / "Logs" / "korvane.log")
        << "2025-03-04T05:06:09.999Z notice [org.korvane.KorvaneBackground:KorvaneSyncEngine] "
           "11 own prefix\n"
        << "2025-03-04T23:59:59.000Z error [org.korvane.Korvane:WindowModel - 12AB] 11 "
           "several\\nlines for <private>\n"
        << "2025-03-05T00:00:00.001Z fault [org.korvane.Korvane:Application] 11 fault\n";
}

// Writes into a fresh file and returns its contents, or "missing" if the file cannot be read.
std::string writtenLines(std::optional<Date> since, bool includeSystemLogs) {
    TemporaryDirectory folder;
    const auto file = folder / "out.log";
    // LogWriter receives only the open descriptor, not the path.
    const FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    LogWriter::write(descriptor.get(), since, includeSystemLogs);
    return readRegularFile(file).value_or("missing");
}

}  // namespace

TEST(LogWriter, WritesOneLineFormatForEveryLevelInUtc) {
    TemporaryContainer container;
    writeFixedEntries(container.path());
    // The machine's time zone does not move the time stamps.
    ScopedEnvironment zone("TZ", "Pacific/Kiritimati");
    ::tzset();

    // Fractions are dropped, not rounded: 07.250 becomes 07 and 09.999 becomes 09. The far-east TZ
    // would move the dates if local time were used.
    EXPECT_EQ(writtenLines(std::nullopt, false),
              "2025-03-04T05:06:07Z - [debug] - org.korvane.Korvane - Application - first\n"
              "2025-03-04T05:06:09Z - [notice] - org.korvane.KorvaneBackground - "
              "KorvaneSyncEngine - own prefix\n"
              "2025-03-04T23:59:59Z - [error] - org.korvane.Korvane - WindowModel - 12AB - "
              "several\nlines for <private>\n"
              "2025-03-05T00:00:00Z - [fault] - org.korvane.Korvane - Application - fault\n");
    // The epoch time point prints as 1970-01-01, and the invalid byte 0xFF is replaced by U+FFFD,
    // the bytes EF BF BD.
    EXPECT_EQ(LogWriter::line({std::chrono::system_clock::time_point{}, LogLevel::info, "s", "c",
                               "bad \xff byte"}),
              "1970-01-01T00:00:00Z - [info] - s - c - bad \xEF\xBF\xBD byte\n");
}

TEST(LogWriter, SinceAndSystemLogsSelectTheEntries) {
    TemporaryContainer container;
    writeFixedEntries(container.path());
    // Returns the line at the 0-based index, or an empty string if there are fewer lines.
    const auto lineOf = [](const std::string& lines, int index) {
        std::istringstream stream(lines);
        std::string line;
        for (int i = 0; i <= index; ++i) {
            std::getline(stream, line);
        }
        return line;
    };

    const std::string everything = writtenLines(std::nullopt, true);
    EXPECT_NE(everything.find(" - [info] - com.example.system - Network - from a library\n"),
              std::string::npos);
    EXPECT_EQ(writtenLines(std::nullopt, false).find("com.example.system"), std::string::npos);

    // Since the exact time of a known entry: that entry comes first.
    const auto atNotice = dateFromSecondsSince1970(1741064769.999);
    EXPECT_EQ(lineOf(writtenLines(atNotice, false), 0),
              "2025-03-04T05:06:09Z - [notice] - org.korvane.KorvaneBackground - "
              "KorvaneSyncEngine - own prefix");
    // 1741064768.0005 is half a millisecond after the library entry at 05:06:08.000, so that entry
    // is left out and the notice comes first.
    const auto justAfterSystemEntry = dateFromSecondsSince1970(1741064768.0005);
    EXPECT_EQ(lineOf(writtenLines(justAfterSystemEntry, true), 0),
              "2025-03-04T05:06:09Z - [notice] - org.korvane.KorvaneBackground - "
              "KorvaneSyncEngine - own prefix");
    // Dates far outside any entry's range select no entries or all of them.
    EXPECT_EQ(writtenLines(dateFromSecondsSince1970(1e300), true), "");
    EXPECT_EQ(writtenLines(dateFromSecondsSince1970(-1e300), true), everything);
}

TEST(LogWriter, FailedWriteAndUnreadableStoreAreReported) {
    TemporaryContainer container;
    writeFixedEntries(container.path());
    // Every write to /dev/full fails for lack of space, which write reports as a FileSystemError.
    const FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.isOpen());
    EXPECT_THROW(LogWriter::write(full.get(), std::nullopt, true), FileSystemError);

    fs::remove_all(container.path() / "Logs");
    { std::ofstream(container.path() / "Logs") << "not a folder"; }
    TemporaryDirectory folder;
    const FileDescriptor out(
        ::open((folder / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_THROW(LogWriter::write(out.get(), std::nullopt, true), LogStoreError);
}
