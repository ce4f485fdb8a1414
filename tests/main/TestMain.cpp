// The main of the test programs without a GUI: every test in a private environment of its own
// (support/TestIsolation.h), however many tests one process runs; the programs they start use
// the test environment's fonts (support/TestFonts.h).

#include <gtest/gtest.h>

#include "support/TestFonts.h"
#include "support/TestIsolation.h"

int main(int argc, char** argv) {
    korvane::testing::useTheTestFonts();
    ::testing::InitGoogleTest(&argc, argv);
    korvane::testing::isolateEveryTest();
    return RUN_ALL_TESTS();
}
