/*
 * Checks the text helpers of history items. HighlightedStringPart splits text at highlight start
 * and end markers into numbered parts, and strips the markers for display. ObjectID packs seconds,
 * session, command number and host into 24 hex digits. HistoryItem::recorded builds items from a
 * recorded command, folding the high bits of the command number into the session used for the
 * identifier.
 */
#include <gtest/gtest.h>

#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ObjectID.h"

using namespace korvane;

namespace {

const std::string start(HighlightedStringPart::highlightStart());
const std::string end(HighlightedStringPart::highlightEnd());

using Parts = std::vector<HighlightedStringPart>;

}  // namespace

TEST(HighlightedStringPart, SplitsAtMarkers) {
    const struct {
        std::string text;
        Parts parts;
        std::string cleaned;
    } cases[] = {
        {"", {}, ""},
        {"ls -la", {{0, false, "ls -la"}}, "ls -la"},
        {"git" + start + "push" + end + " origin",
         {{0, false, "git"}, {1, true, "push"}, {2, false, " origin"}},
         "gitpush origin"},
        {start + "git" + end + " x", {{0, true, "git"}, {1, false, " x"}}, "git x"},
        {start + end, {{0, true, ""}}, ""},
        {"a" + start + "b", {{0, false, "a"}}, "ab"},
        {"a" + end + "b", {{0, false, "a" + end + "b"}}, "ab"},
    };
    // An unclosed start drops the text after it from the parts but keeps it in the cleaned text. A
    // stray end stays inside a plain part yet is stripped when cleaned, and an empty pair gives
    // one empty highlighted part.
    for (const auto& c : cases) {
        EXPECT_EQ(HighlightedStringPart::parts(c.text), c.parts) << c.text;
        EXPECT_EQ(HighlightedStringPart::cleaned(c.text), c.cleaned) << c.text;
    }
}

TEST(HistoryItem, DisplayValuesComeFromTheFourTexts) {
    const HistoryItem item("id", 1, "git " + start + "push" + end, std::nullopt,
                           "/home/" + start + "ann" + end, "s", start + "ann" + end, "host",
                           std::nullopt, "/", std::nullopt, "zsh");
    EXPECT_EQ(item.cmdCleaned(), "git push");
    // The command splits into "git " and the highlighted "push".
    EXPECT_EQ(item.cmdHighlighted().size(), 2u);
    EXPECT_EQ(item.pwdCleaned(), "/home/ann");
    EXPECT_EQ(item.lognameHighlighted(), (Parts{{0, true, "ann"}}));
    EXPECT_EQ(item.hostnameCleaned(), "host");
}

TEST(ObjectID, PacksTimeHostSessionAndNumber) {
    const auto id = ObjectID::generate(dateFromSecondsSince1970(1700000000.9), "s", 4464, "h");
    ASSERT_EQ(id.size(), 24u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The first 8 digits are the whole seconds in hex: 1700000000 is 6553f100, with the .9
    // dropped. The last 4 digits are the number, since 4464 is 1170 in hex.
    EXPECT_EQ(id.substr(0, 8), "6553f100");
    EXPECT_EQ(id.substr(20), "1170");
    // Only the low 16 bits of the number are kept: 70000 minus 65536 is 4464. Since 1700000000.0
    // truncates to the same second as 1700000000.9, the two ids are equal.
    EXPECT_EQ(ObjectID::generate(dateFromSecondsSince1970(1700000000.0), "s", 70000, "h"), id);
    // -1.5 truncates toward zero to -1, whose 32-bit form is ffffffff.
    EXPECT_EQ(ObjectID::generate(dateFromSecondsSince1970(-1.5), "s", 1, "h").substr(0, 8),
              "ffffffff");
    // Sessions and hosts land in their own digits.
    const auto otherSession =
        ObjectID::generate(dateFromSecondsSince1970(1700000000), "t", 4464, "h");
    EXPECT_EQ(otherSession.substr(0, 14), id.substr(0, 14));
    // Changing only the session leaves the first 14 digits alone and changes the next 6.
    EXPECT_NE(otherSession.substr(14, 6), id.substr(14, 6));
}

TEST(ObjectID, StringHashIsStableAndCoversLongTexts) {
    // Fixed values: identifiers must not change between runs, builds or machines.
    EXPECT_EQ(ObjectID::stringHash(""), 0u);
    EXPECT_EQ(ObjectID::stringHash("a"), 1062u);
    // Texts over 96 UTF-16 units hash their first, middle and last 32 units only.
    const std::string longText(200, 'x');
    std::string changedOutside = longText;
    // In a 200-unit text, index 40 lies outside the three hashed windows, while index 5 lies
    // inside the first 32.
    changedOutside[40] = 'y';
    std::string changedInside = longText;
    changedInside[5] = 'y';
    EXPECT_EQ(ObjectID::stringHash(longText), ObjectID::stringHash(changedOutside));
    EXPECT_NE(ObjectID::stringHash(longText), ObjectID::stringHash(changedInside));
    // Non-ASCII text hashes its UTF-16 code units.
    EXPECT_NE(ObjectID::stringHash("ä"), ObjectID::stringHash("a"));
}

TEST(HistoryItem, RecordedCarriesHighNumberBitsInTheIdentifierSession) {
    const Date at = dateFromSecondsSince1970(1700000000);
    const struct {
        int64_t number;
        std::string identifierSession;
        int64_t commandId;
    } cases[] = {
        {5, "s", 5},
        {70000, "s#1", 4464},
        {-1, "s#-1", 65535},
    };
    // The high bits of the number go into the session after a "#". 70000 >> 16 is 1, leaving 4464,
    // and -1 shifts to -1, leaving 65535. A number under 65536 keeps the session as it is.
    for (const auto& c : cases) {
        const auto item = HistoryItem::recorded("ls", "zsh", "s", c.number, at, std::nullopt,
                                                std::nullopt, "/a", "/b", "ann", "h");
        EXPECT_EQ(item.id(), ObjectID::generate(at, c.identifierSession, c.commandId, "h"));
        // histId keeps the full number and sessionId keeps the plain session; only the identifier
        // uses the split.
        EXPECT_EQ(item.histId(), c.number);
        EXPECT_EQ(item.sessionId(), "s");
    }
}

TEST(HistoryItem, RecordedConvertsDurationAndLeavesSyncFieldsEmpty) {
    const std::pair<std::optional<int64_t>, std::optional<int64_t>> durations[] = {
        {std::nullopt, std::nullopt}, {1999, 1}, {999, 0}, {-5, 0}};
    for (const auto& [milliseconds, seconds] : durations) {
        const auto item = HistoryItem::recorded("ls", "zsh", "s", 1, dateNow(), milliseconds, 0,
                                                "/a", "/b", "ann", "h");
        EXPECT_EQ(item.elapsed(), seconds);
        EXPECT_FALSE(item.uploadedTimestamp());
        EXPECT_FALSE(item.ckRecordId());
        EXPECT_FALSE(item.deleted());
    }
}
