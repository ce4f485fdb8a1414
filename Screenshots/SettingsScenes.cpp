/*
 * Defines the settings-window scenes. Each build writes the scene's stored preferences through the
 * data service where it needs them, then creates a SettingsWindow on one tab with a login item in
 * a private temporary folder. Each act first waits for the window's load and for the worker's
 * queued reads, and only then changes fields, so values arriving from the load cannot overwrite
 * those changes.
 */
#include "Screenshots/SettingsScenes.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <fstream>

#include "Korvane/shell/views/SettingsWindow.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// The login item of the pictures: in a folder of its own, so that no scene touches the
// desktop's autostart entries. `awaitingApproval` leaves a turned-off entry there.
LoginItem sceneLoginItem(bool awaitingApproval) {
    // Static, so every scene in the process shares one folder, which QTemporaryDir deletes when it
    // is destroyed at exit.
    static QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    const std::filesystem::path agent = "/usr/lib/korvane/korvane-background";
    LoginItem item(agent, root / "autostart", root / "agent.instance");
    std::filesystem::create_directories(root / "autostart");
    // Any entry left by an earlier scene is removed first, so only a scene that asks for approval
    // sees one; remove does nothing when the file is absent.
    std::filesystem::remove(item.entryPath());
    if (awaitingApproval) {
        // The agent's entry followed by a Hidden=true line.
        std::ofstream(item.entryPath()) << autostart::agentEntry(agent) << "Hidden=true\n";
    }
    return item;
}

// The stored preferences of a scene, written before the window reads them.
void storePreferences(SceneContext& context, bool syncEnabled, int pausedByZoneDeletion) {
    // These writes go through the same data service the window later loads from, so each build
    // calls this before it creates the window.
    DataService& service = context.dataService.service();
    service.saveCloudKitSyncConfiguration({.enabled = syncEnabled});
    service.saveSettingText("history-exclude-expression", "^sudo ");
    service.saveRedactSecretsEnabled(true);
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion,
                               pausedByZoneDeletion);
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 0);
}

// Tab 0 is the shell setup, 1 the preferences and 2 About, as the scenes below use them.
std::unique_ptr<QWidget> settingsWindow(SceneContext& context, Shell shell, int tab,
                                        bool awaitingApproval = false,
                                        std::optional<AboutAddresses> about = std::nullopt) {
    SettingsWindow::Options options{.loginItem = sceneLoginItem(awaitingApproval),
                                    .shell = shell,
                                    .toolDirectory = [] { return std::string("/usr/lib/korvane"); },
                                    .translationLanguage = QString(),
                                    .about = std::move(about),
                                    .clock = &context.clock};
    auto window =
        std::make_unique<SettingsWindow>(context.dataService, context.defaults, std::move(options));
    window->tabs().setCurrentIndex(tab);
    return window;
}

// Lets the window's load and status reads arrive. The pause flags are read after the load,
// on the same worker: once every job given to it by then has answered, they have too.
void waitForLoad(QWidget& widget, SceneContext& context) {
    // Valid only for widgets made by settingsWindow.
    auto& window = static_cast<SettingsWindow&>(widget);
    // settle turns the event loop until the preferences report that they are loaded, and drain
    // then waits out the jobs the worker still holds.
    settle([&window] { return window.preferences().isLoaded(); });
    drain(context.dataService);
}

}  // namespace

std::vector<Scene> settingsScenes() {
    return {
        {"settings-setup-bash", SettingsWindow::fixedSize,
         [](SceneContext& context) { return settingsWindow(context, Shell::bash, 0); },
         [](QWidget& window, SceneContext& context) { waitForLoad(window, context); }},
        {"settings-setup-fish", SettingsWindow::fixedSize,
         [](SceneContext& context) { return settingsWindow(context, Shell::fish, 0); },
         [](QWidget& window, SceneContext& context) { waitForLoad(window, context); }},
        {"settings-preferences", SettingsWindow::fixedSize,
         [](SceneContext& context) {
             storePreferences(context, false, 0);
             return settingsWindow(context, Shell::zsh, 1);
         },
         [](QWidget& window, SceneContext& context) { waitForLoad(window, context); }},
        {"settings-preferences-invalid-expression", SettingsWindow::fixedSize,
         [](SceneContext& context) {
             storePreferences(context, false, 0);
             return settingsWindow(context, Shell::zsh, 1);
         },
         [](QWidget& widget, SceneContext& context) {
             waitForLoad(widget, context);
             auto& window = static_cast<SettingsWindow&>(widget);
             // Set after the load, so the stored "^sudo " read by the load cannot replace this
             // unbalanced expression.
             window.preferences().setHistoryExcludeExpression("^(sudo|doas ");
         }},
        {"settings-preferences-notices", SettingsWindow::fixedSize,
         [](SceneContext& context) {
             // Sync on, uploads paused by a zone deletion, and an autostart entry awaiting
             // approval.
             storePreferences(context, true, 1);
             return settingsWindow(context, Shell::zsh, 1, true);
         },
         [](QWidget& window, SceneContext& context) { waitForLoad(window, context); }},
        {"settings-explain", SettingsWindow::fixedSize,
         [](SceneContext& context) {
             storePreferences(context, false, 0);
             return settingsWindow(context, Shell::zsh, 1);
         },
         [](QWidget& widget, SceneContext& context) {
             waitForLoad(widget, context);
             auto& page = static_cast<SettingsWindow&>(widget).preferencesPage();
             // An address on another computer, as typed: shown as not used, with the reason.
             page.modelServer().setEndpoint("http://models.example.org:8080/v1");
             page.modelServer().setModelName("qwen2.5-coder-7b");
             // Lets the page lay out the new field contents before the scroll bar's maximum is
             // read, so that maximum includes them.
             QApplication::processEvents();
             page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
         }},
        // The whole tab, as a build that names every address shows it.
        {"settings-about", SettingsWindow::fixedSize,
         [](SceneContext& context) {
             // The About tab built with every address filled in.
             return settingsWindow(
                 context, Shell::zsh, 2, false,
                 AboutAddresses{"Alex Doe", "https://korvane.org/", "help@example.org",
                                "https://example.org/newsletter"});
         },
         [](QWidget& window, SceneContext& context) { waitForLoad(window, context); }},
    };
}

}  // namespace korvane::screenshots
