/*
 * Replaces a line edit's text while moving its caret, and any selection with its direction, to the
 * matching place in the new text.
 */
#include "Korvane/notebooks/views/FieldText.h"

#include <algorithm>

#include "Korvane/notebooks/TextReplacement.h"

namespace korvane {

void showFieldText(QLineEdit& field, const QString& text) {
    const QString before = field.text();
    if (before == text) {
        return;
    }
    const TextReplacement change = TextReplacement::between(before, text);
    const int cursor = field.cursorPosition();
    // Without a selection, anchor and position stay equal, so only a caret is set.
    int anchor = change.map(cursor);
    int position = anchor;
    if (field.hasSelectedText()) {
        // A selection keeps what it held: text added at either edge stays outside it.
        using Gravity = TextReplacement::Gravity;
        const int start = field.selectionStart();
        const int end = start + field.selectionLength();
        const int first = change.map(start, Gravity::after);
        // If the selected text was removed, the max makes both ends meet, and only a caret is set.
        const int last = std::max(first, change.map(end, Gravity::before));
        // A caret at the selection's end marks a forward selection. Otherwise position comes
        // before anchor, and the negative length restores the backward selection.
        const bool forward = cursor == end;
        anchor = forward ? first : last;
        position = forward ? last : first;
    }
    field.setText(text);
    if (anchor == position) {
        field.setCursorPosition(position);
    } else {
        field.setSelection(anchor, position - anchor);
    }
}

}  // namespace korvane
