#include "Korvane/insights/views/FocusRing.h"

#include <QEvent>
#include <QPainter>

namespace korvane {

FocusRing* FocusRing::attach(QWidget& row) {
    return new FocusRing(row);
}

FocusRing::FocusRing(QWidget& row) : QWidget(&row), row_(row) {
    setObjectName("focusRing");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    row.installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &row_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                setGeometry(row_.rect());
                // Children added to the row later would otherwise cover the ring.
                raise();
                show();
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(row_.rect());
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = palette().color(QPalette::Highlight);
    ground.setAlphaF(0.12);
    painter.setBrush(ground);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

}  // namespace korvane
