#include "KorvaneQtSupport/PlainToolTip.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane {

namespace {

// Longer stretches between two places where a line may break get a zero-width space
// between each of their characters (whole graphemes, so that no pair or combining mark is
// split): a tool tip wraps only where its text may break, and one long word would otherwise
// make it wider than the screen.
constexpr qsizetype longestUnbroken = 40;
// The fewest characters a tool tip's wrapped line holds: it wraps at about 80 average
// characters, and a wide character (a CJK one, an emoji) takes two of them.
constexpr qsizetype charactersPerLine = longestUnbroken;

bool breaksTheLine(QChar character) {
    return character == QLatin1Char('\n') || character == QChar::LineSeparator ||
           character == QChar::ParagraphSeparator;
}

// How much of `text` `mostLines` lines of a tool tip show at least, each line of the text
// counted as the lines it wraps to; the whole text when it fits. Only the text up to the cut is
// looked at.
qsizetype shownLength(const QString& text, int mostLines) {
    qsizetype linesLeft = std::max(1, mostLines);
    qsizetype lineStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !breaksTheLine(text[at])) {
            if (at - lineStart >= linesLeft * charactersPerLine) {
                // The line goes on below the last line shown.
                qsizetype end = at;
                if (end > 0 && text[end - 1].isHighSurrogate()) {
                    --end;
                }
                return end;
            }
            continue;
        }
        const qsizetype length = at - lineStart;
        linesLeft -= std::max<qsizetype>(1, (length + charactersPerLine - 1) / charactersPerLine);
        if (linesLeft <= 0 && at < text.size()) {
            return at;
        }
        lineStart = at + 1;
    }
    return text.size();
}

QString breakable(const QString& text) {
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QString result;
    qsizetype from = 0;
    while (from < text.size()) {
        lines.setPosition(from);
        qsizetype to = lines.toNextBoundary();
        if (to <= from) {
            to = text.size();
        }
        const QString stretch = text.mid(from, to - from);
        if (stretch.size() <= longestUnbroken) {
            result += stretch;
        } else {
            // Between user-perceived characters only: a break inside a flag shows two letters.
            const std::vector<qsizetype> boundaries = graphemeBoundaries(stretch);
            for (size_t at = 1; at < boundaries.size(); ++at) {
                if (at > 1) {
                    result += QChar(0x200B);
                }
                result += QStringView(stretch).mid(boundaries[at - 1],
                                                   boundaries[at] - boundaries[at - 1]);
            }
        }
        from = to;
    }
    return result;
}

}  // namespace

QString plainToolTip(const QString& text, int mostLines) {
    if (text.isEmpty()) {
        return {};
    }
    const qsizetype shown = shownLength(text, mostLines);
    QString cut = shown < text.size() ? text.left(shown) + QChar(0x2026) : text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + breakable(cut).toHtmlEscaped() +
           QStringLiteral("</p>");
}

int toolTipLinesFor(int screenHeight, int lineSpacing) {
    // The tool tip's frame and margins, and a line to spare.
    constexpr int frame = 16;
    return std::max(1, (screenHeight - frame) / std::max(1, lineSpacing) - 1);
}

}  // namespace korvane
