#pragma once

#include <QSet>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "KorvaneWidget/WidgetFamily.h"
#include "KorvaneWidget/WidgetSettings.h"

namespace korvane {

class ShellActivityView;

// The widget's frameless window on the desktop: kept below other windows where the window
// manager allows it, dragged anywhere, and with a context menu to choose the family, keep
// the widget on the desktop across logins, or quit. Remembers its family and position; a
// choice that cannot be saved (a full disk) stays in effect and is told in an alert.
class WidgetWindow : public QWidget {
    Q_OBJECT

  public:
    // `program`: this program's path, for the autostart entry.
    WidgetWindow(WidgetSettings& settings, std::filesystem::path program,
                 QWidget* parent = nullptr);

    ShellActivityView* view() const { return view_; }
    // Resizes the window to the family's size and remembers the family.
    void setFamily(WidgetFamily family);

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void applyFamily(WidgetFamily family);
    void setKeepsOnDesktop(bool keep);
    // Runs `write`, which says whether it wrote the settings file; when it fails, says so in
    // an alert titled `title`, once for each title until the file is written again, so that
    // every drag on a full disk does not ask again. `note` follows the reason.
    void save(const std::function<bool()>& write, const QString& title, const QString& note);
    // The note of a choice that stays in effect without being saved.
    static QString keptNote();

    // The titles of the failures told since the last write that succeeded.
    QSet<QString> unsaved_;
    WidgetSettings& settings_;
    std::filesystem::path program_;
    ShellActivityView* view_;
};

}  // namespace korvane
