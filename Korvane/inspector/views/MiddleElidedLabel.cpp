#include "Korvane/inspector/views/MiddleElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

MiddleElidedLabel::MiddleElidedLabel(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == full_ && !QLabel::text().isEmpty()) {
        return;
    }
    full_ = text;
    setToolTip(plainToolTip(text));
    relayout();
    updateGeometry();
}

int MiddleElidedLabel::linesFor(int width) const {
    if (width <= 0) {
        return 1;
    }
    const int advance = fontMetrics().horizontalAdvance(full_);
    return std::clamp((advance + width - 1) / width, 1, maxLines_);
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = std::min(metrics.horizontalAdvance(full_) + 2, 240);
    return {width, heightForWidth(width > 1 ? width : 1)};
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().lineSpacing()};
}

int MiddleElidedLabel::heightForWidth(int width) const {
    const int margins = contentsMargins().left() + contentsMargins().right();
    return fontMetrics().lineSpacing() * linesFor(width - margins);
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int before = text().count('\n') + 1;
    relayout();
    if (text().count('\n') + 1 != before) {
        updateGeometry();
    }
}

void MiddleElidedLabel::relayout() {
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(contentsRect().width(), 1);
    // Paths and names read left to right, their right-to-left words kept in place.
    if (metrics.horizontalAdvance(full_) <= width) {
        setText(LeftToRightText::isolated(full_));
        return;
    }
    // Breaks `text` into lines of the label's width; a path breaks after one of its separators
    // where the line has one, so that no folder name is split between lines.
    const auto broken = [&metrics, width](const QString& text, bool atSeparators) {
        QStringList lines;
        QString line;
        for (const QChar character : text) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + character) > width) {
                const qsizetype separator =
                    atSeparators ? line.lastIndexOf(QLatin1Char('/')) : qsizetype(-1);
                if (separator > 0 && separator + 1 < line.size()) {
                    lines.append(line.left(separator + 1));
                    line = line.mid(separator + 1);
                } else {
                    lines.append(line);
                    line.clear();
                }
            }
            line.append(character);
        }
        if (!line.isEmpty()) {
            lines.append(line);
        }
        return lines;
    };
    // Cut to what the lines hold together, a little more each time the breaks at separators
    // need a line more; at last broken at any character.
    int room = width * maxLines_ - metrics.averageCharWidth();
    QStringList lines;
    for (int attempt = 0; attempt < 4 && lines.isEmpty(); ++attempt) {
        const QStringList tried =
            broken(metrics.elidedText(full_, Qt::ElideMiddle, room), maxLines_ > 1);
        if (tried.size() <= maxLines_) {
            lines = tried;
        }
        room -= width / 3;
    }
    if (lines.isEmpty()) {
        lines = broken(metrics.elidedText(full_, Qt::ElideMiddle,
                                          width * maxLines_ - metrics.averageCharWidth()),
                       false);
    }
    while (lines.size() > maxLines_) {
        lines.removeLast();
    }
    setText(LeftToRightText::isolated(lines.join('\n')));
}

}  // namespace korvane
