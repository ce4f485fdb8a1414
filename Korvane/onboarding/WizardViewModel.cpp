/*
 * Drives the onboarding wizard: its step, the forward and back buttons, and the work that follows
 * the background step. Moving from backgroundProcess to finish starts a chain: store the sync
 * choice and set the login item on the data service's worker, pause, copy legacy notebooks when
 * the store has none, pause, mark the history when needed, pause, then clear progressTitle_. While
 * progressTitle_ holds a value, the finish page cannot be dismissed. The destructor requests stop
 * on the token this object's own jobs get.
 */
#include "Korvane/onboarding/WizardViewModel.h"

#include "Korvane/shell/ApplicationNotifications.h"
#include "Korvane/shell/KorvaneBackground.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

// What the background step found: the failure that ended its first part, if any, and the
// login item's approval state, read whether or not that part failed.
struct BackgroundOutcome {
    // The message of the exception that ended the save or the enabling of the login item; empty
    // when both succeeded.
    std::optional<std::string> failure;
    // Read in its own try, so a failed save still reports the approval state; false when that read
    // throws.
    bool requiresApproval = false;
};

}  // namespace

// An injected login item counts only when its setEnabled is set; otherwise the background agent's
// own item is used. A null clock means the system clock.
WizardViewModel::WizardViewModel(ServiceThread& dataService, ApplicationNotebooks& notebooks,
                                 Options options, QObject* parent)
    : QObject(parent),
      dataService_(dataService),
      loginItem_(options.loginItem.setEnabled
                     ? std::move(options.loginItem)
                     : LoginItemService::of(KorvaneBackground::loginItem())),
      clock_(options.clock != nullptr ? *options.clock : Clock::system()),
      migrations_(dataService, notebooks, std::move(options.legacyNotebooks)) {}

WizardViewModel::~WizardViewModel() {
    stop_.request_stop();
}

// Back is offered only on the two middle pages: not on the first, and not once finish has started
// its work.
bool WizardViewModel::canGoBack() const {
    return currentStep_ == WizardStep::shellConfigure ||
           currentStep_ == WizardStep::backgroundProcess;
}

QString WizardViewModel::forwardTitle() const {
    if (currentStep_ == WizardStep::finish) {
        //: The wizard's forward button on its last page, which closes it
        return tr("Done");
    }
    //: The wizard's forward button
    return tr("Next");
}

// On finish, the Done button is blocked while a progress title is present, that is until ready()
// clears it.
bool WizardViewModel::canGoForward() const {
    return currentStep_ != WizardStep::finish || !progressTitle_.has_value();
}

// The notice waits for the work to end, and shows only when the agent was chosen and its login
// item awaits approval.
bool WizardViewModel::showsApprovalNotice() const {
    return currentStep_ == WizardStep::finish && !progressTitle_ && enableBackgroundProcess_ &&
           loginItemRequiresApproval_;
}

void WizardViewModel::setEnableBackgroundProcess(bool enabled) {
    // Emits only on a real change, like the other setters here.
    if (enableBackgroundProcess_ != enabled) {
        enableBackgroundProcess_ = enabled;
        emit enableBackgroundProcessChanged();
    }
}

// Each call moves one page; entering finish also starts the work, and on finish a call only asks
// for dismissal once that work is over.
void WizardViewModel::forward() {
    switch (currentStep_) {
        case WizardStep::hello:
            setCurrentStep(WizardStep::shellConfigure);
            break;
        case WizardStep::shellConfigure:
            setCurrentStep(WizardStep::backgroundProcess);
            break;
        case WizardStep::backgroundProcess:
            setCurrentStep(WizardStep::finish);
            finish();
            break;
        case WizardStep::finish:
            if (!progressTitle_) {
                emit dismissRequested();
            }
            break;
    }
}

void WizardViewModel::back() {
    if (currentStep_ == WizardStep::shellConfigure) {
        setCurrentStep(WizardStep::hello);
    } else if (currentStep_ == WizardStep::backgroundProcess) {
        setCurrentStep(WizardStep::shellConfigure);
    }
}

void WizardViewModel::allowInBackground() {
    // Copied so that the worker's lambda holds its own functions instead of reading this object's
    // member from the other thread.
    const LoginItemService loginItem = loginItem_;
    dataService_.run<bool>(
        this, stop_.get_token(),
        [loginItem](DataService&, std::stop_token) {
            try {
                // A failed allow is only logged; the status is still read so that the flag follows
                // the item's state.
                loginItem.allow();
            } catch (const std::exception& error) {
                Logger::application().error("failed to configure background process. {}",
                                            Public(error.what()));
            }
            return loginItem.status() == LoginItem::Status::requiresApproval;
        },
        [this](JobResult<bool> result) {
            // A failed job leaves the flag as it was.
            if (result.ok() && loginItemRequiresApproval_ != *result.value) {
                loginItemRequiresApproval_ = *result.value;
                emit loginItemRequiresApprovalChanged();
            }
        });
}

