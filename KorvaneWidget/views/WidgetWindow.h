#pragma once

#include <QWidget>
#include <filesystem>

#include "KorvaneWidget/WidgetFamily.h"
#include "KorvaneWidget/WidgetSettings.h"

namespace korvane {

class ShellActivityView;

// The widget's frameless window on the desktop: kept below other windows where the window
// manager allows it, dragged anywhere, and with a context menu to choose the family, keep
// the widget on the desktop across logins, or quit. Remembers its family and position.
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
    void setKeepsOnDesktop(bool keep);

    WidgetSettings& settings_;
    std::filesystem::path program_;
    ShellActivityView* view_;
};

}  // namespace korvane
