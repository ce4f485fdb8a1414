#pragma once

#include <functional>

namespace korvane::testing {

// What a test program resets besides the environment: its own singletons.
struct IsolationHooks {
    // Runs before each test, once the test's private environment is in place.
    std::function<void()> beforeEachTest;
    // Runs after each test's fixture is gone, before the private environment is removed.
    std::function<void()> afterEachTest;
};

// Gives every test of this process a private environment of its own, so that the tests of a
// program pass run together and in any order, as they do one per process:
//   - HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and
//     KORVANE_CONTAINER point into a fresh folder of the test, removed after it (the process's
//     log file is reopened there);
//   - at the end of each test, a failure names whatever leaked: one of those variables left
//     changed, a child process left running or unreaped, a file written outside the test's
//     own folder (into the program's home, or into the folder of a test that has ended).
// Until the first test (and between tests) the variables point at a home of the program's
// own, never at the user's: nothing a test program does reaches the user's container or log.
// Call once in main, after InitGoogleTest and before RUN_ALL_TESTS.
void isolateEveryTest(IsolationHooks hooks = {});

}  // namespace korvane::testing
