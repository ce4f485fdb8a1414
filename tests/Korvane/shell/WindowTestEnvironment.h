#pragma once

#include <memory>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/WindowMenus.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// What the main windows of a test are made over: the data service's thread, settings past the
// first run and a loaded notebook store, all in one temporary folder.
class WindowTestEnvironment {
  protected:
    WindowTestEnvironment()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((folder_ / "Korvane.conf").string())),
          notebooks_(folder_ / "data.store") {
        defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
        EXPECT_TRUE(eventually([&] { return notebooks_.isLoaded(); }));
    }

    // A main window over this environment that leaves the desktop's login items alone.
    std::unique_ptr<MainWindow> newWindow(TipsStore* tips = nullptr) {
        auto window = std::make_unique<MainWindow>(thread_, notebooks_, defaults_, tips);
        window->startup().setLoginItemSwitch([](bool) {});
        return window;
    }

    // Gives `window` its menus, every application command doing nothing.
    static void installInertMenus(MainWindow& window) {
        const auto nothing = [](auto&&...) {};
        installWindowMenus(window, {nothing, nothing, nothing, nothing, nothing, nothing});
    }

    TemporaryDirectory folder_;
    ServiceThread thread_;
    UserDefaults defaults_;
    ApplicationNotebooks notebooks_;
};

}  // namespace korvane::testing
