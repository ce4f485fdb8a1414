#pragma once

namespace korvane::testing {

// Points this process, and every program it starts, at the fonts of the test environment
// (fixtures/fonts.conf): the fonts that scripts/setup.sh installs and no others, so that a
// layout or a picture does not depend on the machine's fonts. Call in main, before anything
// asks for a font.
void useTheTestFonts();

}  // namespace korvane::testing
