#include "KorvaneQtSupport/GraphemeBoundary.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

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

// ICU's iterator of user-perceived characters over `text`, for as long as `text` lives; none
// where ICU fails. The thread's one iterator: one of these at a time.
class CharacterIterator {
  public:
    explicit CharacterIterator(QStringView text) {
        UErrorCode status = U_ZERO_ERROR;
        thread_local std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        utext_openUChars(&text_, reinterpret_cast<const UChar*>(text.data()),
                         static_cast<int64_t>(text.size()), &status);
        if (iterator && U_SUCCESS(status)) {
            iterator->setText(&text_, status);
            if (U_SUCCESS(status)) {
                iterator_ = iterator.get();
            }
        }
    }
    ~CharacterIterator() { utext_close(&text_); }
    CharacterIterator(const CharacterIterator&) = delete;
    CharacterIterator& operator=(const CharacterIterator&) = delete;

    icu::BreakIterator* operator->() const { return iterator_; }
    explicit operator bool() const { return iterator_ != nullptr; }

  private:
    UText text_ = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator_ = nullptr;
};

// The last boundary of user-perceived characters at or before `position` in the stretch of
// `text` from `start` to `end`, counted from `start`, which is taken for a boundary; -1 where
// the stretch cannot be read.
qsizetype boundaryAtOrBefore(const QString& text, qsizetype start, qsizetype end,
                             qsizetype position) {
    const CharacterIterator characters(QStringView(text).mid(start, end - start));
    if (!characters) {
        return -1;
    }
    const auto at = static_cast<int32_t>(position - start);
    // ICU moves an offset inside a surrogate pair back to the pair's start before it looks for
    // the boundary before it: asked from just after the pair, it finds the pair's own.
    const bool insidePair = text[position].isLowSurrogate() && text[position - 1].isHighSurrogate();
    const int32_t found =
        characters->isBoundary(at) ? at : characters->preceding(at + (insidePair ? 1 : 0));
    return found == icu::BreakIterator::DONE ? -1 : found;
}

}  // namespace

qsizetype graphemeBoundaryBefore(const QString& text, qsizetype position, qsizetype earliest) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    earliest = std::clamp<qsizetype>(earliest, 0, position);
    if (position == 0 || position == text.size()) {
        return position;
    }
    // Between two ASCII characters a user-perceived character always ends, but inside CR LF:
    // most positions asked about in commands need no rules.
    const QChar before = text[position - 1];
    const QChar after = text[position];
    if (before.unicode() < 0x80 && after.unicode() < 0x80 &&
        !(before == QLatin1Char('\r') && after == QLatin1Char('\n'))) {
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
    const qsizetype found = boundaryAtOrBefore(text, start, end, position);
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

std::vector<qsizetype> graphemeBoundaries(QStringView text) {
    const CharacterIterator characters(text);
    if (!characters) {
        // Code points at least, never half a surrogate pair.
        std::vector<qsizetype> boundaries{0};
        for (qsizetype at = 0; at < text.size();) {
            at += text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            boundaries.push_back(at);
        }
        return boundaries;
    }
    std::vector<qsizetype> boundaries;
    for (int32_t at = characters->first(); at != icu::BreakIterator::DONE;
         at = characters->next()) {
        boundaries.push_back(at);
    }
    return boundaries;
}

}  // namespace korvane
