// The Korvane application. The first start in a container becomes the running instance; any
// later start hands its URL (or its wish for a window) to that one and ends, without opening a
// database or a window.

#include <QApplication>
#include <QLocale>
#include <QScopeGuard>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Korvane/shell/ApplicationDeactivation.h"
#include "Korvane/shell/ApplicationModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/InstanceHandOffs.h"
#include "Korvane/shell/LocationCheck.h"
#include "Korvane/shell/views/Alerts.h"
#include "Korvane/shell/views/ApplicationWindows.h"
#include "Korvane/shell/views/QuitSignals.h"
#include "Korvane/support/BuildIdentity.h"
#include "Korvane/support/TerminationSignals.h"
#include "Korvane/support/TipsStore.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/ContainerFolders.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/SingleInstance.h"
#include "KorvaneQtSupport/QtMessageLog.h"
#include "KorvaneQtSupport/Translations.h"

namespace {

using namespace korvane;

constexpr const char* usage = "usage: korvane [--version] [kovo:URL]\n";

const std::set<std::string> qtOptionsWithValue = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-style",         "-stylesheet", "-session",
    "-display",     "-geometry",           "-title",         "-name"};

// Says why this start cannot become the running instance (its container cannot be written,
// say): on standard error for a start from a terminal and in an alert for one from the desktop,
// which the quit signals close as well. Returns the exit status.
int reportFailedStart(int argc, char** argv, const std::string& reason) {
    Logger::application().fault("cannot start: {}", Public(reason));
    std::cerr << "korvane: " << reason << "\n";
    QApplication application(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setDesktopFileName(configuration::applicationBundleIdentifier);
    const auto translator = installTranslations(QLocale());
    std::optional<TerminationSignals> termination;
    try {
        termination.emplace([] { QCoreApplication::exit(1); });
    } catch (const std::exception&) {
        // The alert then waits for the user alone.
    }
    alerts::instanceFailure(QString::fromStdString(reason))->exec();
    return 1;
}

// Runs the application as the running instance; `url` may be empty.
int runPrimary(int argc, char** argv, std::unique_ptr<singleInstance::Primary> instance,
               const QString& url) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setDesktopFileName(configuration::applicationBundleIdentifier);
    // Windows come and go; ApplicationWindows decides when the last one ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    const auto translator = installTranslations(QLocale());
    // Logout, a closed terminal or Ctrl+C end the application as Quit does: once the windows
    // are there, the notebook changes still waiting for their autosave are saved first, and a
    // failed save asks before they are lost; before that, a warning or an alert that is up
    // closes. Watched from before this instance answers later starts (which tells tests that
    // it is ready) until the store has gone.
    bool terminated = false;
    std::optional<QuitSignals> termination;
    try {
        termination.emplace([&terminated] {
            terminated = true;
            QCoreApplication::exit(0);
        });
    } catch (const std::exception& error) {
        Logger::application().error("cannot watch the quit signals: {}", Public(error.what()));
    }
    // Kept in the log file, so that an export shows which build ran and when it ended.
    Logger::application().notice(
        "korvane {} ({}) started", Public(configuration::shortVersion),
        Public(buildCommit().empty() ? configuration::buildNumber : buildCommit()));
    const auto ended = qScopeGuard([] { Logger::application().notice("korvane ended"); });
    InstanceHandOffs handOffs(application);
    // Stops answering before the hand-offs go.
    const auto primary = std::move(instance);
    primary->serve([&handOffs](std::string message) { handOffs.arrived(std::move(message)); },
                   [&handOffs](const std::string&) { return handOffs.decide(); });
    // Before the server stops: a start that comes while this one ends is told so.
    const auto quitting = qScopeGuard([&handOffs] { handOffs.windowsGone(); });

    // Before the notebook store opens its file there, which it does on its own thread while
    // the database is still being made.
    prepareContainerFolders();
    // A notebook store that cannot be used leaves the notebooks unavailable, not the program.
    ApplicationNotebooks notebooks(NotebookStore::defaultPath());
    ApplicationDeactivation deactivation(
        [&notebooks] { notebooks.applicationDeactivated(); },
        [] { ProcessNotification::post(ProcessNotification::widgetReload()); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &deactivation,
                     &ApplicationDeactivation::stateChanged);

    if (runsFromTemporaryLocation()) {
        const auto warning = alerts::locationWarning();
        handOffs.awaitUser();
        warning->exec();
        if (terminated || alerts::choseQuit(*warning)) {
            return 0;
        }
        handOffs.userAnswered();
    }

    // Without its database the application cannot run: the reason names the file, on
    // standard error for a start from a terminal and in an alert for one from the desktop.
    std::unique_ptr<ApplicationModel> model;
    try {
        model = std::make_unique<ApplicationModel>();
    } catch (const std::exception& error) {
        Logger::application().fault("cannot open the database: {}", Public(error.what()));
        // Later starts, while the alert waits for the user, learn that their URL goes nowhere.
        handOffs.refuse(QObject::tr("Korvane cannot open its database: %1")
                            .arg(QString::fromStdString(error.what())));
        std::cerr << "korvane: " << error.what() << "\n";
        if (!terminated) {
            alerts::startupFailure(QString::fromStdString(error.what()))->exec();
        }
        return 1;
    }

    std::unique_ptr<TipsStore> tips;
    try {
        tips = std::make_unique<TipsStore>(paths::korvaneDataDirectoryFile("tips", "json"));
    } catch (const std::exception& error) {
        Logger::application().error("failed to configure tipkit, {}", Public(error.what()));
    }

    const ApplicationWindows::Options options;
    ApplicationWindows windows(model->dataService(), notebooks, UserDefaults::standard(),
                               tips.get(), options);
    QObject::connect(&windows, &ApplicationWindows::windowOpened,
                     [&model](MainWindow* window) { window->showStatistics(model->insights()); });
    const auto detach = qScopeGuard([&handOffs, &termination] {
        if (termination) {
            termination->detach();
        }
        handOffs.windowsGone();
    });
    if (terminated) {
        return 0;
    }
    if (termination) {
        termination->attach(windows);
    }
    handOffs.deliverTo([&windows](const QString& address) { windows.openURL(address); }, url);
    const int status = QApplication::exec();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    // A file-size limit (ulimit -f) would otherwise end the process mid-write without a word;
    // ignored, the write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    Logger::setProgram("korvane", configuration::applicationBundleIdentifier);
    routeQtMessagesToLog();

    std::string url;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--version") {
            std::cout << "Korvane " << configuration::shortVersion << " ("
                      << configuration::buildNumber << ")\n";
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << usage;
            return 0;
        }
        // Qt's own options are left to it, with the value of those that take one.
        if (argument.starts_with("-")) {
            if (qtOptionsWithValue.contains(argument)) {
                ++i;
            }
            continue;
        }
        if (!url.empty()) {
            std::cerr << usage;
            return 2;
        }
        url = argument;
    }

    // Settled before any GUI object exists, so that handing over needs no display.
    std::unique_ptr<singleInstance::Primary> primary;
    singleInstance::Address address;
    try {
        address = singleInstance::currentAddress();
        primary = singleInstance::Primary::acquire(address);
    } catch (const std::exception& error) {
        return reportFailedStart(argc, argv, error.what());
    }
    if (primary == nullptr) {
        if (url.size() > singleInstance::maximumMessageSize) {
            std::cerr << "korvane: the URL is longer than " << singleInstance::maximumMessageSize
                      << " bytes.\n";
            return 1;
        }
        std::string refusal;
        switch (singleInstance::sendToPrimary(address, url, std::chrono::seconds(5), &refusal)) {
            case singleInstance::Delivery::acknowledged:
                return 0;
            case singleInstance::Delivery::refused:
                std::cerr << refusal << "\n";
                return 1;
            case singleInstance::Delivery::noAnswer:
                break;
        }
        std::cerr << "Korvane is running but does not answer.\n";
        return 1;
    }
    return runPrimary(argc, argv, std::move(primary), QString::fromStdString(url));
}
