/*
 * Tests a watcher of SIGTERM, SIGHUP and SIGINT that runs a given call when one of these signals
 * arrives. After that, later signals go to the handler that was installed before it, until
 * watchAgain makes it take the next signal again. Each test installs a former disposition with
 * SignalHandling, builds the watcher in an inner scope and raises signals at its own process. It
 * waits for the call with eventually, since the call lands asynchronously. On leaving the scope
 * the former disposition must be back, and a signal that was ignored must stay ignored.
 */
#include "Korvane/support/TerminationSignals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "main/GuiTestSupport.h"
#include "support/SignalHandling.h"

using korvane::TerminationSignals;
using korvane::testing::SignalHandling;

namespace {

// Counts entries into the former handler. It is reset for each signal in the loop, so each
// signal's counts start from zero.
std::atomic<int> formerHandlerCalls{0};

void formerHandler(int) {
    ++formerHandlerCalls;
}

// Reads the installed disposition without changing it: sigaction with a null new action only fills
// in the current one.
void (*currentHandler(int signal))(int) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// A signal runs the call once; a second one while that quit goes on (it hangs) reaches the
// former handling. A quit the user cancelled watches again: the next signal runs the call.
TEST(TerminationSignalsTest, AQuitSignalAfterACancelledQuitRunsTheCallAgain) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        const SignalHandling former(signal, formerHandler);
        formerHandlerCalls = 0;
        int calls = 0;
        {
            TerminationSignals termination([&calls] { ++calls; });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(formerHandlerCalls, 0);
            ASSERT_TRUE(korvane::testing::eventually([&] { return calls == 1; }));

            // Cancelled.
            termination.watchAgain();
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(formerHandlerCalls, 0);
            ASSERT_TRUE(korvane::testing::eventually([&] { return calls == 2; }));

            // This third signal comes while the second call still counts as running, so it reaches
            // the former handler. The wait below shows the call does not run a third time.
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(formerHandlerCalls, 1);
            QTest::qWait(50);
            EXPECT_EQ(calls, 2);
        }
        // The watcher's destructor has put the former handler back.
        EXPECT_EQ(currentHandler(signal), &formerHandler);
    }
}

TEST(TerminationSignalsTest, AnIgnoredSignalStaysIgnoredAndTheOthersAreStillWatched) {
    const SignalHandling ignored(SIGHUP, SIG_IGN);
    int calls = 0;
    {
        const TerminationSignals termination([&calls] { ++calls; });
        // The watcher leaves an ignored signal's disposition as it found it.
        EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
        ASSERT_EQ(::raise(SIGHUP), 0);
        QTest::qWait(50);
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(korvane::testing::eventually([&] { return calls == 1; }));
    }
    EXPECT_EQ(currentHandler(SIGHUP), SIG_IGN);
}

}  // namespace
