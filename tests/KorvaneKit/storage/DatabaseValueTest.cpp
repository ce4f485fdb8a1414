/*
 * Checks DatabaseValue as a cell of four cases: integer, real, text and NULL. Factories for wider
 * C++ types fold into these cases, and each accessor answers only for its own case. Dates are
 * stored as whole Unix seconds, or as NULL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KorvaneKit/storage/DatabaseValue.h"

using namespace korvane;

TEST(DatabaseValue, BooleanIsTrueFromOneUpAndTheDefaultForOtherCases) {
    // An integer cell of 1 or more reads true, and 0 or less reads false. NULL, the text "1" and
    // the real 1.0 give back whichever default is passed; the inner loop checks both defaults.
    const std::pair<DatabaseValue, std::optional<bool>> cases[] = {
        {DatabaseValue(), std::nullopt},
        {DatabaseValue::fromInt64(0), false},
        {DatabaseValue::fromInt64(-3), false},
        {DatabaseValue::fromInt64(1), true},
        {DatabaseValue::fromInt64(2), true},
        {DatabaseValue::fromString("1"), std::nullopt},
        {DatabaseValue::fromFloat(1.0), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        for (const bool defaultValue : {true, false}) {
            EXPECT_EQ(value.boolean(defaultValue), expected.value_or(defaultValue));
        }
    }
}

TEST(DatabaseValue, AccessorsTakeOnlyTheirOwnCase) {
    EXPECT_EQ(DatabaseValue::fromInt64(86400).date(), dateFromSecondsSince1970(86400));
    EXPECT_EQ(DatabaseValue::fromInt64(-1).date(), dateFromSecondsSince1970(-1));
    // date() reads only integer cells, so the text and real forms of 86400 give no date.
    EXPECT_FALSE(DatabaseValue::fromString("86400").date());
    EXPECT_FALSE(DatabaseValue::fromFloat(86400.0).date());
    EXPECT_FALSE(DatabaseValue::fromInt64(2).real());
    EXPECT_FALSE(DatabaseValue::fromFloat(2.0).number());
    EXPECT_FALSE(DatabaseValue::fromInt64(2).text());
    EXPECT_FALSE(DatabaseValue().text());
    // A kept cell keeps its text; one given up hands it over.
    const std::string text = "a text longer than a string keeps in place";
    DatabaseValue cell = DatabaseValue::fromString(text);
    EXPECT_EQ(cell.text(), text);
    EXPECT_EQ(cell, DatabaseValue::fromString(text));
    // Calling text() on the moved-from expression takes the rvalue overload, which must still
    // yield the same text.
    EXPECT_EQ(std::move(cell).text(), text);

    // Equality compares the case as well as the value, so integer 1 equals neither real 1.0 nor
    // text "1".
    EXPECT_NE(DatabaseValue::fromInt64(1), DatabaseValue::fromFloat(1.0));
    EXPECT_NE(DatabaseValue::fromInt64(1), DatabaseValue::fromString("1"));
    EXPECT_EQ(DatabaseValue(), DatabaseValue::fromString(std::nullopt));
}

TEST(DatabaseValue, ConstructorsMapToFourCases) {
    EXPECT_EQ(DatabaseValue::fromInt32(-5), DatabaseValue::fromInt64(-5));
    EXPECT_EQ(DatabaseValue::fromInt32(std::nullopt), DatabaseValue());
    EXPECT_EQ(DatabaseValue::fromFloat(0.5f), DatabaseValue::fromFloat(0.5));
    EXPECT_EQ(DatabaseValue::fromBool(true), DatabaseValue::fromInt64(1));
    EXPECT_EQ(DatabaseValue::fromBool(false), DatabaseValue::fromInt64(0));
    EXPECT_EQ(DatabaseValue::fromBool(std::nullopt), DatabaseValue());
}

TEST(DatabaseValue, DatesAreWholeSecondsTruncatedTowardZero) {
    const double huge = 1e300;
    // Truncation is toward zero: -1.9 stores -1, not -2, and the .75 of 1700000000.75 is dropped.
    const std::pair<double, DatabaseValue> cases[] = {
        {1.9, DatabaseValue::fromInt64(1)},
        {-1.9, DatabaseValue::fromInt64(-1)},
        {1700000000.75, DatabaseValue::fromInt64(1700000000)},
        // Dates no integer cell can hold are stored as NULL rather than as garbage.
        {huge, DatabaseValue()},
        {-huge, DatabaseValue()},
        {std::numeric_limits<double>::quiet_NaN(), DatabaseValue()},
        {std::numeric_limits<double>::infinity(), DatabaseValue()},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(DatabaseValue::fromDateAsUnixTime(dateFromSecondsSince1970(seconds)), expected)
            << seconds;
    }
    EXPECT_EQ(DatabaseValue::fromDateAsUnixTime(std::nullopt), DatabaseValue());
}
