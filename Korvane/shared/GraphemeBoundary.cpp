#include "Korvane/shared/GraphemeBoundary.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace korvane {
namespace {

// How far before the position a boundary is looked for, and how much text around it is
// examined: longer than any family or flag, a letter with a few marks on it.
constexpr qsizetype lookBack = 128;
// The characters after the position that decide whether it is a boundary.
constexpr qsizetype lookAhead = 8;
// How far back the start of a run of regional indicators is looked for.
constexpr qsizetype indicatorRunLookBack = 4096;

// A regional indicator (U+1F1E6 to U+1F1FF, two of which make a flag) starts at `at`.
bool isRegionalIndicatorAt(const QString& text, qsizetype at) {
    return at + 1 < text.size() && text[at].unicode() == 0xD83C &&
           text[at + 1].unicode() >= 0xDDE6 && text[at + 1].unicode() <= 0xDDFF;
}

}  // namespace

qsizetype graphemeBoundaryBefore(const QString& text, qsizetype position, qsizetype earliest) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    earliest = std::clamp<qsizetype>(earliest, 0, position);
    if (position == 0 || position == text.size()) {
        return position;
    }
    // The examined stretch starts well before the position, where the finder takes a boundary
    // for granted: that one is never the answer unless it is the text's own start. It never
    // starts inside a pair, and in a run of regional indicators (two make a flag, paired from
    // the run's first) it starts at a flag's first.
    const qsizetype lowest = std::max(earliest, position - lookBack);
    qsizetype start = std::max<qsizetype>(0, position - 2 * lookBack);
    if (start > 0 && text[start].isLowSurrogate()) {
        --start;
    }
    if (isRegionalIndicatorAt(text, start)) {
        const qsizetype farthest = std::max<qsizetype>(0, start - indicatorRunLookBack);
        qsizetype runStart = start;
        while (runStart - 2 >= farthest && isRegionalIndicatorAt(text, runStart - 2)) {
            runStart -= 2;
        }
        if ((start - runStart) / 2 % 2 == 1) {
            start -= 2;
        }
    }
    const qsizetype end = std::min<qsizetype>(text.size(), position + lookAhead);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + start,
                               end - start);
    finder.setPosition(position - start);
    const qsizetype found = finder.isAtBoundary() ? position - start : finder.toPreviousBoundary();
    if (found >= 0 && (found > 0 || start == 0) && start + found >= lowest) {
        return start + found;
    }
    // No boundary near: at least never inside a surrogate pair.
    if (text[position - 1].isHighSurrogate() && text[position].isLowSurrogate() &&
        position - 1 > earliest) {
        return position - 1;
    }
    return position;
}

}  // namespace korvane
