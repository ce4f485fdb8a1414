/*
 * Builds the shown and spoken forms of a stored text's beginning, or of both its ends. Each one
 * cuts the text through TextBeginning before any VisibleText escaping, so the cost follows the
 * line count and not the text's length.
 */
#include "Korvane/shared/ShownBeginning.h"

#include "KorvaneQtSupport/GraphemeBoundary.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {
namespace {

constexpr QChar ellipsis(0x2026);

}  // namespace

QString shownBeginning(const TextBeginning& beginning) {
    QString shown = VisibleText::shown(beginning.text);
    if (beginning.goesOn) {
        shown += ellipsis;
    }
    return shown;
}

QString shownBeginning(const QString& stored, int lines) {
    return shownBeginning(TextBeginning::of(stored, TextBeginning::charactersFor(lines)));
}

QString shownBeginning(std::string_view stored, int lines) {
    return shownBeginning(TextBeginning::of(stored, TextBeginning::charactersFor(lines)));
}

QString shownEnds(const QString& stored, int lines) {
    const qsizetype most = TextBeginning::charactersFor(lines);
    // With 2 lines, most is 2000, so a text of up to 4000 units is shown whole, since its start
    // and end would meet or overlap.
    if (stored.size() <= 2 * most) {
        return VisibleText::shown(stored);
    }
    // Passing most as earliest keeps the end's start after the beginning's cut. Because the size
    // here exceeds 2 × most, the position passed is always greater than most.
    const qsizetype endStart = graphemeBoundaryBefore(stored, stored.size() - most, most);
    return VisibleText::shown(TextBeginning::of(stored, most).text) + ellipsis +
           VisibleText::shown(stored.mid(endStart));
}

QString spokenBeginning(const QString& stored, int lines) {
    const TextBeginning beginning = TextBeginning::of(stored, TextBeginning::charactersFor(lines));
    // Unlike shownBeginning, the spoken form keeps direction controls as they are stored instead
    // of writing them visibly.
    return beginning.goesOn ? beginning.text + ellipsis : beginning.text;
}

QString spokenBeginning(std::string_view stored, int lines) {
    const TextBeginning beginning = TextBeginning::of(stored, TextBeginning::charactersFor(lines));
    return beginning.goesOn ? beginning.text + ellipsis : beginning.text;
}

}  // namespace korvane
