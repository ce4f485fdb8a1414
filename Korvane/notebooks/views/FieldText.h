#pragma once

#include <QLineEdit>
#include <QString>

namespace korvane {

// Shows `text` in `field`, a change made elsewhere (another window, an undo), without an edit
// signal: the caret and the selection keep their place in the text, so that the next
// keystrokes land where the user left them, also in a window that is not the active one.
void showFieldText(QLineEdit& field, const QString& text);

}  // namespace korvane
