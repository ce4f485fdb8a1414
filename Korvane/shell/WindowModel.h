#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/shell/FocusedActions.h"
#include "Korvane/shell/NavigationItem.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/TipsStore.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The state of one main window: the sidebar selection, the error alert, the notebooks search
// text, the search requests, the window's history search, the history counts and the sync
// indicator. It learns of changes made by other processes and windows by reading the
// database's change counter every 2 seconds; the counts are read again when it changed, and
// otherwise every 30 seconds. Lives on the GUI thread; destroying it (the window closed)
// stops its queries and drops their results.
class WindowModel : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    static constexpr std::chrono::seconds refreshInterval{30};
    // A download younger than this keeps the sync indicator on.
    static constexpr std::chrono::seconds downloadActivity{10};
    // The setting in which the sync engine keeps the time of its last download.
    static constexpr const char* lastDownloadSettingKey = "dbsync.lastdownloadedrecordate";

    // `tips` may be null (no tips store could be configured).
    WindowModel(ServiceThread& dataService, UserDefaults& defaults, TipsStore* tips,
                Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~WindowModel() override;

    const std::optional<NavigationItem>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(const std::optional<NavigationItem>& item);
    bool showError() const { return showError_; }
    void setShowError(bool show);
    const ApplicationError& error() const { return error_; }
    void setError(const ApplicationError& error);  // notifies on every assignment
    const QString& notebooksSearchText() const { return notebooksSearchText_; }
    void setNotebooksSearchText(const QString& text);
    int64_t searchRequests() const { return searchRequests_; }
    void setSearchRequests(int64_t requests);
    SearchViewModel& searchVM() { return *searchVM_; }
    // What the window's views offer to its menu bar.
    FocusedActions& focusedActions() { return focusedActions_; }
    // The application's preferences and tips store (may be null), for the window's pages.
    UserDefaults& defaults() const { return defaults_; }
    TipsStore* tips() const { return tips_; }
    const std::optional<int64_t>& totalHistoryCount() const { return totalHistoryCount_; }
    const std::optional<int64_t>& totalNotUploadedHistoryCount() const {
        return totalNotUploadedHistoryCount_;
    }
    // Off while no background agent of the container runs: nothing is being synced then.
    bool isUploadDownloadActivity() const { return isUploadDownloadActivity_; }
    // Sync is switched on but no store is named (syncStoreFile() is missing): nothing can be
    // sent, so the indicator shows this instead of activity.
    bool isSyncNotSetUp() const { return isSyncNotSetUp_; }
    // Sync is switched on and a store named, but sync cannot go on until the user mends
    // something: the agent says why (agentSyncStatus), the desktop keeps the agent from
    // running, or no agent runs a refreshInterval after the window asked for one. Nothing is
    // synced then, so the indicator shows this instead of activity.
    bool isSyncStopped() const { return isSyncStopped_; }
    // Why, in one line: the agent's own words, or empty when it gave none (it ended at once
    // or could not be started).
    const QString& syncStoppedReason() const { return syncStoppedReason_; }
    // Whether the reason is that the desktop's startup settings turned the agent off.
    bool isAgentTurnedOff() const { return isAgentTurnedOff_; }

    // The window's background work: the first search, the change poll and the reaction to
    // deleted history. Call once, when the window opens.
    void observeChanges();
    // Logs the error, shows it in the window's alert.
    void show(const ApplicationError& error);
    // Applies a kovo: search request ("kovo:…?search=…&sessionid=…&pwd=…") to the window.
    void handleOpenURL(const QString& url);
    // Reads the counts and the sync indicator again; `done` runs on the GUI thread afterwards.
    void refresh(std::function<void()> done = {});

  signals:
    void selectedItemChanged();
    void showErrorChanged();
    void errorChanged();
    void notebooksSearchTextChanged();
    void searchRequestsChanged();
    void totalHistoryCountChanged();
    void totalNotUploadedHistoryCountChanged();
    void isUploadDownloadActivityChanged();
    void isSyncNotSetUpChanged();
    // isSyncStopped(), syncStoppedReason() or isAgentTurnedOff() changed.
    void syncStoppedChanged();
    // A refresh found sync on and a store named, but no agent of the container running; at
    // most once per refreshInterval while that lasts.
    void agentNotRunning();

  private:
    struct RefreshReads;

    void schedulePoll();
    void poll();
    void applyRefresh(const RefreshReads& reads);
    void setTotalHistoryCount(std::optional<int64_t> count);
    void setTotalNotUploadedHistoryCount(std::optional<int64_t> count);
    void setUploadDownloadActivity(bool active);
    void setSyncNotSetUp(bool notSetUp);
    void setSyncStopped(bool stopped, const QString& reason = {}, bool agentTurnedOff = false);

    ServiceThread& dataService_;
    UserDefaults& defaults_;
    TipsStore* tips_;
    Clock& clock_;
    Logger log_;
    std::stop_source stop_;

    std::optional<NavigationItem> selectedItem_ = NavigationItem::search();
    bool showError_ = false;
    ApplicationError error_ = ApplicationError::empty();
    QString notebooksSearchText_;
    int64_t searchRequests_ = 0;
    std::unique_ptr<SearchViewModel> searchVM_;
    FocusedActions focusedActions_;
    std::optional<int64_t> totalHistoryCount_;
    std::optional<int64_t> totalNotUploadedHistoryCount_;
    bool isUploadDownloadActivity_ = false;
    bool isSyncNotSetUp_ = false;
    bool isSyncStopped_ = false;
    QString syncStoppedReason_;
    bool isAgentTurnedOff_ = false;

    Clock::MonotonicTime lastRefresh_{};
    std::optional<int64_t> lastDataVersion_;
    std::optional<Clock::MonotonicTime> lastAgentNotRunning_;
    bool observing_ = false;
};

}  // namespace korvane
