#include "Korvane/shell/views/PageStack.h"

#include <QWidgetItem>

namespace korvane {

PageStack::PageStack(int floorWidth, QWidget* parent)
    : QStackedWidget(parent), floorWidth_(floorWidth) {
    // The column's minimum changes with the page shown.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize PageStack::minimumSizeHint() const {
    QSize minimum(floorWidth_, 0);
    if (QWidget* page = currentWidget()) {
        // The page's own minimum as a layout sees it: its explicit minimum, else its hint.
        minimum = minimum.expandedTo(QWidgetItem(page).minimumSize());
    }
    const QMargins frame = contentsMargins();
    return minimum + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

}  // namespace korvane
