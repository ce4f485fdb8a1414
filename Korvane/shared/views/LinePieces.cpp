#include "Korvane/shared/views/LinePieces.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane::line_pieces {
namespace {

// How far back from a piece's end a space is looked for: a piece that ends after a space ends
// its last line where wrapping between words could have ended it.
constexpr qsizetype spaceSearch = 256;

// The user state of a block that continues the line of the block before it.
constexpr int continuing = 0x4C50;

// What a character beyond the Basic Multilingual Plane counts toward a piece's length, in
// UTF-16 units. Most of them are pictures (emoji, flags, families) whose glyphs a colour font
// holds as compressed images, which the font engine decodes again each time a layout
// measures them: such a glyph costs some fifty letters, so a piece holds fewer of them.
constexpr qsizetype supplementaryWeight = 32;

// Where the piece of the line of `text` that starts at `start` and ends at `lineEnd` ends at
// the latest: after `length` units, characters beyond the Basic Multilingual Plane counting
// as `supplementaryWeight`, and never inside a surrogate pair. Holds at least one character.
qsizetype pieceLimit(const QString& text, qsizetype start, qsizetype lineEnd, qsizetype length) {
    qsizetype weight = 0;
    qsizetype at = start;
    while (at < lineEnd) {
        const bool pair =
            text[at].isHighSurrogate() && at + 1 < lineEnd && text[at + 1].isLowSurrogate();
        weight += pair ? supplementaryWeight : 1;
        if (weight > length && at > start) {
            break;
        }
        at += pair ? 2 : 1;
    }
    return at;
}

// The characters that end a paragraph of a document (a line separator does not: it breaks a
// line inside its paragraph, which is laid out whole).
bool endsTheParagraph(QChar character) {
    return character == QLatin1Char('\n') || character == QLatin1Char('\r') ||
           character == QChar::ParagraphSeparator;
}

// Where the piece of `text` that starts at `start` ends, the line going on past `limit`, its
// end at the latest: after the last space near `limit`, else at the last boundary of
// user-perceived characters before it.
qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype limit) {
    for (qsizetype at = limit; at > limit - spaceSearch && at > start + 1; --at) {
        if (text[at - 1] == QLatin1Char(' ') || text[at - 1] == QLatin1Char('\t')) {
            return at;
        }
    }
    return graphemeBoundaryBefore(text, limit, start + 1);
}

// Where the pieces of the lines of `text` that are longer than `length` end, in order.
std::vector<qsizetype> pieceEnds(const QString& text, qsizetype length) {
    std::vector<qsizetype> ends;
    qsizetype lineStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !endsTheParagraph(text[at])) {
            continue;
        }
        for (qsizetype start = lineStart;;) {
            const qsizetype limit = pieceLimit(text, start, at, length);
            if (limit >= at) {
                break;
            }
            start = pieceEnd(text, start, limit);
            ends.push_back(start);
        }
        lineStart = at + 1;
    }
    return ends;
}

}  // namespace

QString inPieces(const QString& text, qsizetype length, std::vector<qsizetype>& breaks) {
    breaks.clear();
    const std::vector<qsizetype> ends = pieceEnds(text, length);
    if (ends.empty()) {
        return text;
    }
    QString result;
    result.reserve(text.size() + static_cast<qsizetype>(ends.size()));
    qsizetype copied = 0;
    for (const qsizetype end : ends) {
        result += QStringView(text).mid(copied, end - copied);
        breaks.push_back(result.size());
        result += QLatin1Char('\n');
        copied = end;
    }
    result += QStringView(text).mid(copied);
    return result;
}

void estimateLineCounts(QTextDocument& document, qreal textWidth) {
    const qreal characterWidth = QFontMetricsF(document.defaultFont()).averageCharWidth();
    if (textWidth <= 1 || characterWidth <= 0) {
        return;
    }
    const int before = document.lineCount();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0) {
            const qreal lines = std::ceil(block.length() * characterWidth / textWidth);
            block.setLineCount(static_cast<int>(std::clamp<qreal>(lines, 1, pieceLength)));
        }
    }
    if (document.lineCount() != before) {
        QAbstractTextDocumentLayout* layout = document.documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
}

bool continuesLine(const QTextBlock& block) {
    return block.isValid() && block.userState() == continuing;
}

int insertInPieces(QTextCursor& cursor, const QString& text) {
    const std::vector<qsizetype> ends = pieceEnds(text, pieceLength);
    if (ends.empty()) {
        cursor.insertText(text);
        return 0;
    }
    cursor.beginEditBlock();
    qsizetype copied = 0;
    for (const qsizetype end : ends) {
        cursor.insertText(text.mid(copied, end - copied));
        cursor.insertBlock();
        cursor.block().setUserState(continuing);
        copied = end;
    }
    cursor.insertText(text.mid(copied));
    cursor.endEditBlock();
    return static_cast<int>(ends.size());
}

int continuationCount(const QTextDocument& document) {
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        count += continuesLine(block) ? 1 : 0;
    }
    return count;
}

int textPosition(const QTextDocument& document, int documentPosition) {
    int skipped = 0;
    for (QTextBlock block = document.begin().next();
         block.isValid() && block.position() <= documentPosition; block = block.next()) {
        skipped += continuesLine(block) ? 1 : 0;
    }
    return documentPosition - skipped;
}

int documentPosition(const QTextDocument& document, int textPosition) {
    int skipped = 0;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
        if (!continuesLine(block)) {
            continue;
        }
        // The break before the block stands where the text has no character.
        if (block.position() - 1 - skipped >= textPosition) {
            break;
        }
        ++skipped;
    }
    return textPosition + skipped;
}

QString selectedText(const QTextDocument& document, int from, int to) {
    if (to <= from) {
        return {};
    }
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString selected = cursor.selectedText();
    QString text;
    qsizetype copied = 0;
    for (QTextBlock block = document.findBlock(from).next();
         block.isValid() && block.position() - 1 < to; block = block.next()) {
        const qsizetype at = block.position() - 1 - from;
        if (!continuesLine(block) || at < 0) {
            continue;
        }
        if (text.isEmpty()) {
            text.reserve(selected.size());
        }
        text += QStringView(selected).mid(copied, at - copied);
        copied = at + 1;
    }
    if (copied == 0) {
        return selected;
    }
    text += QStringView(selected).mid(copied);
    return text;
}

}  // namespace korvane::line_pieces
