/*
 * Runs a main window's one-time start-up and later restarts a missing agent. run() either asks for
 * the wizard, when the first-run flag is unset or true, or reads whether sync is enabled on the
 * data service's thread and hands that value to the login-item switch. applied_ is set once that
 * job's result has been handled, whatever its outcome, and agentNotRunning() acts only after that.
 * The destructor requests stop on the token given to the pending read.
 */
#include "Korvane/shell/WindowStartup.h"

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/CloudKitSyncConfiguration.h"

namespace korvane {

WindowStartup::WindowStartup(UserDefaults& defaults, ServiceThread& dataService,
                             LoginItemSwitch loginItem, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      dataService_(dataService),
      loginItem_(std::move(loginItem)) {}

WindowStartup::~WindowStartup() {
    stop_.request_stop();
}

void WindowStartup::run() {
    if (ran_) {
        return;
    }
    ran_ = true;
    // A missing key counts as a first run: the wizard is asked for, the login item is left alone
    // and applied_ stays false, so agentNotRunning() does nothing in this window.
    if (defaults_.boolValue(firstTimeOpeningKey, true)) {
        emit wizardRequested();
        return;
    }
    dataService_.run<bool>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            return service.getCloudKitSyncConfiguration().enabled;
        },
        [this](JobResult<bool> result) {
            // A failed read is rethrown so that it and a throwing switch end in the same catch and
            // are logged only at debug level.
            try {
                if (!result.ok()) {
                    std::rethrow_exception(result.error);
                }
                loginItem_(*result.value);
            } catch (const std::exception& error) {
                Logger::application().debug("failed to enable background process. {}",
                                            Public(error.what()));
            }
            // Set after success and after failure alike, so agentNotRunning() may switch the login
            // item on even when the read failed.
            applied_ = true;
            emit finished();
        });
}

void WindowStartup::agentNotRunning() {
    // Until the start-up has switched the login item (which starts a missing agent itself),
    // or while the first run's wizard is due, the agent is not this window's to start.
    if (!applied_ || defaults_.boolValue(firstTimeOpeningKey, true)) {
        return;
    }
    try {
        loginItem_(true);
    } catch (const std::exception& error) {
        Logger::application().error("failed to start the background process. {}",
                                    Public(error.what()));
    }
}

void WindowStartup::wizardClosed() {
    defaults_.setValue(firstTimeOpeningKey, false);
}

}  // namespace korvane
