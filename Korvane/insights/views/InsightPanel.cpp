/*
 * Draws the rounded base panel of every card and tile and maps role names to colours. The
 * constructor keeps children off the panel's rounded edge with margins on all sides. The paint
 * step fills a rounded rectangle with the faint "fill" colour, outlines it in the "separator"
 * colour, and then lets QFrame paint over it. `roleColor` is shared with the cards and charts that
 * need named colours.
 */
#include "Korvane/insights/views/InsightPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane {

InsightPanel::InsightPanel(QWidget* parent) : QFrame(parent) {
    // 12 pixels on every side keep children off the rounded edge.
    setContentsMargins(inset, inset, inset, inset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Any role not matched below, "accent" among them, keeps the palette's highlight colour.
QColor InsightPanel::roleColor(const QWidget& widget, const QString& role, double opacity) {
    const QPalette& palette = widget.palette();
    QColor color = palette.color(QPalette::Highlight);
    if (role == "failure") {
        color = QColor(0xd7, 0x3a, 0x3a);
    } else if (role == "success") {
        color = QColor(0x2e, 0x9d, 0x4f);
    } else if (role == "warning") {
        color = QColor(0xe0, 0x8e, 0x1b);
    } else if (role == "yellow") {
        color = QColor(0xff, 0xcc, 0x00);
    } else if (role == "indigo") {
        color = QColor(0x58, 0x56, 0xd6);
    } else if (role == "purple") {
        color = QColor(0xaf, 0x52, 0xde);
    } else if (role == "teal") {
        color = QColor(0x30, 0xb0, 0xc7);
    } else if (role == "red") {
        color = QColor(0xff, 0x3b, 0x30);
    } else if (role == "orange") {
        color = QColor(0xff, 0x95, 0x00);
    } else if (role == "green") {
        color = QColor(0x34, 0xc7, 0x59);
    } else if (role == "mint") {
        color = QColor(0x00, 0xc7, 0xbe);
    } else if (role == "cyan") {
        color = QColor(0x32, 0xad, 0xe6);
    } else if (role == "blue") {
        color = QColor(0x00, 0x7a, 0xff);
    } else if (role == "pink") {
        color = QColor(0xff, 0x2d, 0x55);
    } else if (role == "brown") {
        color = QColor(0xa2, 0x84, 0x5e);
    } else if (role == "gray") {
        color = QColor(0x8e, 0x8e, 0x93);
    } else if (role == "secondary") {
        color = palette.color(QPalette::WindowText);
    } else if (role == "fill") {
        // The system's quaternary fill: the text colour, very faint.
        color = palette.color(QPalette::WindowText);
        // With the default opacity of 1 this gives a factor of 0.05.
        opacity *= 0.05;
    } else if (role == "separator") {
        color = palette.color(QPalette::Mid);
    }
    // The opacity multiplies the colour's own alpha: an opaque Mid at 0.8 ends at alpha 0.8.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void InsightPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel pen on pixel centres, inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    painter.setPen(QPen(roleColor(*this, "separator", 0.8), 1));
    painter.setBrush(roleColor(*this, "fill"));
    painter.drawPath(path);
    // QFrame paints after the panel, so anything it draws lies on top.
    QFrame::paintEvent(event);
}

}  // namespace korvane
