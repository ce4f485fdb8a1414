#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <stop_token>

#include "Korvane/onboarding/FirstRunMigrations.h"
#include "Korvane/onboarding/LoginItemService.h"
#include "Korvane/onboarding/WizardStep.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The first-run wizard's state: the page, the background-process switch, the finish page's
// progress title and the login item's approval, and the finishing sequence that the finish
// page starts. The sequence is a chain of steps on the GUI thread (its database work runs on
// the data service's worker, its pauses are the clock's timers): it stores the sync
// configuration and switches the agent's login item to match, reads whether the login item
// awaits approval, then runs the first-run migrations, naming each phase in the progress
// title. Every failure is logged and the chain goes on, so it always ends on the ready page.
class WizardViewModel : public QObject {
    Q_OBJECT

  public:
    // The pause after the background step and after each migration.
    static constexpr std::chrono::milliseconds phasePause{500};
    // When the first progress title replaces the empty one.
    static constexpr std::chrono::milliseconds titleDelay{200};

    struct Options {
        LoginItemService loginItem;
        Clock* clock = nullptr;
        // Where the notebook copy reads the legacy tables; the data service's when absent.
        std::optional<LegacyNotebookSource> legacyNotebooks;
    };

    // `dataService` and `notebooks` outlive the model; the options' clock too (the system
    // clock when none).
    WizardViewModel(ServiceThread& dataService, ApplicationNotebooks& notebooks, Options options,
                    QObject* parent = nullptr);
    ~WizardViewModel() override;

    WizardStep currentStep() const { return currentStep_; }
    bool enableBackgroundProcess() const { return enableBackgroundProcess_; }
    // The label of the finish page's progress indicator; absent once the sequence is done.
    // Present, and empty, until the sequence names its first phase.
    const std::optional<QString>& progressTitle() const { return progressTitle_; }
    bool loginItemRequiresApproval() const { return loginItemRequiresApproval_; }

    // "Back" is offered on the shell and background-process pages only.
    bool canGoBack() const;
    // The forward button's title: "Done" on the finish page, else "Next".
    QString forwardTitle() const;
    // "Done" waits for the end of the finishing sequence.
    bool canGoForward() const;
    // The ready page shows the approval notice: sync switched on and its login item waiting.
    bool showsApprovalNotice() const;

    void setEnableBackgroundProcess(bool enabled);
    // "Next": the following page (the finish page starts the sequence); "Done": asks for
    // the wizard to close, once the sequence has ended.
    void forward();
    void back();
    // The approval notice's action: turns the agent's entry back on, then reads the approval
    // state again.
    void allowInBackground();

  signals:
    void currentStepChanged();
    void enableBackgroundProcessChanged();
    void progressTitleChanged();
    void loginItemRequiresApprovalChanged();
    // "Done" was chosen on the ready page.
    void dismissRequested();

  private:
    void setCurrentStep(WizardStep step);
    void setProgressTitle(std::optional<QString> title);
    void finish();
    void configureBackgroundProcess();
    void migrateNotebooks();
    void migrateHistory();
    void pause(void (WizardViewModel::*next)());
    void ready();

    ServiceThread& dataService_;
    LoginItemService loginItem_;
    Clock& clock_;
    FirstRunMigrations migrations_;
    std::stop_source stop_;

    WizardStep currentStep_ = WizardStep::hello;
    bool enableBackgroundProcess_ = true;
    std::optional<QString> progressTitle_ = QString();
    bool loginItemRequiresApproval_ = false;
};

}  // namespace korvane
