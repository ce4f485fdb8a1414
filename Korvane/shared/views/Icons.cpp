#include "Korvane/shared/views/Icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace korvane::icons {

namespace {

constexpr int side = 32;

QPixmap canvas() {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QColor ink() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QIcon drawnCopy() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink(), 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4, 4, 16, 20), 3, 3);
    painter.setBrush(ink());
    painter.drawRoundedRect(QRectF(12, 10, 16, 20), 3, 3);
    return QIcon(pixmap);
}

QIcon drawnCheckmark() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink(), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(6, 17);
    path.lineTo(13, 24);
    path.lineTo(26, 8);
    painter.drawPath(path);
    return QIcon(pixmap);
}

}  // namespace

QIcon copy() {
    return QIcon::fromTheme("edit-copy", drawnCopy());
}

QIcon checkmark() {
    return QIcon::fromTheme("object-select", drawnCheckmark());
}

}  // namespace korvane::icons
