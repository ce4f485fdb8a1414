#pragma once

#include <QString>

namespace korvane {

// A name that is drawn on one line (a notebook's in the list, a window title) may hold line
// breaks or tabs, typed nowhere here but delivered by another machine or an old copy of the
// data: each is shown as one space, so that the text stays on its line.
QString oneLineText(const QString& text);

}  // namespace korvane
