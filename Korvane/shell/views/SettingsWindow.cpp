#include "Korvane/shell/views/SettingsWindow.h"

#include <QDialog>
#include <QHideEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Korvane/preferences/views/FindSecretsSheet.h"
#include "Korvane/preferences/views/LogExportSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Korvane/settings/HelperToolDirectory.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shell/KorvaneBackground.h"
#include "KorvaneQtSupport/Translations.h"

namespace korvane {

namespace {

// A sheet of the Preferences tab, fresh at each opening: it scans again each time.
void openSheet(std::unique_ptr<QDialog> sheet) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet.release()->open();
}

}  // namespace

SettingsWindow::SettingsWindow(ServiceThread& dataService, UserDefaults& defaults, Options options,
                               QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Settings"));
    setFixedSize(fixedSize);
    model_ = std::make_unique<PreferencesViewModel>(
        dataService, options.loginItem.value_or(KorvaneBackground::loginItem()),
        options.clock != nullptr ? *options.clock : Clock::system());

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    shell_ = options.shell;
    setup_ = new ConfigureShellView(
        options.shell.value_or(detectDefaultShell()),
        options.toolDirectory ? options.toolDirectory : ConfigureShellView::ToolDirectory([] {
            return helperToolDirectory();
        }));
    tabs_->addTab(setup_, icons::terminal(), tr("Setup"));
    preferencesView_ = new PreferencesView(
        *model_, defaults,
        {.review =
             [&dataService](QWidget* parent) {
                 openSheet(std::make_unique<ReviewStoredDataSheet>(dataService, parent));
             },
         .findSecrets =
             [&dataService](QWidget* parent) {
                 openSheet(std::make_unique<FindSecretsSheet>(dataService, parent));
             },
         .exportLogs =
             [](QWidget* parent) { openSheet(std::make_unique<LogExportSheet>(parent)); }});
    tabs_->addTab(preferencesView_, icons::settings(), tr("Preferences"));
    about_ = new AboutView(options.translationLanguage.value_or(installedTranslationLanguage()),
                           options.about.value_or(AboutAddresses::fromBuild()));
    tabs_->addTab(about_, icons::information(), tr("About"));
    tabs_->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);

    // Window-wide, so that they work wherever the focus is; a sheet of the window is a window
    // of its own and keeps its own Escape.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }
    if (options.quit) {
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated,
                this, [quit = options.quit] { quit(); });
    }
}

SettingsWindow::SettingsWindow(ServiceThread& dataService, UserDefaults& defaults,
                               std::function<void()> quit)
    : SettingsWindow(dataService, defaults, Options{.quit = std::move(quit)}) {}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        model_->load();
    }
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // What was typed last is kept when the window closes, not only after the save's delay.
    if (!event->spontaneous()) {
        model_->saveWaitingExpression();
        // Closed, not minimised: it opens on Setup again, whichever tab was chosen last, and
        // with the login shell picked, whichever was picked last.
        tabs_->setCurrentIndex(0);
        setup_->selectShell(shell_.value_or(detectDefaultShell()));
    }
}

}  // namespace korvane