void WizardViewModel::setCurrentStep(WizardStep step) {
    if (currentStep_ != step) {
        currentStep_ = step;
        emit currentStepChanged();
    }
}

void WizardViewModel::setProgressTitle(std::optional<QString> title) {
    if (progressTitle_ != title) {
        progressTitle_ = std::move(title);
        emit progressTitleChanged();
    }
}

// The delayed title appears only if the work is still under way after titleDelay; the background
// work itself starts at once.
void WizardViewModel::finish() {
    clock_.schedule(titleDelay, this, [this] {
        // Only over the first, empty title: a later phase has named itself already.
        if (progressTitle_ && progressTitle_->isEmpty()) {
            //: Progress title while the wizard stores the sync choice and sets up the agent
            setProgressTitle(tr("Verifying background process"));
        }
    });
    configureBackgroundProcess();
}

void WizardViewModel::configureBackgroundProcess() {
    // Both sync options stay off; only enabled follows the user's choice.
    const CloudKitSyncConfiguration configuration{
        .enabled = enableBackgroundProcess_, .syncNotebooks = false, .syncAllHistory = false};
    const LoginItemService loginItem = loginItem_;
    dataService_.run<BackgroundOutcome>(
        this, stop_.get_token(),
        [configuration, loginItem](DataService& service, std::stop_token) {
            BackgroundOutcome outcome;
            try {
                service.saveCloudKitSyncConfiguration(configuration);
                // The login item follows the configuration as read back after saving, not the
                // local choice.
                loginItem.setEnabled(service.getCloudKitSyncConfiguration().enabled);
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            }
            try {
                outcome.requiresApproval =
                    loginItem.status() == LoginItem::Status::requiresApproval;
            } catch (const std::exception&) {
                // An unreadable state shows no notice.
            }
            return outcome;
        },
        [this](JobResult<BackgroundOutcome> result) {
            // A failed job becomes a failure with its error text and no approval needed, so both
            // paths continue the same way.
            const BackgroundOutcome outcome =
                result.ok() ? *result.value : BackgroundOutcome{result.errorText(), false};
            if (outcome.failure) {
                Logger::application().error("failed to enable background process. {}",
                                            Public(*outcome.failure));
            }
            // Announced whatever the outcome, a failure included.
            emit ApplicationNotifications::instance().syncConfigurationStored();
            if (loginItemRequiresApproval_ != outcome.requiresApproval) {
                loginItemRequiresApproval_ = outcome.requiresApproval;
                emit loginItemRequiresApprovalChanged();
            }
            // The chain goes on to the notebooks whatever the outcome.
            pause(&WizardViewModel::migrateNotebooks);
        });
}

// Waits phasePause on the clock, then calls the given phase on this object, which is passed to
// schedule with it.
void WizardViewModel::pause(void (WizardViewModel::*next)()) {
    clock_.schedule(phasePause, this, [this, next] { (this->*next)(); });
}

// An existing v3 notebook skips the copy, and so does an empty legacy table; only an actual copy
// gets a title and a pause before the history.
void WizardViewModel::migrateNotebooks() {
    migrations_.whenNotebooksLoaded([this] {
        if (migrations_.hasV3Notebooks()) {
            migrateHistory();
            return;
        }
        migrations_.hasV2Notebooks([this](bool found) {
            if (!found) {
                migrateHistory();
                return;
            }
            //: Progress title while the wizard copies the notebooks of an earlier version
            setProgressTitle(tr("Migrating notebooks"));
            migrations_.migrateNotebooks([this] { pause(&WizardViewModel::migrateHistory); });
        });
    });
}

void WizardViewModel::migrateHistory() {
    // Like the notebook phase: no history, or a setting already 1, goes straight to ready;
    // otherwise the history is marked under a title and followed by a pause.
    migrations_.hasHistory([this](bool found) {
        if (!found) {
            ready();
            return;
        }
        migrations_.historyMigrationNeeded([this](bool needed) {
            if (!needed) {
                ready();
                return;
            }
            //: Progress title while the wizard marks the history for upload
            setProgressTitle(tr("Migrating history"));
            migrations_.migrateHistory([this] { pause(&WizardViewModel::ready); });
        });
    });
}

void WizardViewModel::ready() {
    // Clearing the title ends the work: forward becomes Done and the approval notice may show.
    setProgressTitle(std::nullopt);
}

}  // namespace korvane
