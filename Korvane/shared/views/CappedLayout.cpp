#include "Korvane/shared/views/CappedLayout.h"

#include <algorithm>

namespace korvane {
namespace {

// Characters laid out per line at first: about what a line of the inspector's column holds, so
// that one layout, or two in a wide window, is enough for nearly every text.
constexpr qsizetype firstCharactersPerLine = 64;

bool isLineEnd(QChar character) {
    return character == QLatin1Char('\n') || character == QChar::LineSeparator ||
           character == QChar::ParagraphSeparator;
}

// `length` moved past a low surrogate whose high half it would cut off.
qsizetype wholeCharacters(const QString& text, qsizetype length) {
    if (length > 0 && length < text.size() && text[length - 1].isHighSurrogate()) {
        ++length;
    }
    return length;
}

}  // namespace

CappedLayout cappedLayout(const QString& text, int maximumLines, const LayOut& layOut,
                          bool goesOn) {
    maximumLines = std::max(1, maximumLines);
    qsizetype tried = firstCharactersPerLine * (maximumLines + 1);
    for (;;) {
        const qsizetype length = wholeCharacters(text, std::min(text.size(), tried));
        const bool whole = length == text.size();
        // One line more than shown tells whether the text goes on, and makes the last shown
        // line whole: only the last line of a beginning can end where the beginning ends.
        std::shared_ptr<QTextLayout> layout =
            layOut(whole ? text : text.left(length), maximumLines + 1);
        if (layout->lineCount() > maximumLines) {
            const QTextLine last = layout->lineAt(maximumLines - 1);
            qsizetype end = last.textStart() + last.textLength();
            if (end > 0 && isLineEnd(text[end - 1])) {
                --end;
            }
            return {layOut(text.left(end), maximumLines), end, true};
        }
        if (whole) {
            return {std::move(layout), text.size(), goesOn};
        }
        tried *= 2;
    }
}

QString withLineSeparators(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace korvane
