#pragma once

#include <QString>
#include <QWidget>

namespace korvane {

// Gives `widget` the tool tip `text`, shown exactly as written (plainToolTip), and the same
// text as its accessible description: a screen reader would otherwise read the tool tip's
// markup and the places where it may wrap.
void setPlainToolTip(QWidget& widget, const QString& text);

}  // namespace korvane
