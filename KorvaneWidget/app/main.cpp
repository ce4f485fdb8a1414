// korvane-widget: today's shell activity in a small window on the desktop.
//
//   korvane-widget [--family small|medium] [--preview]
//
// --family chooses (and remembers) the size; --preview draws the sample entry and never
// opens the database.

#include <QApplication>
#include <QLocale>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "KorvaneKit/platform/ContainerFolders.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneQtSupport/Clock.h"
#include "KorvaneQtSupport/QtMessageLog.h"
#include "KorvaneQtSupport/Translations.h"
#include "KorvaneWidget/ShellActivityLoader.h"
#include "KorvaneWidget/ShellActivityTimeline.h"
#include "KorvaneWidget/WidgetIdentity.h"
#include "KorvaneWidget/WidgetSettings.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "KorvaneWidget/views/WidgetWindow.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "korvane-widget: " << problem << "\n"
              << "usage: korvane-widget [--family small|medium] [--preview]\n";
    return 2;
}

bool chosePlatform(int argc, char** argv) {
    if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
        return true;
    }
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "-platform") {
            return true;
        }
    }
    return false;
}

// On Wayland a window can neither place itself nor stay below others; through XWayland it
// can, so the widget asks for it unless the user chose a platform. Without XWayland the
// compositor's placement is accepted.
void preferXWayland(int argc, char** argv) {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ||
                         (session != nullptr && std::string(session) == "wayland");
    if (wayland && std::getenv("DISPLAY") != nullptr && !chosePlatform(argc, argv)) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane;
    // A file-size limit (ulimit -f) would otherwise end the process mid-write without a word;
    // ignored, the write fails with EFBIG and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    std::optional<WidgetFamily> family;
    bool preview = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--family" && index + 1 < argc) {
            family = familyFromName(argv[++index]);
            if (!family) {
                return usage("unknown family " + std::string(argv[index]));
            }
        } else if (argument == "--preview") {
            preview = true;
        } else if (argument == "--help" || argument == "-h") {
            usage("today's shell activity on the desktop");
            return 0;
        } else if (argument == "-platform" && index + 1 < argc) {
            ++index;  // Qt's own option
        } else {
            return usage("unknown argument " + argument);
        }
    }

    Logger::setProgram("korvane-widget", widget::identifier);
    prepareContainerFolders();
    routeQtMessagesToLog();
    preferXWayland(argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName("KorvaneWidget");
    QApplication::setDesktopFileName(widget::identifier);
    const auto translator = installTranslations(QLocale());

    WidgetSettings settings;
    WidgetWindow window(settings, QCoreApplication::applicationFilePath().toStdString());
    if (family) {
        window.setFamily(*family);
    }
    ShellActivityView& view = *window.view();

    std::optional<ShellActivityTimeline> timeline;
    if (preview) {
        view.setEntry(ShellActivityEntry::placeholder(dateNow(), Calendar::current()));
    } else {
        timeline.emplace(Clock::system(), [](Date now, std::stop_token stop) {
            return loadEntry(now, Calendar::current(), ShellActivitySource::shared(), stop);
        });
        QObject::connect(&*timeline, &ShellActivityTimeline::entryChanged, &view,
                         [&] { view.setEntry(*timeline->entry()); });
        timeline->observeReloadNotifications();
        timeline->start();
    }
    window.show();
    return QApplication::exec();
}
