#include "Korvane/shared/views/CappedLayout.h"

#include "KorvaneQtSupport/GraphemeBoundary.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <algorithm>
#include <cmath>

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

// How many characters to lay out next, `length` having filled fewer than `wantedLines` lines
// of `layout`: as many as the lines it filled suggest the wanted lines hold, with some to
// spare. A character's width differs a lot (a letter, a wide ideograph, an emoji of eleven
// units), and laying out more than is shown costs as much as what is shown, so the guess
// follows what the beginning measured rather than doubling blindly.
qsizetype nextTry(const QTextLayout& layout, qsizetype length, int wantedLines) {
    const int count = layout.lineCount();
    qreal filled = 0;
    if (count > 0) {
        const QTextLine last = layout.lineAt(count - 1);
        filled = (count - 1) + (last.width() > 0 ? last.naturalTextWidth() / last.width() : 1);
    }
    if (filled <= 0) {
        return 2 * length;
    }
    const auto guess = static_cast<qsizetype>(std::ceil(length * (wantedLines + 0.5) / filled));
    return std::clamp(guess, length + length / 4, 8 * length);
}

// The layout of as much of `text` as `maximumLines` lines show and one line more. `end` is where
// the last shown line ends when the text goes on beyond it (`cut`).
struct Beginning {
    std::shared_ptr<QTextLayout> layout;
    qsizetype end = 0;
    bool cut = false;
};

Beginning layOutBeginning(const QString& text, int maximumLines, const LayOut& layOut) {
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
            return {std::move(layout), end, true};
        }
        if (whole) {
            return {std::move(layout), text.size(), false};
        }
        tried = nextTry(*layout, length, maximumLines + 1);
    }
}

}  // namespace

LayOut wrappedLayOut(const QFont& font, QTextOption::WrapMode wrap, int width) {
    return [font, wrap, width = std::max(width, 1)](const QString& beginning, int lines) {
        auto layout = std::make_shared<QTextLayout>(beginning, font);
        QTextOption option;
        option.setWrapMode(wrap);
        layout->setTextOption(option);
        layout->beginLayout();
        for (int made = 0; made < lines; ++made) {
            QTextLine line = layout->createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
        }
        layout->endLayout();
        return layout;
    };
}

CappedLayout cappedLayout(const QString& text, int maximumLines, const LayOut& layOut, bool goesOn,
                          const QString& cutMark) {
    maximumLines = std::max(1, maximumLines);
    Beginning beginning = layOutBeginning(text, maximumLines, layOut);
    if (!beginning.cut) {
        return {std::move(beginning.layout), text.size(), goesOn};
    }
    // The mark takes the room of the last character or two where the last line is full, whole
    // user-perceived characters at a time (never half a family or a flag). The room is judged
    // from the line as laid out, so that one more layout nearly always does.
    qsizetype kept = beginning.end;
    if (!cutMark.isEmpty()) {
        const QTextLine last = beginning.layout->lineAt(maximumLines - 1);
        const qreal room = QFontMetricsF(beginning.layout->font()).horizontalAdvance(cutMark);
        while (kept > last.textStart() && last.width() - last.cursorToX(kept) < room) {
            kept = graphemeBoundaryBefore(text, kept - 1, last.textStart());
        }
    }
    for (int tries = 0; !cutMark.isEmpty() && tries < 4 && kept > 0; ++tries) {
        std::shared_ptr<QTextLayout> marked = layOut(text.left(kept) + cutMark, maximumLines + 1);
        if (marked->lineCount() <= maximumLines) {
            return {std::move(marked), kept, true};
        }
        kept = graphemeBoundaryBefore(text, kept - 1);
    }
    return {layOut(text.left(beginning.end), maximumLines), beginning.end, true};
}

int cappedLineCount(const QString& text, int maximumLines, const LayOut& layOut) {
    maximumLines = std::max(1, maximumLines);
    const Beginning beginning = layOutBeginning(text, maximumLines, layOut);
    return beginning.cut ? maximumLines : beginning.layout->lineCount();
}

QString withLineSeparators(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace korvane
