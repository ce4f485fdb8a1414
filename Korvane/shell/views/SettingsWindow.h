#pragma once

#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Korvane/preferences/PreferencesViewModel.h"
#include "Korvane/preferences/views/AboutView.h"
#include "Korvane/preferences/views/ConfigureShellView.h"
#include "Korvane/preferences/views/PreferencesView.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The settings window: one per application, not modal, 800 × 600 and not resizable. Its tabs
// are Setup, Preferences and About, and it opens on Setup each time (unless the opener picks a
// tab), not on the tab chosen last, with the login shell picked there. The preferences are
// loaded each time the window shows, whichever tab is chosen. Escape and Ctrl+W close it;
// Ctrl+Q quits the application, as in every other window.
class SettingsWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr QSize fixedSize{800, 600};

    // What the window reads from the system, replaceable by tests and the screenshots.
    struct Options {
        // The agent's login item; KorvaneBackground::loginItem() when missing.
        std::optional<LoginItem> loginItem;
        // The shell the Setup picker starts on; detectDefaultShell() when missing.
        std::optional<Shell> shell;
        // The tool's folder; helperToolDirectory() when missing.
        ConfigureShellView::ToolDirectory toolDirectory;
        // The loaded catalog's language; installedTranslationLanguage() when missing.
        std::optional<QString> translationLanguage;
        // The About tab's name and addresses; the build's when missing.
        std::optional<AboutAddresses> about;
        Clock* clock = nullptr;
        // Ends the application (Ctrl+Q); none leaves the shortcut to nobody.
        std::function<void()> quit;
    };

    SettingsWindow(ServiceThread& dataService, UserDefaults& defaults, Options options,
                   QWidget* parent = nullptr);
    // Reads everything from the system; `quit` ends the application.
    SettingsWindow(ServiceThread& dataService, UserDefaults& defaults,
                   std::function<void()> quit = {});

    QTabWidget& tabs() const { return *tabs_; }
    PreferencesViewModel& preferences() const { return *model_; }
    ConfigureShellView& setupPage() const { return *setup_; }
    PreferencesView& preferencesPage() const { return *preferencesView_; }
    AboutView& aboutPage() const { return *about_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The shell the Setup tab picks each time the window opens; the login shell when none.
    std::optional<Shell> shell_;
    std::unique_ptr<PreferencesViewModel> model_;
    QTabWidget* tabs_;
    ConfigureShellView* setup_;
    PreferencesView* preferencesView_;
    AboutView* about_;
};

}  // namespace korvane
