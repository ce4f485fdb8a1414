#pragma once

#include <QIcon>

namespace korvane::icons {

// The desktop theme's icons, each with a fallback drawn here for desktops (and the offscreen
// platform) whose theme lacks it.
QIcon copy();
QIcon checkmark();
// The sidebar's rows: History, Statistics, a folder, Recently Deleted, and New Folder.
QIcon history();
QIcon statistics();
QIcon folder();
QIcon trash();
QIcon newFolder();
// A magnifying glass, for search fields.
QIcon search();
// The settings window's tabs: Setup (a terminal), Preferences (a gear), About (an "i").
QIcon terminal();
QIcon settings();
QIcon information();
// A notebook.
QIcon document();
// The application's own icon (the tray's, for one).
QIcon application();
// One of the above, or a calendar ("x-office-calendar"), by its freedesktop name (a model's
// icon role); otherwise the theme's icon of that name, empty where the theme has none.
QIcon named(const QString& name);
// `icon` at `size` (device-independent pixels, drawn for `devicePixelRatio`) in one colour:
// its shape filled with `colour`, as a symbolic icon is drawn on a selection.
QIcon tinted(const QIcon& icon, const QSize& size, const QColor& colour, qreal devicePixelRatio);

}  // namespace korvane::icons
