#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <vector>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/ElidedLabel.h"

// Pieces of the rows of the statistics list cards.
namespace korvane::command_rows {

// A command on one line in the fixed-width font, shortened in the middle so that its start
// and its end stay visible.
ElidedLabel* commandLabel(const QString& command, QWidget* parent);
// A text that is never shortened (counts, durations), in the fixed-width font; `role` is a
// colour role, or "secondary" for the palette's faint text; `small` for the caption size.
QLabel* figureLabel(const QString& text, const QString& role, bool small, QWidget* parent);
// Marks `figures` as the column of figures beside a row's bar, for alignFigures.
void markFigures(QWidget& figures);
// Gives the figure columns of `rows` one width, the widest one's: the bars beside them then
// end at one place in every row, and a full bar is as long as every other row's track.
void alignFigures(const std::vector<QWidget*>& rows);
// A row of a ranked command: the command over a bar of `fraction` in the colour role
// `tintRole`, beside a column of figures that `addFigures` fills with widgets of the row; the
// row's menu shows the command in the history or copies it.
QWidget* commandBarRow(const QString& command, double fraction, const QString& tintRole,
                       const std::function<void(QVBoxLayout& figures, QWidget& row)>& addFigures,
                       const InsightsActions& actions);

}  // namespace korvane::command_rows
