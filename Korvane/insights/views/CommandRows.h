#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "Korvane/insights/views/ElidedLabel.h"

// Pieces of the rows of the statistics list cards.
namespace korvane::command_rows {

// A command on one line in the fixed-width font, shortened in the middle so that its start
// and its end stay visible.
ElidedLabel* commandLabel(const QString& command, QWidget* parent);
// A text that is never shortened (counts, durations), in the fixed-width font; `role` is a
// colour role, or "secondary" for the palette's faint text; `small` for the caption size.
QLabel* figureLabel(const QString& text, const QString& role, bool small, QWidget* parent);

}  // namespace korvane::command_rows
