#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace korvane {

// A text editor lays out each paragraph of its document whole, and wrapping one long word
// measures the rest of the word again for each line: a line of a million characters costs
// minutes. These helpers hold a line longer than a piece as pieces, each a paragraph of its
// own that starts where a user-perceived character starts (never inside a family, a flag or a
// letter with its marks), so that what any scroll position, keystroke or caret blink costs is
// bounded by a piece. An editable document marks each paragraph that continues the line of the
// one before (continuesLine()), so that its text can be read back without the breaks between
// pieces.
namespace line_pieces {

// The most UTF-16 units of one piece. A character beyond the Basic Multilingual Plane (an
// emoji, most often) counts as many more, as laying it out costs as much: a piece of them
// holds about a hundred.
inline constexpr qsizetype pieceLength = 4096;

// `text` with a line feed between the pieces of any line longer than `length`; `breaks` gets
// the positions of those line feeds in the result, in order.
QString inPieces(const QString& text, qsizetype length, std::vector<qsizetype>& breaks);

// Gives each paragraph of `document` that is not laid out a line count near what its layout at
// `textWidth` will give, so that a scroll bar is about right before every piece was seen.
void estimateLineCounts(QTextDocument& document, qreal textWidth);

// Whether `block` continues the line of the block before it: the break before it is no
// character of the text.
bool continuesLine(const QTextBlock& block);

// Inserts `text` at `cursor` (replacing its selection), as typing it would, but with each
// piece of a line longer than a piece in a block of its own that continues the line; one edit.
// Returns how many breaks between pieces it made.
int insertInPieces(QTextCursor& cursor, const QString& text);

// How many blocks of `document` continue the line before them.
int continuationCount(const QTextDocument& document);

// The position in the text of a position of `document` (the breaks between pieces are no
// characters of the text), and back.
int textPosition(const QTextDocument& document, int documentPosition);
int documentPosition(const QTextDocument& document, int textPosition);

// The text of `document` from document position `from` to `to`, as QTextCursor::selectedText()
// gives it but without the breaks between pieces.
QString selectedText(const QTextDocument& document, int from, int to);

}  // namespace line_pieces
}  // namespace korvane
