/*
 * Supplies the application's icons, each taken from the desktop icon theme by a standard name
 * where the theme has it and otherwise drawn here as line art on a transparent 32-pixel square.
 * Drawn icons take their colour from the palette's window text at the moment they are made.
 * named() maps icon names used elsewhere to these, and tinted() recolours any icon to one flat
 * colour.
 */
#include "Korvane/shared/views/Icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace korvane::icons {

namespace {

constexpr int side = 32;

// Filled transparent first, since a new QPixmap holds undefined pixels; only the strokes drawn on
// it show.
QPixmap canvas() {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Read on each call, so an icon drawn after a palette change takes the new colour, while icons
// already made keep the old one.
QColor ink() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}

// Two overlapping pages: the back one outlined, the front one shifted 8 right and 6 down and
// filled, so it hides the back page's lower right corner.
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

// A tick from (6,17) down to (13,24) and up to (26,8), with round caps and joins so the thick
// stroke has no sharp corners.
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

// A terminal window with a prompt.
QIcon drawnApplication() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawRoundedRect(QRectF(3, 5, 26, 22), 4, 4);
        painter.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(14, 16), QPointF(9, 20)}));
        painter.drawLine(QPointF(17, 21), QPointF(23, 21));
    }
    return QIcon(pixmap);
}

// A magnifying glass.
QIcon drawnSearch() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawEllipse(QRectF(5, 5, 16, 16));
        painter.drawLine(QPointF(19, 19), QPointF(27, 27));
    }
    return QIcon(pixmap);
}

// A gear: a ring with eight teeth.
QIcon drawnSettings() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Drawing around the centre (16,16) lets each tooth be the same segment from radius 9 to
        // 14, turned 45 degrees after each; eight turns make a full circle.
        painter.translate(16, 16);
        painter.setPen(QPen(ink(), 4, Qt::SolidLine, Qt::FlatCap));
        for (int tooth = 0; tooth < 8; ++tooth) {
            painter.drawLine(QPointF(0, -9), QPointF(0, -14));
            painter.rotate(45);
        }
        // The ring of radius 8 meets the teeth at their inner end; the small circle is the hub.
        painter.setPen(QPen(ink(), 3));
        painter.drawEllipse(QPointF(0, 0), 8, 8);
        painter.drawEllipse(QPointF(0, 0), 2.5, 2.5);
    }
    return QIcon(pixmap);
}

// An "i" in a circle.
QIcon drawnInformation() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5));
        painter.drawEllipse(QRectF(3, 3, 26, 26));
        painter.setPen(QPen(ink(), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(16, 14), QPointF(16, 23));
        painter.drawPoint(QPointF(16, 9));
    }
    return QIcon(pixmap);
}

QIcon drawnHistory() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawEllipse(QRectF(4, 4, 24, 24));
        painter.drawLine(QPointF(16, 9), QPointF(16, 16));
        painter.drawLine(QPointF(16, 16), QPointF(21, 19));
    }
    return QIcon(pixmap);
}

QIcon drawnStatistics() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink());
        // Three bars whose bottoms all sit at y 28 (16+12, 6+22, 11+17), so they stand on one
        // baseline at different heights.
        painter.drawRoundedRect(QRectF(5, 16, 5, 12), 1, 1);
        painter.drawRoundedRect(QRectF(13.5, 6, 5, 22), 1, 1);
        painter.drawRoundedRect(QRectF(22, 11, 5, 17), 1, 1);
    }
    return QIcon(pixmap);
}

// Uses the caller's pen: the outline rises at the tab from y 9 to the body's top at y 12, then
// closes along the bottom at y 26.
void drawFolder(QPainter& painter) {
    QPainterPath path;
    path.moveTo(4, 9);
    path.lineTo(12, 9);
    path.lineTo(15, 12);
    path.lineTo(28, 12);
    path.lineTo(28, 26);
    path.lineTo(4, 26);
    path.closeSubpath();
    painter.drawPath(path);
}

// A page with its corner folded, in the icons' pen.
void drawPage(QPainter& painter) {
    // The pen is left set, so marks a caller adds after the page use the same stroke.
    painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The page's top right corner is cut from (19,3) to (26,10); the polyline draws the fold as
    // the other two edges of that missing triangle.
    const QPointF page[] = {{7, 3}, {19, 3}, {26, 10}, {26, 29}, {7, 29}};
    painter.drawPolygon(page, 5);
    painter.drawPolyline(QPolygonF({QPointF(19, 3), QPointF(19, 10), QPointF(26, 10)}));
}

QIcon drawnDocument() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawPage(painter);
    }
    return QIcon(pixmap);
}

// A page with a plus on it: a new notebook.
QIcon drawnNewDocument() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawPage(painter);
        // A plus centred at (16.5,19), five pixels each way, below the folded corner.
        painter.drawLine(QPointF(16.5, 14), QPointF(16.5, 24));
        painter.drawLine(QPointF(11.5, 19), QPointF(21.5, 19));
    }
    return QIcon(pixmap);
}

// A page with an arrow pointing down into it: saving a copy elsewhere.
QIcon drawnSaveAs() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawPage(painter);
        // A shaft from y 13 to 24 with two head strokes meeting its foot at (16.5,24).
        painter.drawLine(QPointF(16.5, 13), QPointF(16.5, 24));
        painter.drawPolyline(QPolygonF({QPointF(12.5, 20), QPointF(16.5, 24), QPointF(20.5, 20)}));
    }
    return QIcon(pixmap);
}

QIcon drawnFolder() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawFolder(painter);
    }
    return QIcon(pixmap);
}

