#pragma once

#include <QString>

namespace korvane {

// How one text became another, as the one replacement of a middle part between their common
// start and their common end (in UTF-16 code units, never splitting a surrogate pair): enough
// to carry a caret or a selection over a change made elsewhere.
struct TextReplacement {
    int start = 0;     // where the replaced part begins, in both texts
    int removed = 0;   // its length in the old text
    int inserted = 0;  // the length of what took its place in the new text

    static TextReplacement between(const QString& before, const QString& after);

    // Which way a position at the very place of an insertion goes: after it (a caret, which
    // stays with the text behind it, so a caret at the end stays at the end) or before it (the
    // end of a selection, which does not grow to take in what another machine added there).
    enum class Gravity { after, before };

    // Where `position` of the old text is in the new one. A position before the replaced part
    // stays; one after it moves with the text behind it; one at its end does too, unless the
    // part was an insertion and `gravity` says before; one inside it stays as far into the new
    // part as it was, at most at its end.
    int map(int position, Gravity gravity = Gravity::after) const;
};

}  // namespace korvane
