#pragma once

#include <QString>
#include <vector>

#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane::testing {

// For each position of `text` (0 to its length), whether a user-perceived character starts
// there, found over the whole text at once: the judge of cuts that look only near where they
// fall. ICU's rules, two regional indicators to a flag included (Qt's QTextBoundaryFinder can
// break inside a flag that follows a family).
inline std::vector<bool> graphemeStarts(const QString& text) {
    std::vector<bool> starts(static_cast<size_t>(text.size()) + 1, false);
    for (const qsizetype boundary : graphemeBoundaries(text)) {
        starts[static_cast<size_t>(boundary)] = true;
    }
    return starts;
}

}  // namespace korvane::testing
