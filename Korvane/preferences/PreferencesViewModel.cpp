#include "Korvane/preferences/PreferencesViewModel.h"

#include <unicode/uregex.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Korvane/preferences/RegexErrorText.h"
#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/support/TimedRegex.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"

namespace korvane {

namespace {

constexpr const char* expressionKey = "history-exclude-expression";
// The log line of a sync configuration that could not be saved, and so is not stored.
constexpr std::string_view saveSyncFailure = "failed to save CloudKitSyncConfiguration. {}";

// The stored values as load() reads them; a value that failed to read is missing and its
// error says why.
struct StoredPreferences {
    std::optional<bool> redactSecrets;
    std::string redactSecretsError;
    std::optional<bool> syncEnabled;
    std::string syncError;
    std::optional<std::string> expression;
    std::string expressionError;
};

struct PauseFlags {
    bool byZoneDeletion = false;
    bool byAccountChange = false;
};

// What one step of a job threw, as text.
template <typename Step>
std::string failureOf(Step step) {
    try {
        step();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Set only when the stored number is exactly 1; a failed read counts as not paused.
bool readPauseFlag(DataService& service, const char* key) {
    try {
        return service.getSettingInteger(key) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

// Never the expression itself: it may hold part of a command.
void noteExpressionSaved(bool cleared) {
    Logger::application().notice(cleared ? "the history exclude expression was cleared"
                                         : "the history exclude expression changed");
}

// The regular-expression engine and flags of the recording tool, so that the field accepts
// exactly the expressions recording runs.
QString compileErrorOf(const QString& expression) {
    if (expression.isEmpty()) {
        return {};
    }
    const TimedRegex regex(expression.toStdString(), UREGEX_DOTALL);
    return regex.isValid() ? QString()
                           : regexErrorText(regex.compileStatus(), regex.compileErrorOffset());
}

}  // namespace

PreferencesViewModel::PreferencesViewModel(ServiceThread& dataService, LoginItem loginItem,
                                           Clock& clock, QObject* parent)
    : QObject(parent), dataService_(dataService), loginItem_(std::move(loginItem)), clock_(clock) {}

// Saves already handed to the worker run to their end; only their results are dropped. The
// model goes when the application quits, and the worker then drops the jobs it has not run:
// an expression still waiting for its delay, or whose save has not run yet, is stored first,
// waited for here.
PreferencesViewModel::~PreferencesViewModel() {
    if (savesAbandoned_) {
        return;
    }
    const auto waiting = std::exchange(waitingExpression_, std::nullopt);
    if (!waiting && expressionSaves_ == 0) {
        return;
    }
    // Run in order after the saves on their way, so that it ends after them.
    auto failure = std::make_shared<std::promise<std::string>>();
    auto stored = failure->get_future();
    dataService_.run<bool>(
        nullptr, {},
        [waiting, failure](DataService& service, std::stop_token) {
            try {
                if (waiting) {
                    service.saveSettingText(expressionKey, *waiting);
                }
                failure->set_value({});
            } catch (const std::exception& error) {
                failure->set_value(error.what());
            }
            return true;
        },
        [](const JobResult<bool>&) {});
    if (const std::string error = stored.get(); !error.empty()) {
        Logger::application().error("failed to save history exclude expression. {}", Public(error));
    } else if (waiting) {
        noteExpressionSaved(waiting->empty());
    }
}

void PreferencesViewModel::setError(const QString& error) {
    if (error_ != error) {
        error_ = error;
        emit errorChanged();
    }
}

void PreferencesViewModel::setExpressionCompiledError(const QString& error) {
    if (expressionCompiledError_ != error) {
        expressionCompiledError_ = error;
        emit expressionCompiledErrorChanged();
    }
}

void PreferencesViewModel::fail(const std::string& logFormat, const std::string& detail,
                                const QString& shown) {
    Logger::application().error(logFormat, Public(detail));
    setError(shown);
}

void PreferencesViewModel::compileExpression() {
    setExpressionCompiledError(compileErrorOf(historyExcludeExpression_));
}

void PreferencesViewModel::setHistoryExcludeExpression(const QString& expression) {
    if (historyExcludeExpression_ != expression) {
        historyExcludeExpression_ = expression;
        emit historyExcludeExpressionChanged();
    }
    // A failed expression is tried again only while the field shows it: a reload that shows the
    // stored one instead forgets it, so that Review… and Quit store nothing the field hides.
    if (unstoredExpression_ && unstoredExpression_->first != expression.toStdString()) {
        unstoredExpression_.reset();
    }
    if (!isLoaded_) {
        return;
    }
    compileExpression();
    // A newer edit replaces the waiting save; a save already on the worker is not stopped.
    saveExpressionTask_ = std::make_unique<QObject>();
    waitingExpression_.reset();
    unstoredExpression_.reset();
    if (!expressionCompiledError_.isEmpty()) {
        return;
    }
    waitingExpression_ = expression.toStdString();
    clock_.schedule(saveDelay, saveExpressionTask_.get(), [this] { saveWaitingExpression(); });
}

void PreferencesViewModel::saveWaitingExpression(std::function<void(bool stored)> ended) {
    // Its timer, if it still runs, then finds nothing to save.
    const auto waiting = std::exchange(waitingExpression_, std::nullopt);
    if (!waiting) {
        if (ended) {
            ended(true);
        }
        return;
    }
    ++expressionSaves_;
    dataService_.run<bool>(
        this, {},
        [text = *waiting](DataService& service, std::stop_token) {
            service.saveSettingText(expressionKey, text);
            return true;
        },
        [this, text = *waiting, ended = std::move(ended)](JobResult<bool> result) {
            --expressionSaves_;
            if (result.ok()) {
                unstoredExpression_.reset();
                noteExpressionSaved(text.empty());
            } else {
                // Kept while the field still holds it, so that Quit tries it again and tells
                // when it still cannot be stored.
                if (historyExcludeExpression_.toStdString() == text) {
                    unstoredExpression_.emplace(text, result.errorText());
                }
                if (quitTellsFailures_) {
                    Logger::application().error("failed to save history exclude expression. {}",
                                                Public(result.errorText()));
                } else {
                    fail("failed to save history exclude expression. {}", result.errorText(),
                         expressionNotSavedText());
                }
            }
            if (ended) {
                ended(result.ok());
            }
        });
}

QString PreferencesViewModel::expressionNotSavedText() {
    return tr("Failed to save the expression.");
}

void PreferencesViewModel::saveTypedExpression(std::function<void(bool stored)> ended) {
    if (!waitingExpression_ && unstoredExpression_) {
        waitingExpression_ = unstoredExpression_->first;
    }
    saveWaitingExpression(std::move(ended));
}

void PreferencesViewModel::saveBeforeQuit(
    std::function<void(const std::optional<std::string>& failure)> ended) {
    saveTypedExpression();
    if (expressionSaves_ == 0) {
        ended(std::nullopt);
        return;
    }
    quitTellsFailures_ = true;
    // After every save handed over so far, on the same worker: their results have come back
    // by the time this one does.
    dataService_.run<bool>(
        this, {}, [](DataService&, std::stop_token) { return true; },
        [this, ended = std::move(ended)](const JobResult<bool>&) {
            quitTellsFailures_ = false;
            ended(unstoredExpression_ ? std::optional(unstoredExpression_->second) : std::nullopt);
        });
}

void PreferencesViewModel::abandonSaves() {
    savesAbandoned_ = true;
    waitingExpression_.reset();
    saveExpressionTask_.reset();
}

void PreferencesViewModel::showRedactSecrets(bool enabled) {
    if (redactSecrets_ != enabled) {
        redactSecrets_ = enabled;
        emit redactSecretsChanged();
    }
}

void PreferencesViewModel::showBackgroundProcessEnabled(bool enabled) {
    if (backgroundProcessEnabled_ != enabled) {
        backgroundProcessEnabled_ = enabled;
        emit backgroundProcessEnabledChanged();
    }
}

void PreferencesViewModel::setRedactSecrets(bool enabled) {
    showRedactSecrets(enabled);
    if (!isLoaded_) {
        return;
    }
    ++redactSecretsSaves_;
    // The value is read when the save starts, so two quick toggles each store the current one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const bool current = redactSecrets_;
            dataService_.run<bool>(
                this, {},
                [current](DataService& service, std::stop_token) {
                    service.saveRedactSecretsEnabled(current);
                    return true;
                },
                [this, current](JobResult<bool> result) {
                    --redactSecretsSaves_;
                    if (result.ok()) {
                        storedRedactSecrets_ = current;
                        Logger::application().notice("redacting secrets turned {}",
                                                     Public(current ? "on" : "off"));
                    } else {
                        fail("failed to save redact secrets setting. {}", result.errorText(),
                             tr("Failed to save the setting."));
                    }
                    // Once no other save is on its way, the switch shows what is stored.
                    if (redactSecretsSaves_ == 0) {
                        showRedactSecrets(storedRedactSecrets_);
                    }
                });
        },
        Qt::QueuedConnection);
}

void PreferencesViewModel::setBackgroundProcessEnabled(bool enabled) {
    showBackgroundProcessEnabled(enabled);
    if (!isLoaded_) {
        return;
    }
    ++backgroundProcessSaves_;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const CloudKitSyncConfiguration configuration{.enabled = backgroundProcessEnabled_,
                                                          .syncNotebooks = false,
                                                          .syncAllHistory = false};
            const LoginItem item = loginItem_;
            // Empty, or the log format and the error of the step that failed.
            using Failure = std::pair<std::string, std::string>;
            dataService_.run<Failure>(
                this, {},
                [configuration, item](DataService& service, std::stop_token) -> Failure {
                    if (auto error = failureOf(
                            [&] { service.saveCloudKitSyncConfiguration(configuration); });
                        !error.empty()) {
                        return {std::string(saveSyncFailure), error};
                    }
                    // Switching off removes the entry in every state: an entry still waiting
                    // for approval would otherwise start the agent later with sync off.
                    if (auto error = failureOf([&] {
                            if (service.getCloudKitSyncConfiguration().enabled) {
                                item.enable();
                            } else {
                                item.disable();
                            }
                        });
                        !error.empty()) {
                        return {"failed to configure background process. {}", error};
                    }
                    return {};
                },
                [this, enabled = configuration.enabled](JobResult<Failure> result) {
                    --backgroundProcessSaves_;
                    const Failure failure =
                        result.ok() ? *result.value
                                    : Failure{std::string(saveSyncFailure), result.errorText()};
                    // Stored unless the configuration's own save failed (a login item that
                    // could not follow leaves the choice stored, and its failure shown).
                    if (failure.first != saveSyncFailure) {
                        storedBackgroundProcessEnabled_ = enabled;
                        emit ApplicationNotifications::instance().syncConfigurationStored();
                    }
                    if (!failure.first.empty()) {
                        fail(failure.first, failure.second,
                             tr("Failed to change the state of the background process."));
                    } else {
                        Logger::application().notice("sync in the background turned {}",
                                                     Public(enabled ? "on" : "off"));
                    }
                    if (backgroundProcessSaves_ == 0) {
                        showBackgroundProcessEnabled(storedBackgroundProcessEnabled_);
                    }
                });
        },
        Qt::QueuedConnection);
}

void PreferencesViewModel::load() {
    // An expression typed just before (the window closed and opened again at once) is saved
    // first, on the same worker, so that the read finds it rather than the one before it.
    saveWaitingExpression();
    isLoaded_ = false;
    dataService_.run<StoredPreferences>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            StoredPreferences stored;
            stored.redactSecretsError =
                failureOf([&] { stored.redactSecrets = service.getRedactSecretsEnabled(); });
            stored.syncError = failureOf(
                [&] { stored.syncEnabled = service.getCloudKitSyncConfiguration().enabled; });
            stored.expressionError = failureOf(
                [&] { stored.expression = service.getSettingText(expressionKey).value_or(""); });
            return stored;
        },
        [this](JobResult<StoredPreferences> result) {
            const StoredPreferences stored =
                result.value.value_or(StoredPreferences{.redactSecretsError = result.errorText(),
                                                        .syncError = result.errorText(),
                                                        .expressionError = result.errorText()});
            auto& log = Logger::application();
            if (stored.redactSecrets) {
                storedRedactSecrets_ = *stored.redactSecrets;
                setRedactSecrets(*stored.redactSecrets);
            } else {
                log.error("failed to load getRedactSecretsEnabled: {}",
                          Public(stored.redactSecretsError));
            }
            if (stored.syncEnabled) {
                storedBackgroundProcessEnabled_ = *stored.syncEnabled;
                setBackgroundProcessEnabled(*stored.syncEnabled);
            } else {
                log.error("failed to load getCloudKitSyncConfiguration: {}",
                          Public(stored.syncError));
            }
            if (stored.expression) {
                setHistoryExcludeExpression(QString::fromStdString(*stored.expression));
            } else {
                log.error("failed to load getHistoryExcludeExpression: {}",
                          Public(stored.expressionError));
            }
            compileExpression();
            refreshStatus();
            isLoaded_ = true;
            emit loaded();
        });
}

