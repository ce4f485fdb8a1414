#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "Korvane/shared/views/VisibleTextEditing.h"
#include "Korvane/shell/views/SystemTrayWatcher.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The small search window of the tray icon: "Search Korvane", a field and "Open" (Return),
// which closes the window. A pasted direction control shows written ("<U+202E>"); the search
// keeps it.
class TraySearchPopup : public QFrame {
    Q_OBJECT

  public:
    static constexpr int popupWidth = 320;

    explicit TraySearchPopup(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* openButton() const { return open_; }

  signals:
    // "Open" with the text as typed; the field keeps it.
    void openRequested(const QString& text);

  private:
    QLineEdit* field_;
    VisibleTextEditing* editing_;
    QPushButton* open_;
};

// The tray icon "Korvane": shown while the setting "showMenuBarExtra" (default true) holds and
// the desktop has a tray, following the setting at once and docking in a tray that appears
// later. A click opens the search popup; the
// context menu offers the same and Quit. A search is handed to the application as
// "kovo:?search=<text>".
class TraySearch : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* settingKey = "showMenuBarExtra";

    // `trayAvailable` tells whether the desktop has a tray; `deliver` takes the URL of a
    // search, `quit` ends the application.
    TraySearch(UserDefaults& defaults, std::function<bool()> trayAvailable,
               std::function<void(const QString& url)> deliver, std::function<void()> quit,
               QObject* parent = nullptr);
    ~TraySearch() override;

    bool isShown() const { return shown_; }
    QSystemTrayIcon& icon() { return icon_; }
    QMenu& menu() { return *menu_; }
    TraySearchPopup& popup() { return *popup_; }

    // Opens the popup near the icon (or the pointer) with the field focused.
    void showPopup();

  signals:
    void shownChanged(bool shown);

  private:
    void update();

    UserDefaults& defaults_;
    std::function<bool()> trayAvailable_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TraySearchPopup> popup_;
    QSystemTrayIcon icon_;
    SystemTrayWatcher trayWatcher_;
    bool shown_ = false;
};

}  // namespace korvane
