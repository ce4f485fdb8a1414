#pragma once

#include <unicode/umachine.h>

namespace korvane {

// Whether `codePoint` is one of the invisible characters that change the order in which a
// display shows the text around them: the marks (U+061C arabic letter mark, U+200E left-to-right
// mark, U+200F right-to-left mark), the embeddings and overrides (U+202A to U+202E) and the
// isolates (U+2066 to U+2069). Shown as they are, they can make a command read as another, so
// every place that shows stored commands shows these visibly.
constexpr bool isDirectionControl(UChar32 codePoint) {
    return codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

}  // namespace korvane
