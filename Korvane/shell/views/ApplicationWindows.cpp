/*
 * Owns the application's main windows, its settings window and its tray, and runs Quit. windows_
 * is kept newest-activated first: a new window goes to the front, eventFilter() moves an activated
 * one there, and destruction removes it; openURL() and alert parents use the front entry. quit()
 * flushes settings, starts the exclude-expression and notebook saves, and tracks both in one
 * shared QuitAttempt. Once both have ended, quitAfterSaving() asks about any failure before
 * quitting. If the saves outlast quitWaitNotice, a box lets the user quit at once or stay.
 * quitting_ blocks a second quit until one of these ends it.
 */
#include "Korvane/shell/views/ApplicationWindows.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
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
    // commands_ is installed into every new window's menus, so each menu item reaches these
    // methods.
    commands_.newWindow = [this] { newWindow(); };
    commands_.quit = [this] { quit(); };
    commands_.showSettings = [this] { showSettings(); };
    // Selects the preferences tab before the window is shown.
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
    // The list is copied and cleared first; disconnecting stops windowClosed() from running for
    // these windows, which could otherwise start a quit. The unique_ptr deletes each window at the
    // end of its iteration.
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
    // Ownership passes to Qt: WA_DeleteOnClose deletes the window on close, and the destroyed
    // connection removes its entry.
    auto* window =
        std::make_unique<MainWindow>(dataService_, notebooks_, defaults_, tips_).release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    installWindowMenus(*window, commands_);
    // Lets eventFilter() see WindowActivate and reorder windows_.
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &ApplicationWindows::windowClosed);
    // The QObject pointer is kept apart because destroyed delivers a QObject whose MainWindow part
    // is already gone; lookups compare that pointer only.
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
    // The parent is the active window, else the most recently active main window, else none.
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
    // With no window open one is created; an empty url only brings the window forward.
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
            // rotate moves the found entry to the front and keeps the others in order: [A, B, C]
            // with C activated gives [C, A, B].
            std::rotate(windows_.begin(), found, found + 1);
        }
    }
    // The event is passed on, so the window still handles its activation.
    return QObject::eventFilter(watched, event);
}

void ApplicationWindows::windowClosed(QObject* window) {
    std::erase_if(windows_, [window](const OpenWindow& open) { return open.object == window; });
    // With the tray icon shown the application stays reachable without a window.
    if (windows_.empty() && !tray_.isShown()) {
        // The continuation runs only if the user stays.
        quit([this] {
            // Staying, the user needs a window to copy the notebook from.
            if (windows_.empty()) {
                newWindow();
            }
        });
    }
}

void ApplicationWindows::quit(std::function<void()> stayed) {
    // A quit started while another is running is ignored, such as closing the last window while
    // the wait box is up.
    if (quitting_) {
        return;
    }
    quitting_ = true;
    // A setting typed just now is written while a failure can still be told.
    defaults_.flush();
    // The attempt is shared by both save callbacks and the timer; self guards the save callbacks
    // against running after this object is gone.
    auto attempt = std::make_shared<QuitAttempt>();
    attempt->stayed = std::move(stayed);
    QPointer<ApplicationWindows> self(this);
    settings_->preferences().saveBeforeQuit(
        [self, attempt](const std::optional<std::string>& failure) {
            // over is true once the attempt is decided, and later callbacks are ignored then.
            if (self && !attempt->over) {
                attempt->expressionSaving = false;
                attempt->expressionFailure = failure;
                self->quitSaveEnded(attempt);
            }
        });
    notebooks_.saveBeforeQuit([self, attempt] {
        if (self && !attempt->over) {
            attempt->notebooksSaving = false;
            self->quitSaveEnded(attempt);
        }
    });
    // When both saves end before quitWaitNotice, over is already true and no box appears.
    QTimer::singleShot(options_.quitWaitNotice, this, [this, attempt] {
        if (!attempt->over) {
            showQuitWait(attempt);
        }
    });
}

void ApplicationWindows::quitSaveEnded(const std::shared_ptr<QuitAttempt>& attempt) {
    // A save is still running: the wait box, if shown, is rewritten with what is left, and the
    // quit keeps waiting.
    if (attempt->expressionSaving || attempt->notebooksSaving) {
        if (quitWait_ != nullptr) {
            alerts::showQuitWaits(*quitWait_, quitWaits(*attempt));
        }
        return;
    }
    // Marked decided before the wait box goes, so its finished handler returns if it runs.
    attempt->over = true;
    if (quitWait_ != nullptr) {
        quitWait_->hide();
        quitWait_->deleteLater();
    }
    quitAfterSaving(attempt->stayed, attempt->expressionFailure);
}

