// One way of writing a moment and a duration across the history list, the inspector and the
// statistics, in the locale that the environment gives times (LC_ALL, LC_TIME, LANG).

#include "Korvane/support/TimeFormat.h"

#include <gtest/gtest.h>

#include "Korvane/history/HistoryFormatters.h"
#include "Korvane/history/HistoryRowPresentation.h"
#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/inspector/InspectorFormat.h"
#include "support/TemporaryDirectory.h"

namespace korvane {
namespace {

using korvane::testing::ScopedEnvironment;

// 2026-12-13 18:38:32 UTC; the tests run in UTC.
const Date moment = dateFromSecondsSince1970(1'797'187'112);

TEST(TimeFormatTest, TheListTheInspectorAndTheStatisticsWriteTimesAndDurationsAlike) {
    const HistoryItem run("ID", 1, "ls /nonexistent-dir", moment, "/srv", "S", "ann", "host", 2,
                          "/srv", 61, "bash");
    // The history row's date, time and duration columns are the texts that every other view must
    // match.
    const auto row = HistoryRowPresentation::make(run, false, "/home/ann");
    // A narrow no-break space, U+202F, separates the seconds from PM in this pattern.
    EXPECT_EQ(time_format::dateTime(moment), "Dec 13, 2026, 6:38:32\u202FPM");
    EXPECT_EQ(row.date, time_format::date(moment));
    EXPECT_EQ(row.time, time_format::time(moment));
    EXPECT_EQ(inspector_format::startTime(moment), time_format::dateTime(moment));
    EXPECT_EQ(inspector_format::recentRunTime(moment), time_format::dateTime(moment));
    EXPECT_EQ(inspector_format::day(moment), row.date);
    EXPECT_EQ(insights_format::date(moment), row.date);
    // dateTime is the date and the time joined, so each of the row's columns is its prefix or its
    // suffix.
    EXPECT_TRUE(time_format::dateTime(moment).startsWith(row.date));
    EXPECT_TRUE(time_format::dateTime(moment).endsWith(row.time));

    // The 61 seconds given to the run split into 1 minute and 1 second.
    EXPECT_EQ(row.duration, "1m 1s");
    EXPECT_EQ(inspector_format::duration(61), row.duration);
    // An average of 61.2 seconds shows no fraction, so it gives the same text as 61.
    EXPECT_EQ(inspector_format::averageDuration(61.2), row.duration);
    EXPECT_EQ(insights_format::durationText(61), row.duration);
    // 3725 seconds is 3600 plus 120 plus 5, that is 1 hour, 2 minutes and 5 seconds.
    EXPECT_EQ(time_format::duration(3725), "1h 2m 5s");
}

TEST(TimeFormatTest, TimesFollowLcTimeBeforeLang) {
    // LC_ALL is unset first, because it would otherwise win over both LC_TIME and LANG.
    const ScopedEnvironment all("LC_ALL", std::nullopt);
    const ScopedEnvironment lang("LANG", "en_US.UTF-8");
    {
        const ScopedEnvironment time("LC_TIME", "de_DE.UTF-8");
        // getName gives language and region only; the encoding suffix of the POSIX name is
        // dropped.
        EXPECT_STREQ(time_format::locale().getName(), "de_DE");
        EXPECT_EQ(time_format::time(moment), "18:38:32");
        EXPECT_EQ(time_format::date(moment), "13. Dez. 2026");
    }
    {
        const ScopedEnvironment time("LC_TIME", "en_GB.UTF-8");
        EXPECT_EQ(time_format::time(moment), "18:38:32");
        {
            // LC_ALL overrides every category.
            const ScopedEnvironment overriding("LC_ALL", "de_DE.UTF-8");
            EXPECT_STREQ(time_format::locale().getName(), "de_DE");
        }
    }
    // With LC_TIME gone again, LANG decides, and the time goes back to a 12-hour clock.
    EXPECT_STREQ(time_format::locale().getName(), "en_US");
    EXPECT_EQ(time_format::time(moment), "6:38:32\u202FPM");
}

TEST(TimeFormatTest, PosixLocaleNames) {
    const struct {
        const char* name;
        const char* locale;  // null: none
    } cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"de_DE.UTF-8@euro", "de_DE"},
        {"en_GB", "en_GB"},       {"fr_CA.utf8", "fr_CA"},
        {"C", nullptr},           {"C.UTF-8", nullptr},
        {"POSIX", nullptr},       {"", nullptr},
    };
    // Suffixes such as .UTF-8, .utf8 and @euro are stripped. C, C.UTF-8, POSIX and the empty name
    // give no locale at all.
    for (const auto& test : cases) {
        const auto locale = time_format::localeFromPosixName(test.name);
        if (test.locale == nullptr) {
            EXPECT_FALSE(locale) << test.name;
        } else {
            ASSERT_TRUE(locale) << test.name;
            EXPECT_STREQ(locale->getName(), test.locale) << test.name;
        }
    }
}

}  // namespace
}  // namespace korvane
