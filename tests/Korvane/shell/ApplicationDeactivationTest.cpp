/*
 * Tests that ApplicationDeactivation calls its first callback and then its second on each trip
 * away from the active state and back, for inactive, hidden and suspended alike, and calls neither
 * when the state is first reported as active.
 */
#include "Korvane/shell/ApplicationDeactivation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvane;

TEST(ApplicationDeactivation, EachChangeAwayFromActiveSavesThenReloadsTheWidget) {
    std::vector<std::string> calls;
    ApplicationDeactivation deactivation([&] { calls.push_back("save"); },
                                         [&] { calls.push_back("reload"); });
    // A first report of the active state records nothing.
    deactivation.stateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(calls.empty());
    for (const auto state :
         {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        deactivation.stateChanged(state);
        deactivation.stateChanged(Qt::ApplicationActive);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{"save", "reload", "save", "reload", "save", "reload"}));
}