// One line per save still running, each naming the path of the store that is held.
QStringList ApplicationWindows::quitWaits(const QuitAttempt& attempt) const {
    QStringList waits;
    if (attempt.expressionSaving) {
        waits << tr("The exclude expression you typed waits to be saved in the history database "
                    "(%1), which another program is holding.")
                     .arg(QString::fromStdString(dataService_.service().database().path()));
    }
    if (attempt.notebooksSaving) {
        waits << tr("Your latest notebook changes wait to be saved in the notebook store (%1), "
                    "which another program is holding.")
                     .arg(QString::fromStdString(notebooks_.store().path()));
    }
    return waits;
}

void ApplicationWindows::showQuitWait(const std::shared_ptr<QuitAttempt>& attempt) {
    QMessageBox* box = alerts::quitWaiting(quitWaits(*attempt), alertParent()).release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    quitWait_ = box;
    connect(box, &QMessageBox::finished, this, [this, box, attempt] {
        // Closed by the end of the saves rather than by the user.
        if (attempt->over) {
            return;
        }
        attempt->over = true;
        // "Quit Anyway" quits now; Cancel or any other close stays.
        if (alerts::choseQuit(*box)) {
            quitWithoutWaiting(*attempt);
        } else {
            stayAfterQuit(attempt->stayed);
        }
    });
    box->show();
}

void ApplicationWindows::quitWithoutWaiting(const QuitAttempt& attempt) {
    // Logs which saves are abandoned: both, the expression only, or else the notebooks.
    Logger::application().notice("quit without waiting for {}",
                                 Public(attempt.expressionSaving && attempt.notebooksSaving
                                            ? "the exclude expression and the notebook changes"
                                        : attempt.expressionSaving ? "the exclude expression"
                                                                   : "the notebook changes"));
    // The saves on their way fail at once instead of holding the end of the process.
    dataService_.stopWaitingForLocks();
    notebooks_.store().stopWaitingForLocks();
    settings_->preferences().abandonSaves();
    quitting_ = false;
    options_.quit();
}

void ApplicationWindows::stayAfterQuit(const std::function<void()>& stayed) {
    quitting_ = false;
    // Only windowClosed() passes a continuation, which reopens a window if none is left.
    if (stayed) {
        stayed();
    }
    emit quitCancelled();
}

QWidget* ApplicationWindows::alertParent() const {
    // The most recently active window, or null when none is open.
    return windows_.empty() ? nullptr : windows_.front().window;
}

void ApplicationWindows::quitAfterSaving(const std::function<void()>& stayed,
                                         const std::optional<std::string>& expressionFailure) {
    // The expression question comes before the notebooks question; cancelling either stays and
    // skips the rest.
    if (expressionFailure) {
        // The same failure, now with the choice it needs: the tab's own alert gives way.
        if (QMessageBox* alert = settings_->preferencesPage().alert()) {
            alert->close();
        }
        const auto warning = alerts::unsavedExpressionWarning(
            PreferencesViewModel::expressionNotSavedText(),
            QString::fromStdString(*expressionFailure), alertParent());
        // exec() blocks in a nested event loop until the user answers.
        warning->exec();
        if (!alerts::choseQuit(*warning)) {
            stayAfterQuit(stayed);
            return;
        }
    }
    // Asked only when the notebooks report that quitting would lose changes.
    if (notebooks_.quitLosesChanges()) {
        const auto warning = alerts::unsavedNotebooksWarning(
            QString::fromStdString(notebooks_.store().unsavedChangesReason()), alertParent());
        warning->exec();
        if (!alerts::choseQuit(*warning)) {
            stayAfterQuit(stayed);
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
    // open() shows the box without blocking, and it deletes itself when closed.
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
    // An empty address means no help source was found, so a warning replaces the help.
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
    // A non-local address goes to QDesktopServices; a local file goes to openWithDesktop() as a
    // fully encoded string.
    if (!address->isLocalFile()) {
        // A configured address: the desktop opens it as it opens any link.
        QDesktopServices::openUrl(*address);
        return;
    }
    openWithDesktop(address->toString(QUrl::FullyEncoded), window);
}

}  // namespace korvane
