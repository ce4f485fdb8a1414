/*
 * Gives a row a child widget that draws a rounded focus ring over the row's whole rectangle.
 * `attach` creates the ring as a child of the row, and the constructor widens the row's margins so
 * its content clears the ring. An event filter on the row then drives the ring: it shows, raises
 * and fits it on focus-in, fits it again on resize, and hides it on focus-out. The paint step
 * fills the rectangle with a faint highlight and strokes its edge in the full highlight colour.
 */
#include "Korvane/insights/views/FocusRing.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <algorithm>

namespace korvane {

FocusRing* FocusRing::attach(QWidget& row) {
    return new FocusRing(row);
}

FocusRing::FocusRing(QWidget& row) : QWidget(&row), row_(row) {
    // The row's content stands inside the ring: drawn over the row's edge, the ring would
    // cover its first and last letters and its meter.
    const QMargins own = row.contentsMargins();
    const QMargins clear =
        own + (row.layout() != nullptr ? row.layout()->contentsMargins() : QMargins());
    // Tops up each side to at least `margin`. With `margin` 3, a side whose own and layout margins
    // sum to 1 gets 2 more, and a side that already has 5 gets 0.
    const auto more = [](int side) { return std::max(0, margin - side); };
    row.setContentsMargins(own + QMargins(more(clear.left()), more(clear.top()),
                                          more(clear.right()), more(clear.bottom())));
    setObjectName("focusRing");
    // Clicks pass through to the row beneath, which keeps them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring never takes the focus, so the row keeps it.
    setFocusPolicy(Qt::NoFocus);
    hide();
    // From here on, the row's events reach `eventFilter` first.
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
    // The filter only watches; it never consumes the row's events.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = palette().color(QPalette::Highlight);
    ground.setAlphaF(0.12);
    painter.setBrush(ground);
    painter.setPen(QPen(palette().color(QPalette::Highlight), stroke));
    // The pen is centred on the path, so with stroke 2 the rectangle is inset by 1 on each side to
    // keep the whole line inside the widget.
    const double half = stroke / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
}

}  // namespace korvane
