/*
 * Sets the widget's tool tip through plainToolTip and its accessible description to the unmarked
 * text.
 */
#include "Korvane/shared/views/PlainToolTipWidget.h"

#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

void setPlainToolTip(QWidget& widget, const QString& text) {
    widget.setToolTip(plainToolTip(text));
    widget.setAccessibleDescription(text);
}

}  // namespace korvane
