#pragma once

#include <QString>
#include <string_view>

namespace korvane {

// The beginning of a text that a view of a few lines shows. A block of `lines` lines never
// shows more than charactersFor(lines) characters of any text (a line of the widest screen
// holds a few hundred), so that a view that only converts, escapes and lays out this beginning
// shows what the whole text would show, and a command of a million characters costs what its
// first lines cost.
struct TextBeginning {
    // At most this many UTF-16 units of the text, whole characters only.
    QString text;
    // The text goes on after `text`.
    bool goesOn = false;

    // The most characters `lines` lines show, with a wide margin.
    static constexpr qsizetype charactersFor(int lines) {
        return qsizetype{lines} * charactersPerLine;
    }
    // The first at most `most` UTF-16 units of `text` (UTF-8), never cutting a character in two.
    static TextBeginning of(std::string_view text, qsizetype most);
    // The first at most `most` UTF-16 units of `text`, never cutting a surrogate pair.
    static TextBeginning of(const QString& text, qsizetype most);

  private:
    static constexpr qsizetype charactersPerLine = 1000;
};

}  // namespace korvane
