// The History row's texts, runs, styles and tooltips (en_US, UTC), and the day sections of the
// compact list.

#include "Korvane/history/HistoryRowPresentation.h"

#include <gtest/gtest.h>

#include "Korvane/history/HistoryDay.h"
#include "Korvane/history/HistoryFormatters.h"

using namespace korvane;
using Role = HistoryRowPresentation::TextRole;
using Style = HistoryRowPresentation::Style;
using Runs = std::vector<HistoryRowPresentation::Run>;

namespace {

// The markers a search puts around matched text; match wraps text in them so a field reads as a
// search result would.
const std::string start(HighlightedStringPart::highlightStart());
const std::string end(HighlightedStringPart::highlightEnd());
std::string match(const std::string& text) {
    return start + text + end;
}

// Home folder handed to make; directories under it are shortened with "~".
constexpr std::string_view home = "/home/alice";
// 2024-06-07 14:03:09 UTC
const Date when = dateFromSecondsSince1970(1'717'768'989);

// One run's fields with defaults; each test changes only what it checks, often with designated
// initializers.
struct Fields {
    std::string cmd = "git status";
    std::optional<Date> timestamp = when;
    std::string pwd = "/srv";
    std::string user = "alice";
    std::string host = "mac";
    std::optional<int64_t> exitCode = 0;
    std::optional<int64_t> elapsed = 3;

    // Run number 42 becomes the row's number "42"; pwd fills both directory arguments.
    HistoryItem item() const {
        return HistoryItem("ID", 42, cmd, timestamp, pwd, "S", user, host, exitCode, pwd, elapsed,
                           "zsh");
    }
};

HistoryRowPresentation row(const Fields& run, bool compact = false) {
    return HistoryRowPresentation::make(run.item(), compact, home);
}

}  // namespace

TEST(HistoryRowPresentation, TimeColumnAndCompactMode) {
    const auto normal = row({});
    EXPECT_EQ(normal.date, "Jun 7, 2024");
    // The space before PM is U+202F, a narrow no-break space.
    EXPECT_EQ(normal.time, "2:03:09\u202FPM");
    EXPECT_EQ(normal.command, (Runs{{"git status", Role::normal}}));
    EXPECT_EQ(normal.commandTooltip, "git status\n\nWorking directory: /srv");
    EXPECT_EQ(normal.number, "42");
    EXPECT_EQ(normal.numberTooltip, "Command #42 in terminal session");
    EXPECT_EQ(normal.secondaryTooltip, "Working directory: /srv");
    // now is five minutes after the run, giving "5 minutes ago"; at 49 hours before it the run
    // lies ahead and reads "in 2 days".
    EXPECT_EQ(HistoryRowPresentation::timeTooltip(Fields{}.item(), when + std::chrono::minutes(5)),
              "5 minutes ago");
    EXPECT_EQ(HistoryRowPresentation::timeTooltip(Fields{}.item(), when - std::chrono::hours(49)),
              "in 2 days");

    // Compact: the time and the command, nothing else.
    const auto compact = row({}, true);
    // Compact keeps only the time and the command; every other field is empty.
    EXPECT_TRUE(compact.date.isEmpty());
    EXPECT_EQ(compact.time, "2:03:09\u202FPM");
    EXPECT_EQ(compact.command, normal.command);
    EXPECT_TRUE(compact.number.isEmpty());
    EXPECT_TRUE(compact.userHost.empty());
    EXPECT_TRUE(compact.directory.empty());
    EXPECT_TRUE(compact.exitCode.isEmpty());
    EXPECT_TRUE(compact.duration.isEmpty());

    // No timestamp.
    Fields untimed;
    untimed.timestamp.reset();
    EXPECT_EQ(row(untimed).date, "?\?\?\?-?\?-?\?");
    EXPECT_EQ(row(untimed).time, "??:??:??");
    EXPECT_TRUE(row(untimed, true).date.isEmpty());
    EXPECT_EQ(row(untimed, true).time, "??:??:??");
    // Without a timestamp the relative time is "? ago".
    EXPECT_EQ(HistoryRowPresentation::timeTooltip(untimed.item(), when), "? ago");
}

TEST(HistoryRowPresentation, UserAndHostPrefix) {
    // Separators appear only as needed: ":" ends any non-empty prefix and "@" only joins a user
    // and a host; an empty pair gives no runs.
    const struct {
        std::string user;
        std::string host;
        Runs expected;
    } cases[] = {
        {"", "", {}},
        {"alice", "", {{"alice", Role::user}, {":", Role::normal}}},
        {"", "mac", {{"mac", Role::host}, {":", Role::normal}}},
        {"alice",
         "mac",
         {{"alice", Role::user}, {"@", Role::normal}, {"mac", Role::host}, {":", Role::normal}}},
        // Matches inside the user and the host are red runs within them.
        {"al" + match("ic") + "e",
         match("m") + "ac",
         {{"al", Role::user},
          {"ic", Role::match},
          {"e", Role::user},
          {"@", Role::normal},
          {"m", Role::match},
          {"ac", Role::host},
          {":", Role::normal}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.user + "|" + test.host);
        Fields run;
        run.user = test.user;
        run.host = test.host;
        EXPECT_EQ(row(run).userHost, test.expected);
    }
}

TEST(HistoryRowPresentation, DirectoriesAndCommandMatches) {
    // "~" replaces the home folder only when the path equals it or continues with "/"; a sibling
    // that merely starts with its name, or a different letter case, stays whole, and a match
    // overlapping the home part stops the shortening. Tooltips give the plain path, markers
    // removed, never shortened.
    const struct {
        std::string pwd;
        Runs expected;
        std::string tooltip;
    } cases[] = {
        {"/home/alice", {{"~", Role::normal}}, "/home/alice"},
        {"/home/alice/src/app", {{"~/src/app", Role::normal}}, "/home/alice/src/app"},
        // A sibling that only starts with the home folder's name, and another case.
        {"/home/alicette/x", {{"/home/alicette/x", Role::normal}}, "/home/alicette/x"},
        {"/home/Alice/x", {{"/home/Alice/x", Role::normal}}, "/home/Alice/x"},
        // A match inside the home part leaves the directory unabbreviated.
        {"/home/" + match("alice") + "/src",
         {{"/home/", Role::normal}, {"alice", Role::match}, {"/src", Role::normal}},
         "/home/alice/src"},
        // A match after the home part keeps the abbreviation.
        {"/home/alice/" + match("git"),
         {{"~/", Role::normal}, {"git", Role::match}},
         "/home/alice/git"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pwd);
        Fields run;
        run.pwd = test.pwd;
        const auto presented = row(run);
        EXPECT_EQ(presented.directory, test.expected);
        EXPECT_EQ(presented.secondaryTooltip,
                  "Working directory: " + QString::fromStdString(test.tooltip));
        // The command tooltip ends with the same plain working directory.
        EXPECT_TRUE(presented.commandTooltip.endsWith(QString::fromStdString(test.tooltip)));
    }

    Fields matched;
    // An empty match between markers still yields its own empty match run; the tooltip drops the
    // markers, giving "git log -1".
    matched.cmd = match("git") + " log " + match("") + "-1";
    EXPECT_EQ(row(matched).command, (Runs{{"git", Role::match},
                                          {" log ", Role::normal},
                                          {"", Role::match},
                                          {"-1", Role::normal}}));
    EXPECT_TRUE(row(matched).commandTooltip.startsWith("git log -1\n\n"));
}

TEST(HistoryRowPresentation, StoredMarkerWordsShowAsStored) {
    const std::string words = "KORVANE_HIGHLIGHT_START not a match KORVANE_HIGHLIGHT_END";
    // Text spelled with these words is kept as stored: one normal run each for command and
    // directory, and the tooltip repeats them unchanged.
    const auto shown = row({.cmd = "echo " + words, .pwd = "/tmp/" + words});
    EXPECT_EQ(shown.command, (Runs{{QString::fromStdString("echo " + words), Role::normal}}));
    EXPECT_EQ(shown.directory, (Runs{{QString::fromStdString("/tmp/" + words), Role::normal}}));
    EXPECT_EQ(shown.commandTooltip,
              QString::fromStdString("echo " + words + "\n\nWorking directory: /tmp/" + words));
}

// A row keeps only the beginning of a long command that its lines can show, cut between whole
// characters and across its matches as the whole command would be: a command of a million
// characters is converted no further than that, for each search.
TEST(HistoryRowPresentation, ALongCommandKeepsTheBeginningItsLinesShow) {
    // most counts UTF-16 units of the kept command, not bytes of the UTF-8 input.
    constexpr qsizetype most = HistoryRowPresentation::mostCommandCharacters;
    const std::string pair = "\U0001F600";  // two UTF-16 units
    // Worked cuts: "echo " plus most - 5 x's is exactly most units; a pair starting at unit most -
    // 1 would end past the limit, so it is dropped whole, while one starting at most - 2 fits;
    // marker bytes are not counted, so "ec", "ho " and most - 5 y's fill most; a three-byte
    // character counts as one unit, so most of them are kept.
    const struct {
        const char* name;
        std::string cmd;
        QString expected;  // the joined runs
    } cases[] = {
        {"one long word", "echo " + std::string(1'000'000, 'x'),
         QString::fromStdString("echo " + std::string(most - 5, 'x'))},
        {"a pair across the cut", std::string(most - 1, 'a') + pair + std::string(10, 'b'),
         QString(most - 1, QLatin1Char('a'))},
        {"a pair just inside the cut", std::string(most - 2, 'a') + pair + std::string(10, 'b'),
         QString::fromStdString(std::string(most - 2, 'a') + pair)},
        {"matches before and across the cut",
         match("ec") + "ho " + match(std::string(most, 'y')) + std::string(5000, 'z'),
         QString::fromStdString("echo " + std::string(most - 5, 'y'))},
        {"characters of three bytes",
         [] {
             std::string text;
             for (qsizetype at = 0; at < most + 10; ++at) {
                 text += "\u4e2d";
             }
             return text;
         }(),
         QString(most, QChar(0x4e2d))},
        {"a short command whole", "git status", QStringLiteral("git status")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto presented = row({.cmd = test.cmd});
        EXPECT_EQ(HistoryRowPresentation::text(presented.command), test.expected);
        // The tooltip is bounded too, far below the 5000 z's and million x's in these commands.
        EXPECT_LT(presented.commandTooltip.size(), 5000);
    }
    // Matches keep their roles up to the cut.
    const auto matched =
        row({.cmd = match("ec") + "ho " + match(std::string(most, 'y')) + std::string(5000, 'z')});
    // Three runs: "ec" as a match, "ho " normal, and the cut y's still a match; the z's past the
    // cut are gone.
    ASSERT_EQ(matched.command.size(), 3U);
    EXPECT_EQ(matched.command[0], (HistoryRowPresentation::Run{"ec", Role::match}));
    EXPECT_EQ(matched.command[2].role, Role::match);
}

TEST(HistoryRowPresentation, ExitCodesAndDurations) {
    // 0 is success; 130, 141 and 146 are tertiary with a name; 1 is a failure with a name; others,
    // including 200, 255 and -1, are failures without one. A missing code shows a single space,
    // tertiary, with an empty tooltip.
    const struct {
        std::optional<int64_t> code;
        QString text;
        Style style;
        QString tooltip;
    } codes[] = {
        {0, "0", Style::success, "Exit code: 0"},
        {1, "1", Style::failure, "Exit code: 1 (General error)"},
        {130, "130", Style::tertiary, "Exit code: 130 (Interrupted (⌃C))"},
        {141, "141", Style::tertiary, "Exit code: 141 (Broken pipe)"},
        {146, "146", Style::tertiary, "Exit code: 146 (Suspended (⌃Z))"},
        {200, "200", Style::failure, "Exit code: 200"},
        {255, "255", Style::failure, "Exit code: 255"},
        {-1, "-1", Style::failure, "Exit code: -1"},
        {std::nullopt, " ", Style::tertiary, ""},
    };
    for (const auto& test : codes) {
        SCOPED_TRACE(test.text.toStdString());
        Fields run;
        run.exitCode = test.code;
        const auto presented = row(run);
        EXPECT_EQ(presented.exitCode, test.text);
        EXPECT_EQ(presented.exitCodeStyle, test.style);
        EXPECT_EQ(presented.exitCodeTooltip, test.tooltip);
    }

    // Worked durations: 3725 = 3600 + 120 + 5 gives "1h 2m 5s"; zero parts are left out, so 60
    // gives "1m"; hours never roll into days, so 90000 is "25h"; a negative value puts one minus
    // before the whole text.
    const struct {
        std::optional<int64_t> seconds;
        QString text;
    } durations[] = {
        {0, "0s"},      {60, "1m"},  {3725, "1h 2m 5s"},   {86400, "24h"},
        {90000, "25h"}, {-5, "-5s"}, {-3725, "-1h 2m 5s"}, {std::nullopt, " "},
    };
    for (const auto& test : durations) {
        SCOPED_TRACE(test.text.toStdString());
        Fields run;
        run.elapsed = test.seconds;
        const auto presented = row(run);
        EXPECT_EQ(presented.duration, test.text);
        // Only a present duration has a tooltip, its text after "Elapsed: ".
        EXPECT_EQ(presented.durationTooltip, test.seconds ? "Elapsed: " + test.text : QString());
    }
}

namespace {

// A run whose timestamp is optional, for building untimed rows; every other field is fixed.
HistoryItem at(const std::string& id, std::optional<double> seconds) {
    std::optional<Date> timestamp;
    if (seconds) {
        timestamp = dateFromSecondsSince1970(*seconds);
    }
    return HistoryItem(id, 1, "ls", timestamp, "/", "S", "", "", 0, "/", 0, "zsh");
}

// 2024-06-07 00:00 UTC and the days around it.
constexpr double dayA = 1'717'718'400;
// dayB and dayC are the two UTC days before dayA, 86400 seconds apart.
constexpr double dayB = dayA - 86400;
constexpr double dayC = dayA - 2 * 86400;

}  // namespace

TEST(HistoryDay, GroupingTable) {
    const Calendar utc = Calendar::gregorian("UTC");
    // Each section as its id in seconds, the index of its first run and its run count.
    const auto days = [](std::vector<HistoryDay> sections) {
        std::vector<std::tuple<double, size_t, size_t>> values;
        for (const auto& day : sections) {
            values.emplace_back(secondsSince1970(day.id), day.first, day.count);
        }
        return values;
    };
    using Days = std::vector<std::tuple<double, size_t, size_t>>;
    const double past = secondsSince1970(HistoryDay::distantPast());
    // A section holds runs of one day that are next to each other in the list. Untimed runs at the
    // top form a distantPast section; later untimed runs join the section they fall in. A day that
    // comes back after another gets a new section whose id is the day's start plus one second per
    // return, so ids stay distinct: dayA, dayA + 1, dayA + 2.
    const struct {
        const char* name;
        std::vector<HistoryItem> items;
        Days expected;
    } cases[] = {
        {"no runs", {}, {}},
        {"three days",
         {at("1", dayA + 50), at("2", dayA + 10), at("3", dayB + 9), at("4", dayC + 1)},
         {{dayA, 0, 2}, {dayB, 2, 1}, {dayC, 3, 1}}},
        {"untimed first",
         {at("1", {}), at("2", {}), at("3", dayA + 5), at("4", {})},
         {{past, 0, 2}, {dayA, 2, 2}}},
        {"untimed inside a day",
         {at("1", dayA + 9), at("2", {}), at("3", dayA + 1)},
         {{dayA, 0, 3}}},
        {"A, B, A, A, B, A",
         {at("1", dayA + 9), at("2", dayB + 9), at("3", dayA + 8), at("4", dayA + 7),
          at("5", dayB + 1), at("6", dayA + 1)},
         {{dayA, 0, 1}, {dayB, 1, 1}, {dayA + 1, 2, 2}, {dayB + 1, 4, 1}, {dayA + 2, 5, 1}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(days(groupHistoryByDay(test.items, utc)), test.expected);
    }
    // Pins distantPast's value in seconds.
    EXPECT_EQ(past, -62'135'596'800.0);

    // Two runs a second apart around midnight: two days in UTC, one in New York.
    const std::vector<HistoryItem> midnight = {at("1", dayA), at("2", dayA - 1)};
    // dayA - 1 is the last second of the day before in UTC. In New York both runs fall on one
    // local day, whose start is four hours after dayB, as the expected id shows.
    EXPECT_EQ(days(groupHistoryByDay(midnight, utc)), (Days{{dayA, 0, 1}, {dayB, 1, 1}}));
    const Calendar newYork = Calendar::gregorian("America/New_York");
    EXPECT_EQ(days(groupHistoryByDay(midnight, newYork)), (Days{{dayB + 4 * 3600, 0, 2}}));
}

TEST(HistoryDay, Headers) {
    const Calendar utc = Calendar::gregorian("UTC");
    // now is 15 hours into dayA.
    const Date now = dateFromSecondsSince1970(dayA + 15 * 3600);
    EXPECT_EQ(history_format::dayHeader(dateFromSecondsSince1970(dayA), now, utc), "Today");
    // An id a few seconds after the start of the day names the same day.
    EXPECT_EQ(history_format::dayHeader(dateFromSecondsSince1970(dayA + 2), now, utc), "Today");
    EXPECT_EQ(history_format::dayHeader(dateFromSecondsSince1970(dayB), now, utc), "Yesterday");
    // Two days back and earlier, the header spells out the weekday and the date.
    EXPECT_EQ(history_format::dayHeader(dateFromSecondsSince1970(dayC), now, utc),
              "Wednesday, June 5, 2024");
    EXPECT_EQ(history_format::dayHeader(HistoryDay::distantPast(), now, utc),
              "Monday, January 1, 1");
}

TEST(HistoryDay, HeadersNameTheDayOfTheListsOwnZone) {
    // Chatham is 12 hours 45 minutes ahead of UTC in June: its days begin on the day before.
    for (const char* zone : {"Pacific/Chatham", "America/New_York"}) {
        const Calendar calendar = Calendar::gregorian(zone);
        // Both dates come from the zone's own calendar, so each header names a local day; a zone
        // far ahead of UTC must not shift the name to the day before.
        const Date wednesday = *calendar.dateFromComponents(2024, 6, 5);
        const Date now = *calendar.dateFromComponents(2024, 6, 7) + std::chrono::hours(15);
        EXPECT_EQ(history_format::dayHeader(wednesday, now, calendar), "Wednesday, June 5, 2024")
            << zone;
        EXPECT_EQ(history_format::dayHeader(wednesday + std::chrono::hours(24), now, calendar),
                  "Yesterday")
            << zone;
    }
    // Seen from a day that began at 01:00 (Santiago skipped midnight on 2024-09-08), the days
    // around it are still yesterday and tomorrow.
    const Calendar santiago = Calendar::gregorian("America/Santiago");
    const Date skippedDay = *santiago.dateFromComponents(2024, 9, 8);
    // The skipped day starts at 01:00, so 11 hours later is local noon.
    const Date noon = skippedDay + std::chrono::hours(11);
    EXPECT_EQ(history_format::dayHeader(*santiago.dateFromComponents(2024, 9, 9), noon, santiago),
              "Tomorrow");
    EXPECT_EQ(history_format::dayHeader(*santiago.dateFromComponents(2024, 9, 7), noon, santiago),
              "Yesterday");
    // The day itself is still Today although its start is not midnight.
    EXPECT_EQ(history_format::dayHeader(skippedDay, noon, santiago), "Today");
}
