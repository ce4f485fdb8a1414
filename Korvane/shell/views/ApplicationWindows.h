#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/SettingsWindow.h"
#include "Korvane/shell/views/TraySearch.h"
#include "Korvane/shell/views/WindowMenus.h"

namespace korvane {

// The application's windows: the main windows (each with its own menus), the settings window
// and the tray search. URLs go to the most recently active main window, which is brought
// forward, or to a new one when none is open. Closing the last main window quits, unless the
// tray icon is shown. Quit first saves the notebook changes still waiting for their autosave,
// and asks whether to go on whenever changes could not be saved. A setting that cannot be
// saved is told in an alert over the active window.
class ApplicationWindows : public QObject {
    Q_OBJECT

  public:
    struct Options {
        // Whether the desktop has a tray.
        std::function<bool()> trayAvailable = [] {
            return QSystemTrayIcon::isSystemTrayAvailable();
        };
        // Ends the application. exit(), not quit(): quit() first asks every window to close,
        // and the first-start wizard refuses until its Done.
        std::function<void()> quit = [] { QCoreApplication::exit(0); };
        // How long Quit's saves may take before it says what it waits for. A save that takes
        // longer waits for another program's hold on the file.
        std::chrono::milliseconds quitWaitNotice{1000};
    };

    // `tips` may be null (no tips store could be made).
    ApplicationWindows(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                       UserDefaults& defaults, TipsStore* tips, Options options);
    ~ApplicationWindows() override;

    // Opens and shows another main window.
    MainWindow* newWindow();
    // Hands a kovo: URL to the most recently active main window (opening one when none is
    // open) and brings it forward; an empty text only brings a window forward.
    void openURL(const QString& url);

    // The open main windows, the most recently active first.
    std::vector<MainWindow*> windows() const;
    TraySearch& tray() { return tray_; }
    SettingsWindow& settingsWindow() { return *settings_; }

    // Quits as the Quit command does: saves the pending notebook changes and the exclude
    // expression first, and when either could not be saved, quits only if the user chooses so
    // in the warning; otherwise `stayed` runs. While the saves wait (another program holds the
    // file), a box says what for, and lets the user quit without them or stay. A Quit asked
    // for while one waits for its save or its warning is the same Quit.
    void quit(std::function<void()> stayed = {});

    void showSettings();
    void checkForUpdates(QWidget* window);
    void about(QWidget* window);
    void openHelp(QWidget* window, const QString& fragment);

  signals:
    // A main window was made, before it is shown.
    void windowOpened(korvane::MainWindow* window);
    // The user chose to stay in the warning of a quit, however that quit was asked for.
    void quitCancelled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void windowClosed(QObject* window);
    void settingNotSaved(const QString& key, const QString& reason);
    // What one Quit still waits for.
    struct QuitAttempt {
        std::function<void()> stayed;
        bool expressionSaving = true;
        bool notebooksSaving = true;
        // Why the exclude expression is not stored, if it is not.
        std::optional<std::string> expressionFailure;
        // The saves ended, or the user answered the box that waited for them.
        bool over = false;
    };
    // One of the saves of `attempt` ended.
    void quitSaveEnded(const std::shared_ptr<QuitAttempt>& attempt);
    void showQuitWait(const std::shared_ptr<QuitAttempt>& attempt);
    // What the box of `attempt` says it waits for.
    QStringList quitWaits(const QuitAttempt& attempt) const;
    // Quit Anyway while the saves wait: they give up their waits, and the application ends.
    void quitWithoutWaiting(const QuitAttempt& attempt);
    void stayAfterQuit(const std::function<void()>& stayed);
    // The end of quit() once the pending changes were saved, or failed to be.
    void quitAfterSaving(const std::function<void()>& stayed,
                         const std::optional<std::string>& expressionFailure);
    QWidget* alertParent() const;

    ServiceThread& dataService_;
    ApplicationNotebooks& notebooks_;
    UserDefaults& defaults_;
    TipsStore* tips_;
    Options options_;
    ApplicationCommands commands_;
    std::unique_ptr<SettingsWindow> settings_;
    TraySearch tray_;
    // The most recently active first.
    // Each window with its QObject identity, taken while it was whole: the destroyed signal
    // arrives once the MainWindow part is gone, when the window may only be compared, not used.
    struct OpenWindow {
        QObject* object;
        MainWindow* window;
    };
    std::vector<OpenWindow> windows_;
    // A quit waits for its save or its warning.
    bool quitting_ = false;
    // The box of a quit that waits for its saves, while it is up.
    QPointer<QMessageBox> quitWait_;
    // The alert of a setting that could not be saved, while it is up.
    QPointer<QMessageBox> settingAlert_;
};

}  // namespace korvane
