/*
 * Overwrites FONTCONFIG_FILE with the fixtures' fonts.conf path, fixed at build time.
 */
#include "support/TestFonts.h"

#include <cstdlib>

namespace korvane::testing {

void useTheTestFonts() {
    ::setenv("FONTCONFIG_FILE", KORVANE_FIXTURES_DIR "/fonts.conf", 1);
}

}  // namespace korvane::testing
