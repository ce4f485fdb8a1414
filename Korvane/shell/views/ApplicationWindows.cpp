#include "Korvane/shell/views/ApplicationWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QMessageBox>
#include <algorithm>

#include "Korvane/shared/views/DesktopOpener.h"
#include "Korvane/shell/HelpAddress.h"
#include "Korvane/shell/views/Alerts.h"
#include "Korvane/shell/views/SettingNotSavedAlert.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {

ApplicationWindows::ApplicationWindows(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                                       UserDefaults& defaults, TipsStore* tips, Options options)
    : dataService_(dataService),
      notebooks_(notebooks),
      defaults_(defaults),
      tips_(tips),
      options_(std::move(options)),
      settings_(std::make_unique<SettingsWindow>(dataService, defaults, [this] { quit(); })),
      tray_(
          defaults, options_.trayAvailable, [this](const QString& url) { openURL(url); },
          [this] { quit(); }) {
    commands_.newWindow = [this] { newWindow(); };
    commands_.quit = [this] { quit(); };
    commands_.showSettings = [this] { showSettings(); };
    commands_.showPreferences = [this] {
        settings_->tabs().setCurrentWidget(&settings_->preferencesPage());
        showSettings();
    };
    commands_.checkForUpdates = [this](QWidget* window) { checkForUpdates(window); };
    commands_.about = [this](QWidget* window) { about(window); };
    commands_.openHelp = [this](QWidget* window, const QString& fragment) {
        openHelp(window, fragment);
    };
    connect(&defaults_, &UserDefaults::saveFailed, this, &ApplicationWindows::settingNotSaved);
}

ApplicationWindows::~ApplicationWindows() {
    const auto open = windows();
    windows_.clear();
    for (MainWindow* window : open) {
        // The application is ending already: these closings quit nothing.
        disconnect(window, nullptr, this, nullptr);
        const std::unique_ptr<MainWindow> closing(window);
    }
}

MainWindow* ApplicationWindows::newWindow() {
    // Each window configures the tips store once; a failure costs only the tips.
    if (tips_ != nullptr) {
        try {
            tips_->configure();
        } catch (const std::exception& error) {
            Logger::application().error("failed to configure tipkit, {}", Public(error.what()));
        }
    }
    auto* window =
        std::make_unique<MainWindow>(dataService_, notebooks_, defaults_, tips_).release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    installWindowMenus(*window, commands_);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &ApplicationWindows::windowClosed);
    windows_.insert(windows_.begin(), OpenWindow{window, window});
    emit windowOpened(window);
    window->show();
    return window;
}

void ApplicationWindows::settingNotSaved(const QString& key, const QString& reason) {
    // One alert at a time: a second setting that fails while it is up fails for the same
    // reason, which the user is reading already.
    if (settingAlert_ != nullptr) {
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && !windows_.empty()) {
        parent = windows_.front().window;
    }
    QMessageBox* box = alerts::settingNotSaved(key, reason, parent).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    settingAlert_ = box;
    box->show();
}

void ApplicationWindows::openURL(const QString& url) {
    MainWindow* window = windows_.empty() ? newWindow() : windows_.front().window;
    if (!url.isEmpty()) {
        window->model().handleOpenURL(url);
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

std::vector<MainWindow*> ApplicationWindows::windows() const {
    std::vector<MainWindow*> open;
    for (const OpenWindow& entry : windows_) {
        open.push_back(entry.window);
    }
    return open;
}

bool ApplicationWindows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        const auto found =
            std::find_if(windows_.begin(), windows_.end(),
                         [watched](const OpenWindow& open) { return open.object == watched; });
        if (found != windows_.end()) {
            std::rotate(windows_.begin(), found, found + 1);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ApplicationWindows::windowClosed(QObject* window) {
    std::erase_if(windows_, [window](const OpenWindow& open) { return open.object == window; });
    // With the tray icon shown the application stays reachable without a window.
    if (windows_.empty() && !tray_.isShown()) {
        quit([this] {
            // Staying, the user needs a window to copy the notebook from.
            if (windows_.empty()) {
                newWindow();
            }
        });
    }
}

void ApplicationWindows::quit(std::function<void()> stayed) {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    // A setting typed just now is written while a failure can still be told.
    defaults_.flush();
    QPointer<ApplicationWindows> self(this);
    notebooks_.saveBeforeQuit([self, stayed = std::move(stayed)] {
        if (self) {
            self->quitAfterSaving(stayed);
        }
    });
}

void ApplicationWindows::quitAfterSaving(const std::function<void()>& stayed) {
    if (notebooks_.quitLosesChanges()) {
        const auto warning = alerts::unsavedNotebooksWarning(
            QString::fromStdString(notebooks_.store().unsavedChangesReason()),
            windows_.empty() ? nullptr : windows_.front().window);
        warning->exec();
        if (!alerts::choseQuit(*warning)) {
            quitting_ = false;
            if (stayed) {
                stayed();
            }
            emit quitCancelled();
            return;
        }
    }
    quitting_ = false;
    options_.quit();
}

void ApplicationWindows::showSettings() {
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void ApplicationWindows::checkForUpdates(QWidget* window) {
    QMessageBox* box = alerts::updatesInformation(window).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ApplicationWindows::about(QWidget* window) {
    QMessageBox::about(window, tr("About Korvane"),
                       tr("Korvane %1 (%2)\nA searchable record of every command you run.")
                           .arg(QString::fromUtf8(configuration::shortVersion),
                                QString::fromUtf8(configuration::buildNumber)));
}

void ApplicationWindows::openHelp(QWidget* window, const QString& fragment) {
    const auto address = helpAddress(applicationHelpSources(), fragment);
    if (!address) {
        QMessageBox* box = std::make_unique<QMessageBox>(window).release();
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setIcon(QMessageBox::Warning);
        box->setText(tr("The help is not installed."));
        box->setInformativeText(
            tr("Set KORVANE_HELP_URL to the address of the help, or install Korvane's "
               "documentation."));
        box->open();
        return;
    }
    if (!address->isLocalFile()) {
        // A configured address: the desktop opens it as it opens any link.
        QDesktopServices::openUrl(*address);
        return;
    }
    openWithDesktop(address->toString(QUrl::FullyEncoded), window);
}

}  // namespace korvane
