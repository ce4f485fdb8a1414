#include <gtest/gtest.h>

#include "KorvaneKit/insights/InsightsTestSupport.h"
#include "KorvaneWidget/ShellActivityLoader.h"

namespace korvane {
namespace {

using testing::localTime;
using testing::ScopedTimeZone;

TEST(ReloadDateTest, FifteenMinutesOrJustAfterMidnight) {
    struct Case {
        const char* zone;
        Date now;
        Date reload;
    };
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        ScopedTimeZone scoped(zone);
        const Case cases[] = {
            {zone, localTime(2024, 6, 10, 23, 50), localTime(2024, 6, 11, 0, 0, 1)},
            {zone, localTime(2024, 6, 10, 10, 0), localTime(2024, 6, 10, 10, 15)},
            {zone, localTime(2024, 6, 10, 23, 45), localTime(2024, 6, 11, 0, 0)},
            // The evening before the clocks go forward, and the one before they go back.
            {zone, localTime(2024, 3, 30, 23, 50), localTime(2024, 3, 31, 0, 0, 1)},
            {zone, localTime(2024, 10, 26, 23, 55), localTime(2024, 10, 27, 0, 0, 1)},
        };
        for (const Case& testCase : cases) {
            EXPECT_EQ(timelineReloadDate(testCase.now, Calendar::current()), testCase.reload)
                << zone << " " << secondsSince1970(testCase.now);
        }
    }
}

TEST(ReloadDateTest, DaylightSavingNightInBerlin) {
    ScopedTimeZone scoped("Europe/Berlin");
    // 01:50 on the night the clocks go from 02:00 to 03:00: still 15 minutes of real time.
    const Date now = localTime(2024, 3, 31, 1, 50);
    EXPECT_EQ(timelineReloadDate(now, Calendar::current()), now + std::chrono::minutes(15));
    EXPECT_EQ(timelineReloadDate(now, Calendar::current()), localTime(2024, 3, 31, 3, 5));
}

// In Santiago that day began at 01:00 (the clocks skipped midnight); its evening still
// reloads just after the next midnight, which is not skipped.
TEST(ReloadDateTest, AfterADayWhoseMidnightWasSkipped) {
    ScopedTimeZone scoped("America/Santiago");
    EXPECT_EQ(timelineReloadDate(localTime(2024, 9, 8, 23, 50), Calendar::current()),
              localTime(2024, 9, 9, 0, 0, 1));
}

}  // namespace
}  // namespace korvane
