#pragma once

#include <QString>

namespace korvane {

// A tool tip that shows `text` exactly as written, whatever it holds. Qt reads a tool tip as
// rich text only when it looks like markup (Qt::mightBeRichText) and shows it as it is
// otherwise, so escaping alone is wrong both ways: "R&D" escaped shows "R&amp;D". The escaped
// text is wrapped in a paragraph, which Qt always reads as rich text, that keeps its spaces
// and line breaks. A word too long for a line gets places where it may break, so that the
// tool tip wraps within the screen. An empty text gives no tool tip.
QString plainToolTip(const QString& text);

}  // namespace korvane
