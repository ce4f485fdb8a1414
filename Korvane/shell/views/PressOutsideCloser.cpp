#include "Korvane/shell/views/PressOutsideCloser.h"

#include <QEvent>

namespace korvane {

PressOutsideCloser::PressOutsideCloser(QWidget& floating, QWidget& anchor)
    : floating_(floating), anchor_(anchor) {}

bool PressOutsideCloser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The press comes to the native window first, then to the widget it is aimed at.
            if (watched->isWidgetType()) {
                auto* target = static_cast<QWidget*>(watched);
                if (target != &floating_ && !floating_.isAncestorOf(target)) {
                    floating_.hide();
                }
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (watched == anchor_.window()) {
                floating_.hide();
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace korvane
