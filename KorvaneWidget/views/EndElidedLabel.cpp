/*
 * Draws a one-line label whose text is cut with a trailing ellipsis at the label's current width.
 * The whole text stays in text() and in the tooltip; only painting uses the elided copy.
 */
#include "KorvaneWidget/views/EndElidedLabel.h"

#include <QPainter>

#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

EndElidedLabel::EndElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void EndElidedLabel::setFullText(const QString& text) {
    setText(text);
    // Shown as written, and within the screen however long the text.
    setToolTip(plainToolTip(text));
}

QString EndElidedLabel::shownText() const {
    // Elides by the contents rectangle's width, which leaves out the margins, so the result
    // matches the rectangle paintEvent draws into.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void EndElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    // Qt::TextSingleLine keeps any line breaks in the text from wrapping onto a second line.
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     shownText());
}

}  // namespace korvane
