// Renders named scenes of the application to PNG files for people to look at:
//
//   korvane-screenshots --out DIR [--list] [SCENE…]
//
// Without scene names every scene is rendered. --list prints the names and renders nothing.
// The pictures come from a fixed fixture database, a fixed clock, UTC, en_US, DejaVu fonts
// and pixel ratio 1, in a temporary container and configuration folder of their own.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <iostream>
#include <set>
#include <string>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneQtSupport/Translations.h"
#include "Screenshots/InstantAnimations.h"
#include "Screenshots/Scenes.h"
#include "Screenshots/ScreenshotEnvironment.h"
#include "Screenshots/ScreenshotFixture.h"

namespace {

int usage(const std::string& problem) {
    std::cerr << "korvane-screenshots: " << problem << "\n"
              << "usage: korvane-screenshots --out DIR [--list] [SCENE...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace korvane::screenshots;
    std::string out;
    bool list = false;
    std::vector<std::string> wanted;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--out" && index + 1 < argc) {
            out = argv[++index];
        } else if (argument == "--list") {
            list = true;
        } else if (argument.starts_with("-")) {
            return usage("unknown option " + argument);
        } else {
            wanted.push_back(argument);
        }
    }
    std::set<std::string> known;
    for (const auto& scene : scenes()) {
        known.insert(scene.name.toStdString());
    }
    if (list) {
        for (const auto& scene : scenes()) {
            std::cout << scene.name.toStdString() << "\n";
        }
        return 0;
    }
    if (out.empty()) {
        return usage("--out DIR is required");
    }
    for (const auto& name : wanted) {
        if (!known.contains(name)) {
            return usage("no scene named " + name + " (--list names them)");
        }
    }

    prepareEnvironment();
    QTemporaryDir home;
    if (!home.isValid()) {
        std::cerr << "korvane-screenshots: cannot create a temporary folder\n";
        return 1;
    }
    const QString container = home.filePath("container");
    QDir().mkpath(container);
    ::setenv("KORVANE_CONTAINER", container.toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
    korvane::Logger::setProgram("korvane-screenshots", "org.korvane.Korvane");

    QApplication application(argc, argv);
    prepareApplication();
    makeAnimationsInstant();
    const auto translator = korvane::installTranslations(QLocale());
    if (!QDir().mkpath(QString::fromStdString(out))) {
        std::cerr << "korvane-screenshots: cannot create " << out << "\n";
        return 1;
    }
    try {
        korvane::ManualClock clock(ScreenshotFixture::write(container.toStdString()));
        korvane::UserDefaults defaults(home.filePath("config/korvane/Korvane.conf"));
        // The windows of the scenes are past their first run.
        defaults.setValue("firstTimeOpening", false);
        korvane::ServiceThread dataService(std::make_unique<korvane::DataService>());
        korvane::ApplicationNotebooks notebooks(
            std::filesystem::path(home.filePath("container/data.store").toStdString()));
        QEventLoop loading;
        QObject::connect(&notebooks, &korvane::ApplicationNotebooks::loaded, &loading,
                         &QEventLoop::quit);
        if (!notebooks.isLoaded()) {
            loading.exec();
        }
        ScreenshotFixture::writeNotebooks(notebooks.store());
        SceneContext context{clock, defaults, dataService, notebooks};
        int failures = 0;
        // Every scene starts at the same time of the clock, however far the scenes before it
        // moved it (some run until a sequence ends), so that what one shows does not depend on
        // which scenes were rendered first.
        const auto sceneStart = clock.wallNow();
        for (const auto& scene : scenes()) {
            const std::string name = scene.name.toStdString();
            if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
                continue;
            }
            clock.shiftWallClock(std::chrono::duration_cast<std::chrono::milliseconds>(
                sceneStart - clock.wallNow()));
            const QString file = QDir(QString::fromStdString(out)).filePath(scene.name + ".png");
            QImage picture;
            try {
                picture = render(scene, context);
            } catch (const std::exception& error) {
                // A scene that cannot be pictured leaves the application in no known state
                // for the scenes after it.
                std::cerr << "korvane-screenshots: " << name << ": " << error.what() << "\n";
                return 1;
            }
            if (!picture.save(file, "PNG")) {
                std::cerr << "korvane-screenshots: cannot write " << file.toStdString() << "\n";
                ++failures;
                continue;
            }
            std::cout << file.toStdString() << "\n";
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "korvane-screenshots: " << error.what() << "\n";
        return 1;
    }
}
