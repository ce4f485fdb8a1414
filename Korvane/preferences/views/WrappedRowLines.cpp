#include "Korvane/preferences/views/WrappedRowLines.h"

#include <QFontMetrics>
#include <QTextLine>
#include <algorithm>

#include "Korvane/shared/views/CappedLayout.h"
#include "KorvaneQtSupport/GraphemeBoundary.h"

namespace korvane {

QStringList wrappedRowLines(const QString& stored, const QFont& font, int width, int maximum) {
    const QString text = withLineSeparators(stored);
    const CappedLayout shown = cappedLayout(
        text, maximum - 1, wrappedLayOut(font, QTextOption::WrapAtWordBoundaryOrAnywhere, width));
    QStringList lines;
    for (int index = 0; index < shown.layout->lineCount(); ++index) {
        const QTextLine line = shown.layout->lineAt(index);
        QString part = text.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines.push_back(part);
    }
    if (shown.cut) {
        qsizetype restStart = shown.shownLength;
        if (restStart < text.size() && text[restStart] == QChar::LineSeparator) {
            ++restStart;
        }
        QString rest = text.mid(restStart);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // Eliding shapes what it is given: a beginning of the rest twice what a shown line
        // held, longer until it no longer fits (then what is beyond it cannot show).
        const QFontMetrics metrics(font);
        qsizetype length = std::max<qsizetype>(2 * shown.shownLength / (maximum - 1), 32);
        for (;;) {
            if (length >= rest.size()) {
                lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
                break;
            }
            // Whole user-perceived characters: half a family is wider than the family.
            const QString beginning = rest.left(graphemeBoundaryBefore(rest, length));
            const QString elided = metrics.elidedText(beginning, Qt::ElideRight, width);
            if (elided != beginning) {
                lines.push_back(elided);
                break;
            }
            length *= 2;
        }
    }
    if (lines.isEmpty()) {
        lines.push_back(QString());
    }
    return lines;
}

}  // namespace korvane
