#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "kovo/HistoryEntries.h"
#include "kovo/HistoryLineFormats.h"
#include "kovo/ListedEntries.h"
#include "kovo/StandardInput.h"
#include "support/TemporaryDirectory.h"

using namespace kovo;
using namespace std::string_literals;

// Each entry kept as read gives back what splitting the listing and reading that entry gives:
// the same bytes of the listing, the same failure or the same numbers and command.
TEST(ListedEntries, GiveBackEachEntryAsReadingItAgainDoes) {
    const struct {
        HistoryLineFormat format;
        std::string listing;
    } cases[] = {
        // Numbers that go down, the largest and smallest of each, a duration beyond 64 bits, a
        // history number too large, a start time without a date, escapes, CR LF and empty lines.
        {HistoryLineFormat::zsh,
         "    5  1700000000  0:01  ls\n    3  1600000000  1:02:03  a\\nb\r\n\n"
         "    9223372036854775807  0  0:00  x\n    0  9007199254740992  0:00  y\n"
         "  99999999999999999999  1  0:00  too big\n    7  99999999999999999999  0:00  z\n"
         "    8  1  99999999999999999999:00  long\nnot a listing line\n    9  2  0:00  \n"},
        // A command of several lines, a line of only a number and a time, an edited entry,
        // lines before the first entry.
        {HistoryLineFormat::bash,
         "x\n    1  1700000000 cat <<X\n  44 55 zz\nX\n    2  1700000001\n    3* 1699999999 b\n"
         "    4  1700000002 tab\there \n"},
        {HistoryLineFormat::bash, "    1  ls\n    2  pwd\r\n"},
        {HistoryLineFormat::fish,
         "1700000000 ls\0\n1600000000 a\nb\0\n\0\r\n 3 d \0x\0"
         "1700000001 \0"s},
        {HistoryLineFormat::fish, "1 a\n2 b\nzz\n"},
        {HistoryLineFormat::zsh, ""},
    };
    for (const auto& [format, listing] : cases) {
        SCOPED_TRACE(listing);
        const std::vector<std::string_view> split = splitHistoryEntries(listing, format);
        const ListedEntries entries(listing, format);
        EXPECT_EQ(entries.size(), split.size());
        HistoryLineMatcher matcher(format);
        // Walked twice, as the import walks them.
        for (int walk = 0; walk < 2; ++walk) {
            auto cursor = entries.cursor();
            ListedEntry entry;
            for (const std::string_view text : split) {
                ASSERT_TRUE(cursor.next(entry));
                EXPECT_EQ(entry.text.data(), text.data());
                EXPECT_EQ(entry.text.size(), text.size());
                const auto read = readHistoryLine(matcher, text);
                if (const auto* failure = std::get_if<HistoryLineFailure>(&read)) {
                    ASSERT_TRUE(entry.failure) << text;
                    EXPECT_EQ(entry.failure->kind, failure->kind) << text;
                    EXPECT_EQ(entry.failure->groupText, failure->groupText) << text;
                    continue;
                }
                const auto& line = std::get<HistoryLine>(read);
                ASSERT_FALSE(entry.failure) << text;
                EXPECT_EQ(entry.line.histId, line.histId) << text;
                EXPECT_EQ(entry.line.startSeconds, line.startSeconds) << text;
                EXPECT_EQ(entry.line.duration, line.duration) << text;
                EXPECT_EQ(listedCommandText(format, entry.line.command), line.command) << text;
            }
            EXPECT_FALSE(cursor.next(entry));
        }
    }
}

namespace {

// Runs `read` with standard input taken from `descriptor`, then gives standard input back.
template <typename Read>
auto withStandardInput(int descriptor, Read read) {
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(descriptor, STDIN_FILENO);
    ::close(descriptor);
    auto result = read();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return result;
}

}  // namespace

// A pipe gives its bytes in pieces and no size beforehand: what is read while the memory grows
// stays whole and in order, as readStandardInput() reads it.
TEST(StandardInputBytes, APipeIsReadWholeWhileItsMemoryGrows) {
    std::string sent;
    for (int i = 0; sent.size() < (9u << 20); ++i) {
        sent += "  " + std::to_string(i) + "  " + std::to_string(1700000000 + i) + " echo " +
                std::to_string(i * 7919) + "\n";
    }
    for (const bool asBytes : {true, false}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&, in = ends[1]] {
            for (size_t at = 0; at < sent.size();) {
                const ssize_t wrote =
                    ::write(in, sent.data() + at, std::min<size_t>(sent.size() - at, 50000));
                if (wrote <= 0) {
                    break;
                }
                at += static_cast<size_t>(wrote);
            }
            ::close(in);
        });
        const std::string got = withStandardInput(ends[0], [&] {
            return asBytes ? std::string(StandardInputBytes::read().view()) : readStandardInput();
        });
        writer.join();
        EXPECT_TRUE(got == sent) << asBytes << ": " << got.size() << " of " << sent.size();
    }
}

TEST(StandardInputBytes, AFileIsReadWholeAndNothingGivesNoBytes) {
    const korvane::testing::TemporaryDirectory folder;
    const std::string path = folder / "listing";
    const std::string sent(3u << 20, 'x');
    {
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::write(out, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        ::close(out);
    }
    const std::string got = withStandardInput(::open(path.c_str(), O_RDONLY), [] {
        return std::string(StandardInputBytes::read().view());
    });
    EXPECT_TRUE(got == sent) << got.size();
    EXPECT_TRUE(withStandardInput(::open("/dev/null", O_RDONLY),
                                  [] { return StandardInputBytes::read().view().empty(); }));
}
