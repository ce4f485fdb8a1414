// The Korvane application: opens the shared database and shows one main window.

#include <QApplication>
#include <QLocale>
#include <iostream>
#include <memory>

#include "Korvane/shell/ApplicationModel.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/support/QtMessageLog.h"
#include "Korvane/support/TipsStore.h"
#include "Korvane/support/Translations.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/ProcessNotification.h"

int main(int argc, char** argv) {
    using namespace korvane;
    Logger::setProgram("korvane", configuration::applicationBundleIdentifier);
    routeQtMessagesToLog();

    // The application object comes first: the data services' worker threads run Qt event
    // loops, which need it.
    QApplication application(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setDesktopFileName(configuration::applicationBundleIdentifier);
    const auto translator = installTranslations(QLocale());

    // Before any window: without its database the application cannot run.
    std::unique_ptr<ApplicationModel> model;
    try {
        model = std::make_unique<ApplicationModel>();
    } catch (const std::exception& error) {
        std::cerr << "cannot initialize data service. " << error.what() << "\n";
        return 1;
    }

    // A notebook store that cannot be used leaves the notebooks unavailable, not the program.
    ApplicationNotebooks notebooks(NotebookStore::defaultPath());
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &notebooks,
                     [&notebooks](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) {
                             notebooks.applicationDeactivated();
                             // The desktop widget shows what was recorded meanwhile.
                             ProcessNotification::post(ProcessNotification::widgetReload());
                         }
                     });

    std::unique_ptr<TipsStore> tips;
    try {
        tips = std::make_unique<TipsStore>(paths::korvaneDataDirectoryFile("tips", "json"));
        tips->configure();
    } catch (const std::exception& error) {
        Logger::application().error("cannot configure the tips: {}", Public(error.what()));
    }

    MainWindow window(model->dataService(), notebooks, UserDefaults::standard(), tips.get());
    window.show();
    return QApplication::exec();
}
