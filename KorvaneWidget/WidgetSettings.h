#pragma once

#include <QPoint>
#include <QString>
#include <filesystem>
#include <optional>

#include "KorvaneQtSupport/SettingsFile.h"
#include "KorvaneWidget/WidgetFamily.h"

namespace korvane {

// What the widget remembers between runs: its family and position, in
// $XDG_CONFIG_HOME/korvane/KorvaneWidget.conf, and whether it starts at login (its entry in
// the desktop's autostart folder). QtCore only.
class WidgetSettings {
  public:
    // The standard file and autostart folder of this user.
    WidgetSettings();
    WidgetSettings(const QString& file, std::filesystem::path autostartFolder);

    // The remembered family; small when none (or an unknown one) is stored.
    WidgetFamily family() const;
    // The setters write the file when the value changed, and say whether they wrote it. They
    // throw FileSystemError when it cannot be written; the file then keeps what it held, and
    // the next write that succeeds stores this value too.
    bool setFamily(WidgetFamily family);
    // The remembered top-left corner; none before the first move.
    std::optional<QPoint> position() const;
    bool setPosition(QPoint position);

    // Whether the autostart entry of the widget exists.
    bool keepsOnDesktop() const;
    // Writes the entry that starts `program` at login, or removes it. Throws
    // FileSystemError or std::invalid_argument (see autostart::execValue).
    void setKeepsOnDesktop(bool keep, const std::filesystem::path& program);

    std::filesystem::path autostartEntry() const;

  private:
    SettingsFile settings_;
    std::filesystem::path autostartFolder_;
};

}  // namespace korvane
