#pragma once

#include <QString>

namespace korvane::screenshots {

// Makes every picture the same on every machine; call before the QApplication exists: the
// offscreen platform (unless another is set), pixel ratio 1, UTC, en_US, and only the fonts of
// the test environment (the programs a scene starts take them too).
void prepareEnvironment();

// After the QApplication exists: DejaVu fonts for every text and the en_US locale.
void prepareApplication();

}  // namespace korvane::screenshots