QIcon drawnNewFolder() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawFolder(painter);
        // The plus is centred at (16,19), the middle of the folder body that runs from y 12 to 26.
        painter.drawLine(QPointF(16, 15), QPointF(16, 23));
        painter.drawLine(QPointF(12, 19), QPointF(20, 19));
    }
    return QIcon(pixmap);
}

QIcon drawnTrash() {
    QPixmap pixmap = canvas();
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A lid line with a short handle above it; the can's sides taper from 16 wide at the lid
        // to 12 at the bottom.
        painter.drawLine(QPointF(5, 8), QPointF(27, 8));
        painter.drawLine(QPointF(13, 4), QPointF(19, 4));
        QPainterPath can;
        can.moveTo(8, 8);
        can.lineTo(10, 28);
        can.lineTo(22, 28);
        can.lineTo(24, 8);
        painter.drawPath(can);
    }
    return QIcon(pixmap);
}

}  // namespace

// fromTheme gives the theme's icon for the name, or the drawn fallback when the theme has none.
QIcon application() {
    return QIcon::fromTheme("utilities-terminal", drawnApplication());
}

QIcon search() {
    return QIcon::fromTheme("edit-find", drawnSearch());
}

QIcon terminal() {
    return application();
}

QIcon settings() {
    return QIcon::fromTheme("preferences-system", drawnSettings());
}

QIcon information() {
    return QIcon::fromTheme("help-about", drawnInformation());
}

QIcon history() {
    return QIcon::fromTheme("document-open-recent", drawnHistory());
}

QIcon statistics() {
    return QIcon::fromTheme("office-chart-bar", drawnStatistics());
}

QIcon folder() {
    return QIcon::fromTheme("folder", drawnFolder());
}

QIcon document() {
    return QIcon::fromTheme("text-x-generic", drawnDocument());
}

QIcon trash() {
    return QIcon::fromTheme("user-trash", drawnTrash());
}

QIcon newFolder() {
    return QIcon::fromTheme("folder-new", drawnNewFolder());
}

// A large and a small four-pointed star, as the explanation of a command shows.
QIcon drawnSparkles() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink());
    const auto star = [&painter](QPointF centre, qreal radius) {
        QPainterPath path;
        // Each point is reached by a quadratic curve bent toward a control point 0.28 of the
        // radius from the centre, pinching the sides; for the large star, radius 11, that is about
        // 3.1 pixels.
        const qreal waist = radius * 0.28;
        path.moveTo(centre.x(), centre.y() - radius);
        path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
        path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
        path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
        path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
        painter.drawPath(path);
    };
    // The large star spans x 2 to 24 and y 7 to 29; the small one sits in the top right, reaching
    // x 31.
    star(QPointF(13, 18), 11);
    star(QPointF(25, 7), 6);
    return QIcon(pixmap);
}

// A calendar page: two rings above a sheet with a band for the month and a grid of days.
QIcon drawnCalendar() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(4, 7, 24, 21), 3, 3);
    painter.drawLine(QPointF(4, 13), QPointF(28, 13));
    painter.drawLine(QPointF(10, 4), QPointF(10, 9));
    painter.drawLine(QPointF(22, 4), QPointF(22, 9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink());
    // Six day squares, three in each of two rows, below the month band's line at y 13.
    for (const qreal y : {17.0, 22.0}) {
        for (const qreal x : {8.5, 14.5, 20.5}) {
            painter.drawRect(QRectF(x, y, 3, 3));
        }
    }
    return QIcon(pixmap);
}

// A triangle with an exclamation mark, where the theme has no warning icon.
QIcon drawnWarning() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The outline pen also draws the mark: a stroke from y 12 to 19 and, with its round cap, a dot
    // at 23.5.
    painter.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)}));
    painter.drawLine(QPointF(16, 12), QPointF(16, 19));
    painter.drawPoint(QPointF(16, 23.5));
    return QIcon(pixmap);
}

// Maps a name to the same icon its own function gives; "sparkles" is always drawn and never looked
// up. Any other name is looked up in the theme alone, with no drawn fallback, so a theme without
// it gives a null icon.
QIcon named(const QString& name) {
    if (name == "sparkles") {
        return drawnSparkles();
    }
    if (name == "exclamationmark.triangle") {
        return QIcon::fromTheme("dialog-warning", drawnWarning());
    }
    if (name == "document-open-recent") {
        return history();
    }
    if (name == "office-chart-bar") {
        return statistics();
    }
    if (name == "folder") {
        return folder();
    }
    if (name == "utilities-terminal") {
        return terminal();
    }
    if (name == "x-office-calendar") {
        return QIcon::fromTheme("x-office-calendar", drawnCalendar());
    }
    if (name == "user-trash") {
        return trash();
    }
    if (name == "folder-new") {
        return newFolder();
    }
    if (name == "text-x-generic") {
        return document();
    }
    if (name == "document-new") {
        return QIcon::fromTheme("document-new", drawnNewDocument());
    }
    if (name == "document-save-as") {
        return QIcon::fromTheme("document-save-as", drawnSaveAs());
    }
    return QIcon::fromTheme(name);
}

QIcon copy() {
    return QIcon::fromTheme("edit-copy", drawnCopy());
}

QIcon checkmark() {
    return QIcon::fromTheme("object-select", drawnCheckmark());
}

// Returns the input unchanged when no pixmap can be made from it. Otherwise SourceIn keeps each
// pixel's alpha and replaces its colour, so the shape stays and every visible pixel takes the
// given colour.
QIcon tinted(const QIcon& icon, const QSize& size, const QColor& colour, qreal devicePixelRatio) {
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    if (pixmap.isNull()) {
        return icon;
    }
    {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), pixmap.size()), colour);
    }
    return QIcon(pixmap);
}

}  // namespace korvane::icons
