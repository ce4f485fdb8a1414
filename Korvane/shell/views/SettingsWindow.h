#pragma once

#include <QWidget>

namespace korvane {

// The settings window: one per application, not modal, 800 × 600 and not resizable. It holds
// a placeholder until the settings pages exist.
class SettingsWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize fixedSize{800, 600};

    explicit SettingsWindow(QWidget* parent = nullptr);
};

}  // namespace korvane
