#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace korvane {

class MainWindow;

// What the menus of every window ask of the application.
struct ApplicationCommands {
    std::function<void()> newWindow;
    std::function<void()> quit;
    std::function<void()> showSettings;
    // Opens Settings on Preferences, where the model server that explains commands is set.
    std::function<void()> showPreferences;
    std::function<void(QWidget* window)> checkForUpdates;
    std::function<void(QWidget* window)> about;
    // Opens the help page at a fragment ("" for its top, "search-syntax").
    std::function<void(QWidget* window, const QString& fragment)> openHelp;
};

// Fills the window's own menu bar: File, Edit (around the window's Undo and Redo, with the
// Notebook submenu), View and Help. Items that act on the window's views are enabled while
// the window's FocusedActions publish their key, and call what is published when chosen.
void installWindowMenus(MainWindow& window, const ApplicationCommands& commands);

}  // namespace korvane
