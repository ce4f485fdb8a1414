#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <functional>
#include <memory>

namespace korvane {

// The first lines of a text as a layout shows them, at most `maximumLines`. Only as much of
// the text is laid out as those lines hold (about twice that at most), so that a command of a
// million characters in one word costs what its first lines cost: a layout shapes every
// character it is given, and wrapping one long word makes it measure the word again for each
// line.
struct CappedLayout {
    // The layout of the beginning of the text that the lines show, with exactly those lines.
    std::shared_ptr<QTextLayout> layout;
    // How many characters of the text the lines show.
    qsizetype shownLength = 0;
    // The text goes on beyond the last line.
    bool cut = false;
};

// Makes the layout of `beginning` (a beginning of the text) with at most `lines` lines.
using LayOut = std::function<std::shared_ptr<QTextLayout>(const QString& beginning, int lines)>;

// Lays out a beginning in `font` as one plain paragraph, wrapped by `wrap` into lines `width`
// (at least 1) wide.
LayOut wrappedLayOut(const QFont& font, QTextOption::WrapMode wrap, int width);

// The first `maximumLines` (at least 1) lines of `text` as `layOut` makes them. `layOut` must
// break lines as it would in the whole text: only the last line of a beginning may differ.
// The shown beginning never ends in the line break that ends the last line. `goesOn` tells that
// `text` is itself only the beginning of a longer text: its lines are then cut even where all
// of it fits. Where the lines cut the text, a `cutMark` (a row's "…") ends the last line, in place
// of as many whole user-perceived characters as it needs room for; `shownLength` then counts
// the characters kept before it.
CappedLayout cappedLayout(const QString& text, int maximumLines, const LayOut& layOut,
                          bool goesOn = false, const QString& cutMark = {});

// How many lines cappedLayout() gives, without laying out the lines it would show once more.
int cappedLineCount(const QString& text, int maximumLines, const LayOut& layOut);

// `text` with its line feeds as line separators, which a single layout breaks lines at.
QString withLineSeparators(QString text);

}  // namespace korvane
