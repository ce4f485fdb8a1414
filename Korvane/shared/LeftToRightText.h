#pragma once

#include <QString>
#include <vector>

#include "KorvaneQtSupport/ShownText.h"

namespace korvane {

// Commands and paths are left-to-right texts that may hold right-to-left words. Laid out as
// they are, a neutral character between two right-to-left words joins them into one
// right-to-left run: "/srv/שלום/עולם" would show its two folders swapped, and quotes around
// an Arabic word would move. These helpers add invisible directional isolates instead: each
// line in a left-to-right isolate, and each run of right-to-left words (with the spaces and
// marks between them) in a right-to-left isolate of its own, so that the separators, quotes
// and operators between runs stay where they are written. Only for display: the isolates
// must not reach the clipboard or a shell.
struct LeftToRightText {
    // `text` with the isolates added; a text without right-to-left characters is returned
    // as it is.
    static QString isolated(const QString& text);
    // Where each position of `text` (0 to its length) lies in isolated(text), for moving
    // format ranges along with the text.
    static std::vector<int> positions(const QString& text);
    // isolated(text) with the way back to `text`: the isolates stand for no character of it.
    static ShownText shown(const QString& text);
    // A stored command or path as a text editor's document shows it: direction controls
    // written visibly, each line end as one line break, laid out left to right.
    static ShownText shownCommand(const QString& stored);
};

}  // namespace korvane
