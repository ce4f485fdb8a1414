#pragma once

#include <QMenu>
#include <QString>
#include <memory>

#include "Korvane/insights/InsightsActions.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

// Makes `row` stand for one command: its tool tip is the command as plain text, and its
// context menu (right click anywhere on the row, or the menu key while it has focus) offers
// "Show in History" and "Copy Command".
void attachCommandContextMenu(QWidget& row, const QString& command, const InsightsActions& actions);

// The menu of a command row: "Show in History" and "Copy Command", in that order.
std::unique_ptr<QMenu> makeCommandMenu(const QString& command, const InsightsActions& actions);

// Makes `row` stand for one working directory like a command row: its tool tip is the full
// path, and its menu offers "Show in History" (the history filtered to the directory) and
// "Copy Working Directory".
void attachDirectoryContextMenu(QWidget& row, const QString& path, const InsightsActions& actions);

// The menu of a directory row: "Show in History" and "Copy Working Directory".
std::unique_ptr<QMenu> makeDirectoryMenu(const QString& path, const InsightsActions& actions);

}  // namespace korvane
