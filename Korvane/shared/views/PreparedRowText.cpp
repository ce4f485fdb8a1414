/*
 * Caches row lines that are cut and laid out once, keyed by kind, width, font and text, and draws
 * one prepared line clipped to its row box.
 */
#include "Korvane/shared/views/PreparedRowText.h"

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QTransform>

namespace korvane {

const std::vector<QStaticText>& PreparedRowText::lines(const QString& text, int width,
                                                       const QFont& font, int kind,
                                                       const std::function<QStringList()>& cut) {
    // Every input that changes the lines is in the key, so a different width, font or kind makes a
    // new entry rather than reusing lines cut for another row.
    QString key = QString::number(kind) + QLatin1Char('|') + QString::number(width) +
                  QLatin1Char('|') + font.key() + QLatin1Char('|') + text;
    if (const auto found = kept_.find(key); found != kept_.end()) {
        return found->second;
    }
    // A full cache is emptied, not trimmed, so it holds at most mostKept entries, and any
    // reference returned earlier is invalid after this.
    if (kept_.size() >= mostKept) {
        kept_.clear();
    }
    std::vector<QStaticText> prepared;
    for (const QString& line : cut()) {
        QStaticText staticText(line);
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), font);
        prepared.push_back(std::move(staticText));
    }
    return kept_.emplace(std::move(key), std::move(prepared)).first->second;
}

void drawPreparedLine(QPainter& painter, const QRect& box, const QStaticText& line) {
    // Half the spare height goes above the line: a 20-pixel box with a 14-pixel line starts it 3
    // pixels down.
    const qreal top = box.top() + (box.height() - line.size().height()) / 2;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawStaticText(QPointF(box.left(), top), line);
    painter.restore();
}

}  // namespace korvane
