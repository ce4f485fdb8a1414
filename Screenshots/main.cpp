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
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <iostream>
#include <list>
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
        const auto fixtureNow = ScreenshotFixture::write(container.toStdString());
        // The windows of the scenes are past their first run, also where they read the
        // application's own preferences file.
        korvane::UserDefaults(home.filePath("config/korvane/Korvane.conf"))
            .setValue("firstTimeOpening", false);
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
        int failures = 0;
        // Every scene starts from the same state, so that what one shows does not depend on
        // which scenes were rendered before it: a clock of its own at the fixture's time, however
        // far the scenes before moved theirs (some run until a sequence ends) and whatever they
        // left scheduled on it; preferences of its own, of windows past their first run; and no
        // folder or name that Qt's file dialog remembers from an earlier one. The clocks and
        // preferences of earlier scenes stay for whatever of theirs is still to go.
        std::list<korvane::ManualClock> clocks;
        std::list<korvane::UserDefaults> preferences;
        for (const auto& scene : scenes()) {
            const std::string name = scene.name.toStdString();
            if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
                continue;
            }
            korvane::ManualClock& clock = clocks.emplace_back(fixtureNow);
            korvane::UserDefaults& defaults = preferences.emplace_back(
                home.filePath(QStringLiteral("config/korvane/%1.conf").arg(scene.name)));
            defaults.setValue("firstTimeOpening", false);
            QFile::remove(home.filePath("config/QtProject.conf"));
            SceneContext context{clock, defaults, dataService, notebooks};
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
