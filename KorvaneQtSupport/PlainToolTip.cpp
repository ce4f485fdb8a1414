#include "KorvaneQtSupport/PlainToolTip.h"

#include <QTextBoundaryFinder>

namespace korvane {

namespace {

// Longer stretches between two places where a line may break get a zero-width space
// between each of their characters (whole graphemes, so that no pair or combining mark is
// split): a tool tip wraps only where its text may break, and one long word would otherwise
// make it wider than the screen.
constexpr qsizetype longestUnbroken = 40;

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
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stretch);
            qsizetype start = 0;
            for (qsizetype end = graphemes.toNextBoundary(); end > start;
                 start = end, end = graphemes.toNextBoundary()) {
                if (start > 0) {
                    result += QChar(0x200B);
                }
                result += QStringView(stretch).mid(start, end - start);
            }
        }
        from = to;
    }
    return result;
}

}  // namespace

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + breakable(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace korvane
