/*
 * Checks that a post calls, before it returns and in the order they were added, every observer
 * registered under the posted name and none registered under other names. Dropping the handle
 * returned by addObserver stops that observer, and posting a name that has no observers does
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KorvaneKit/support/NotificationCenter.h"

using namespace korvane;

TEST(NotificationCenterTest, APostCallsTheObserversOfItsNameInOrderBeforeItReturns) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto first = center.addObserver("sync.finished", [&] { calls.push_back("first"); });
    auto other = center.addObserver("sync.started", [&] { calls.push_back("other"); });
    auto second = center.addObserver("sync.finished", [&] { calls.push_back("second"); });

    center.post("sync.finished");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    // A dropped handle ends its observer; a name without observers is no error.
    first.reset();
    calls.clear();
    center.post("sync.finished");
    center.post("nobody.listens");
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}
