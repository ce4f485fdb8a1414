#include "Korvane/inspector/views/MiddleElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

#include "Korvane/shared/LeftToRightText.h"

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
    // Qt shows a tool tip that looks like markup as rich text.
    setToolTip(text.isEmpty() ? QString() : text.toHtmlEscaped());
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
    // Cut to what the lines hold together, then break it into lines of the label's width.
    const QString elided =
        metrics.elidedText(full_, Qt::ElideMiddle, width * maxLines_ - metrics.averageCharWidth());
    QStringList lines;
    QString line;
    for (const QChar character : elided) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + character) > width) {
            lines.append(line);
            line.clear();
        }
        line.append(character);
    }
    if (!line.isEmpty()) {
        lines.append(line);
    }
    while (lines.size() > maxLines_) {
        lines.removeLast();
    }
    setText(LeftToRightText::isolated(lines.join('\n')));
}

}  // namespace korvane
