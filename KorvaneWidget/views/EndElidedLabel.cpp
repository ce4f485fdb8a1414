#include "KorvaneWidget/views/EndElidedLabel.h"

#include <QPainter>

namespace korvane {

EndElidedLabel::EndElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void EndElidedLabel::setFullText(const QString& text) {
    setText(text);
    // A tool tip that looks like HTML would be shown as rich text.
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<p style='white-space:pre'>") +
                                    text.toHtmlEscaped() + QStringLiteral("</p>"));
}

QString EndElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void EndElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     shownText());
}

}  // namespace korvane
