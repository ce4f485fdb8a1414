#include "Korvane/support/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace korvane;

TEST(UserDefaults, ChangedIsEmittedOnlyForADifferentValue) {
    UserDefaults defaults;
    EXPECT_EQ(defaults.fileName(),
              QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/Korvane.conf");
    QSignalSpy changed(&defaults, &UserDefaults::changed);
    EXPECT_FALSE(defaults.boolValue("search.inspector"));
    defaults.setValue("search.inspector", true);
    defaults.setValue("search.inspector", true);
    defaults.setValue("insightsPeriod", "last90Days");
    defaults.remove("search.inspector");
    defaults.remove("search.inspector");
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed[0][0].toString(), "search.inspector");
    EXPECT_EQ(changed[1][0].toString(), "insightsPeriod");
    EXPECT_EQ(changed[2][0].toString(), "search.inspector");

    UserDefaults reread;
    EXPECT_EQ(reread.stringValue("insightsPeriod"), "last90Days");
    EXPECT_FALSE(reread.boolValue("search.inspector"));
}
