#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The state behind the Preferences tab: the exclude expression, secret redaction, the
// background agent (which is also the switch for sync), its login item's approval and the
// paused uploads. Reads them from the shared database and the login item, saves the user's
// changes on the data service's worker and reports a failure through error(), which the tab
// shows as an alert. Nothing is saved before load() has finished.
class PreferencesViewModel : public QObject {
    Q_OBJECT

  public:
    // The delay between the last edit of a valid expression and its save.
    static constexpr std::chrono::milliseconds saveDelay{800};

    PreferencesViewModel(ServiceThread& dataService, LoginItem loginItem,
                         Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~PreferencesViewModel() override;

    // The last failure, already translated; empty for none.
    const QString& error() const { return error_; }
    // Why the expression does not compile; empty when it compiles or is empty.
    const QString& expressionCompiledError() const { return expressionCompiledError_; }
    bool loginItemRequiresApproval() const { return loginItemRequiresApproval_; }
    bool uploadsPausedByZoneDeletion() const { return uploadsPausedByZoneDeletion_; }
    bool uploadsPausedByAccountChange() const { return uploadsPausedByAccountChange_; }
    bool isLoaded() const { return isLoaded_; }
    const QString& historyExcludeExpression() const { return historyExcludeExpression_; }
    bool redactSecrets() const { return redactSecrets_; }
    bool backgroundProcessEnabled() const { return backgroundProcessEnabled_; }

    void setError(const QString& error);
    // Compiles the text at once and saves it saveDelay after the last change of a text that
    // compiles (an empty text too: it removes the exclusion).
    void setHistoryExcludeExpression(const QString& expression);
    // Saves the value current when the save runs. Once the saves on their way have ended, the
    // switch shows what is stored: a failed save turns it back.
    void setRedactSecrets(bool enabled);
    // Stores the sync configuration (notebooks and all history off) and switches the agent's
    // login item to match it. As setRedactSecrets(), the switch shows what is stored once the
    // saves have ended.
    void setBackgroundProcessEnabled(bool enabled);
    // Saves an expression that waits for its delay now (the window closes, the review opens).
    // `ended` is called once the save ended, with whether it stored the expression (a failure
    // is reported through error() as well), or at once with true when none waits.
    void saveWaitingExpression(std::function<void(bool stored)> ended = {});
    // As saveWaitingExpression(), but an expression whose save failed last, which the field
    // still holds, is tried again: before a use of what is stored (the review, Quit), which
    // would otherwise take the expression stored before it.
    void saveTypedExpression(std::function<void(bool stored)> ended = {});
    // For Quit: saves a waiting expression, or tries again the one whose save failed last,
    // then calls `ended` once every expression save on its way has ended (at once when none
    // is): with nothing when what the field holds is stored, else the reason it is not. A save
    // that fails meanwhile is told by Quit alone, not by the window's alert as well.
    void saveBeforeQuit(std::function<void(const std::optional<std::string>& failure)> ended);
    // The user chose to quit without waiting for the saves on their way: the model goes
    // without waiting for them, and without saving an expression that waits.
    void abandonSaves();
    // The text of a failed expression save, shown in the window's alert and at Quit.
    static QString expressionNotSavedText();

    // Saves a waiting expression, reads the stored values, then allows saving; loaded()
    // follows.
    void load();
    // Re-reads the login item's approval now and the two pause flags on the worker.
    void refreshStatus();
    // Marks the whole history for upload again and clears both pause flags.
    void resumeUploads();
    // Turns the desktop's disabled entry of the agent back on and starts the agent.
    void allowInBackground();

  signals:
    void errorChanged();
    void expressionCompiledErrorChanged();
    void loginItemRequiresApprovalChanged();
    void uploadsPausedByZoneDeletionChanged();
    void uploadsPausedByAccountChangeChanged();
    void historyExcludeExpressionChanged();
    void redactSecretsChanged();
    void backgroundProcessEnabledChanged();
    void loaded();

  private:
    void compileExpression();
    // Show a value without saving it.
    void showRedactSecrets(bool enabled);
    void showBackgroundProcessEnabled(bool enabled);
    void setExpressionCompiledError(const QString& error);
    void setUploadsPaused(bool byZoneDeletion, bool byAccountChange);
    void fail(const std::string& logFormat, const std::string& detail, const QString& shown);

    ServiceThread& dataService_;
    LoginItem loginItem_;
    Clock& clock_;
    std::stop_source stop_;

    QString error_;
    QString expressionCompiledError_;
    bool loginItemRequiresApproval_ = false;
    bool uploadsPausedByZoneDeletion_ = false;
    bool uploadsPausedByAccountChange_ = false;
    bool isLoaded_ = false;
    // The context of the waiting expression save: destroying it cancels the save.
    std::unique_ptr<QObject> saveExpressionTask_;
    // The expression whose save waits for the delay.
    std::optional<std::string> waitingExpression_;
    // Expression saves handed to the worker whose results have not come back.
    int expressionSaves_ = 0;
    // The expression the field holds whose last save failed, and why; none once a later save
    // went through or an edit replaced it.
    std::optional<std::pair<std::string, std::string>> unstoredExpression_;
    // Set by abandonSaves().
    bool savesAbandoned_ = false;
    // Quit waits for the expression's saves and tells their failure itself.
    bool quitTellsFailures_ = false;
    QString historyExcludeExpression_;
    bool redactSecrets_ = true;
    bool backgroundProcessEnabled_ = false;
    // The values last read or saved, and the saves still on their way.
    bool storedRedactSecrets_ = true;
    bool storedBackgroundProcessEnabled_ = false;
    int redactSecretsSaves_ = 0;
    int backgroundProcessSaves_ = 0;
};

}  // namespace korvane