void PreferencesViewModel::refreshStatus() {
    const bool requiresApproval = loginItem_.status() == LoginItem::Status::requiresApproval;
    if (loginItemRequiresApproval_ != requiresApproval) {
        loginItemRequiresApproval_ = requiresApproval;
        emit loginItemRequiresApprovalChanged();
    }
    dataService_.run<PauseFlags>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) {
            return PauseFlags{
                readPauseFlag(service, SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion),
                readPauseFlag(service, SyncEngineKeys::dbKeyUploadsPausedByAccountChange)};
        },
        [this](JobResult<PauseFlags> result) {
            const PauseFlags flags = result.value.value_or(PauseFlags{});
            setUploadsPaused(flags.byZoneDeletion, flags.byAccountChange);
        });
}

void PreferencesViewModel::setUploadsPaused(bool byZoneDeletion, bool byAccountChange) {
    if (uploadsPausedByZoneDeletion_ != byZoneDeletion) {
        uploadsPausedByZoneDeletion_ = byZoneDeletion;
        emit uploadsPausedByZoneDeletionChanged();
    }
    if (uploadsPausedByAccountChange_ != byAccountChange) {
        uploadsPausedByAccountChange_ = byAccountChange;
        emit uploadsPausedByAccountChangeChanged();
    }
}

void PreferencesViewModel::resumeUploads() {
    dataService_.run<bool>(
        this, {},
        [](DataService& service, std::stop_token) {
            service.clearAllUploadedRecords();
            service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, 0);
            service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 0);
            return true;
        },
        [this](JobResult<bool> result) {
            if (!result.ok()) {
                fail("failed to resume uploads. {}", result.errorText(),
                     tr("Failed to change the state of the background process."));
                return;
            }
            Logger::application().notice("uploads resumed");
            setUploadsPaused(false, false);
        });
}

void PreferencesViewModel::allowInBackground() {
    const LoginItem item = loginItem_;
    dataService_.run<bool>(
        this, {},
        [item](DataService&, std::stop_token) {
            item.allow();
            return true;
        },
        [this](JobResult<bool> result) {
            if (!result.ok()) {
                fail("failed to configure background process. {}", result.errorText(),
                     tr("Failed to change the state of the background process."));
            }
            refreshStatus();
        });
}

}  // namespace korvane
