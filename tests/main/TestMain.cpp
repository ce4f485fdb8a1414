// The main of the test programs without a GUI: every test in a private environment of its own
// (support/TestIsolation.h), however many tests one process runs.

#include <gtest/gtest.h>

#include "support/TestIsolation.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    korvane::testing::isolateEveryTest();
    return RUN_ALL_TESTS();
}
