#include "Korvane/shell/WindowModel.h"

#include <QUrl>
#include <QUrlQuery>

#include "Korvane/shell/ApplicationNotifications.h"
#include "Korvane/shell/KorvaneBackground.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/storage/CloudKitSyncConfiguration.h"
#include "KorvaneKit/support/Uuid.h"

namespace korvane {

// What one refresh reads, on the worker thread, in the order the refresh applies it.
struct WindowModel::RefreshReads {
    std::optional<int64_t> total;
    std::string totalError;
    std::optional<int64_t> notUploaded;
    std::string notUploadedError;
    std::optional<int64_t> deletionsNotUploaded;
    std::optional<bool> syncEnabled;  // nothing when the configuration could not be read
    std::string syncError;
    bool storeNamed = false;
    bool agentRunning = false;
    bool agentTurnedOff = false;  // the desktop's startup settings turned its entry off
    std::optional<std::string> agentStopReason;
    bool downloadReadFailed = false;
    std::optional<double> lastDownload;  // seconds since 1970
};

namespace {

// The scheme of a URL as written: the text before the first ":" when that is a scheme name,
// else empty. QUrl lower-cases schemes, and a kovo URL must name its scheme exactly.
QString rawScheme(const QString& url) {
    const qsizetype colon = url.indexOf(':');
    if (colon <= 0 || !url.at(0).isLetter()) {
        return {};
    }
    for (qsizetype index = 0; index < colon; ++index) {
        const QChar character = url.at(index);
        const bool allowed = (character.isLetterOrNumber() && character.unicode() < 128) ||
                             character == '+' || character == '-' || character == '.';
        if (!allowed) {
            return {};
        }
    }
    return url.left(colon);
}

}  // namespace

WindowModel::WindowModel(ServiceThread& dataService, UserDefaults& defaults, TipsStore* tips,
                         Clock& clock, QObject* parent)
    : QObject(parent),
      dataService_(dataService),
      defaults_(defaults),
      tips_(tips),
      clock_(clock),
      log_(Logger::korvaneSubsystem(), "WindowModel - " + Uuid::random().text()),
      searchVM_(std::make_unique<SearchViewModel>(dataService, defaults, clock)) {
    log_.debug("new window model");
}

WindowModel::~WindowModel() {
    stop_.request_stop();
}

void WindowModel::setSelectedItem(const std::optional<NavigationItem>& item) {
    if (item == selectedItem_) {
        return;
    }
    selectedItem_ = item;
    emit selectedItemChanged();
}

void WindowModel::setShowError(bool show) {
    if (show == showError_) {
        return;
    }
    showError_ = show;
    emit showErrorChanged();
}

void WindowModel::setError(const ApplicationError& error) {
    error_ = error;
    emit errorChanged();
}

void WindowModel::setNotebooksSearchText(const QString& text) {
    if (text == notebooksSearchText_) {
        return;
    }
    notebooksSearchText_ = text;
    emit notebooksSearchTextChanged();
}

void WindowModel::setSearchRequests(int64_t requests) {
    if (requests == searchRequests_) {
        return;
    }
    searchRequests_ = requests;
    emit searchRequestsChanged();
}

void WindowModel::show(const ApplicationError& error) {
    log_.error("{}", Public(error.what()));
    setError(error);
    setShowError(true);
}

void WindowModel::handleOpenURL(const QString& url) {
    const QString scheme = rawScheme(url);
    if (scheme != "kovo") {
        log_.error("received URL and not a scheme kovo {}", Public(scheme.toStdString()));
        return;
    }
    // A hand-typed address keeps its spaces ("kovo:?search=docker ps"): they plainly separate
    // the words of the search, so they count as the %20 a program would have written.
    QString typed = url;
    typed.replace(QLatin1Char(' '), QLatin1String("%20"));
    const QUrl parsed(typed, QUrl::StrictMode);
    if (!parsed.isValid()) {
        log_.error("could not construct URLComponents from {}", Private(url.toStdString()));
        return;
    }
    if (!parsed.hasQuery()) {
        log_.error("queryItems is empty in {}", Private(url.toStdString()));
        return;
    }
    QString search, session, directory;
    const QUrlQuery query(parsed);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString key = name.toLower();
        if (key == "search") {
            search = value;
        } else if (key == "sessionid") {
            session = value;
        } else if (key == "pwd") {
            directory = value;
        } else {
            log_.error("unknown queryItems with name {}", Public(name.toStdString()));
        }
    }
    searchVM_->setSearch(search);
    searchVM_->setFilterSessionId(session);
    searchVM_->setFilterWorkingDirectory(directory);
    searchVM_->markRequestedSearch();
    setSelectedItem(NavigationItem::search());
}

void WindowModel::observeChanges() {
    if (observing_) {
        return;
    }
    observing_ = true;
    searchVM_->runSearch();
    lastRefresh_ = clock_.monotonicNow();
    refresh([this] { schedulePoll(); });
    connect(&ApplicationNotifications::instance(), &ApplicationNotifications::historyDeleted, this,
            [this] {
                searchVM_->runSearch();
                refresh();
            });
    connect(&ApplicationNotifications::instance(),
            &ApplicationNotifications::syncConfigurationStored, this, [this] { refresh(); });
}

void WindowModel::schedulePoll() {
    // One single-shot timer, armed again only after the read and any refresh it caused, so
    // reads never pile up behind a long search on the same connection.
    clock_.schedule(pollInterval, this, [this] { poll(); });
}

void WindowModel::poll() {
    dataService_.run<std::optional<int64_t>>(
        this, stop_.get_token(),
        [](DataService& service, std::stop_token) -> std::optional<int64_t> {
            try {
                return service.dataVersion();
            } catch (const std::exception&) {
                return std::nullopt;  // counts as a change once a read succeeds again
            }
        },
        [this](JobResult<std::optional<int64_t>> result) {
            const std::optional<int64_t> version = result.ok() ? *result.value : std::nullopt;
            const auto now = clock_.monotonicNow();
            if (version != lastDataVersion_ || now - lastRefresh_ > refreshInterval) {
                lastRefresh_ = now;
                refresh([this, version] {
                    lastDataVersion_ = version;
                    schedulePoll();
                });
            } else {
                schedulePoll();
            }
        });
}

void WindowModel::refresh(std::function<void()> done) {
    // Made here: it asks the application object where the agent lies.
    std::optional<LoginItem> loginItem;
    try {
        loginItem = KorvaneBackground::loginItem();
    } catch (const std::exception&) {
        // No autostart folder or container to look in: nothing to say about the entry.
    }
    dataService_.run<RefreshReads>(
        this, stop_.get_token(),
        [loginItem = std::move(loginItem)](DataService& service, std::stop_token stop) {
            RefreshReads reads;
            try {
                reads.total = service.getTotalHistoryCount();
            } catch (...) {
                reads.totalError = exceptionText(std::current_exception());
            }
            if (stop.stop_requested()) {
                return reads;
            }
            try {
                reads.notUploaded = service.getTotalNotUploadedHistoryCount(false);
                reads.deletionsNotUploaded = service.getTotalNotUploadedHistoryCount(true);
            } catch (...) {
                reads.notUploadedError = exceptionText(std::current_exception());
            }
            try {
                reads.syncEnabled = service.getCloudKitSyncConfiguration().enabled;
            } catch (...) {
                reads.syncError = exceptionText(std::current_exception());
                return reads;
            }
            reads.storeNamed = syncStoreIsNamed();
            if (!*reads.syncEnabled) {
                // An agent started by hand syncs whatever the switch says: one that has stopped
                // still says why.
                try {
                    reads.agentStopReason = agentSyncStatus::read(paths::containerDirectory());
                } catch (const std::exception&) {
                    // No container to read it in: the agent cannot have written one there.
                }
            }
            if (*reads.syncEnabled && reads.storeNamed) {
                // Only a window that syncs asks: the answer matters to nothing else.
                reads.agentRunning =
                    runningApplications::isRunning(configuration::agentBundleIdentifier);
                try {
                    reads.agentStopReason = agentSyncStatus::read(paths::containerDirectory());
                } catch (const std::exception&) {
                    // No container to read it in: the agent cannot have written one there.
                }
                if (!reads.agentRunning && loginItem) {
                    reads.agentTurnedOff =
                        loginItem->status() == LoginItem::Status::requiresApproval;
                }
                try {
                    reads.lastDownload = service.getSettingReal(lastDownloadSettingKey);
                } catch (...) {
                    reads.downloadReadFailed = true;
                    reads.syncError = exceptionText(std::current_exception());
                }
            }
            return reads;
        },
        [this, done = std::move(done)](JobResult<RefreshReads> result) {
            if (result.ok()) {
                applyRefresh(*result.value);
            }
            if (done) {
                done();
            }
        });
}

void WindowModel::applyRefresh(const RefreshReads& reads) {
    if (reads.total) {
        setTotalHistoryCount(reads.total);
        if (tips_ != nullptr) {
            try {
                tips_->set(TipsStore::filterTipTotalHistoryCount, *reads.total);
            } catch (const std::exception& error) {
                log_.error("cannot store the tip parameter: {}", Public(error.what()));
            }
        }
    } else {
        log_.error("error while trying to update total history count: {}",
                   Public(reads.totalError));
    }
    if (reads.notUploaded && reads.deletionsNotUploaded) {
        // The tooltip counts recorded commands, as the total does; deletions waiting to go up
        // still keep the indicator on.
        setTotalNotUploadedHistoryCount(*reads.notUploaded - *reads.deletionsNotUploaded);
    } else {
        log_.error("error while trying to update total not uploaded history count: {}",
                   Public(reads.notUploadedError));
    }

    if (!reads.syncEnabled) {
        log_.error("error while trying to update if download/upload activity is up: {}",
                   Public(reads.syncError));
        setUploadDownloadActivity(false);
        return;
    }
    setSyncNotSetUp(*reads.syncEnabled && !reads.storeNamed);
    if (!*reads.syncEnabled || !reads.storeNamed) {
        const QString reason = QString::fromStdString(reads.agentStopReason.value_or(""));
        setSyncStopped(!reason.isEmpty(), reason);
        setUploadDownloadActivity(false);
        return;
    }
    const QString reason = QString::fromStdString(reads.agentStopReason.value_or(""));
    if (!reads.agentRunning) {
        // Nothing syncs, whatever waits: no activity to show, and an agent to start.
        setUploadDownloadActivity(false);
        const auto now = clock_.monotonicNow();
        if (reads.agentTurnedOff) {
            setSyncStopped(true, {}, true);
        } else if (lastAgentNotRunning_ && now - *lastAgentNotRunning_ >= refreshInterval) {
            // The agent asked for at the last try did not stay: it cannot start, or ends at
            // once. A refresh sooner than that may only have come before the agent's start.
            setSyncStopped(true, reason);
        }
        if (!lastAgentNotRunning_ || now - *lastAgentNotRunning_ >= refreshInterval) {
            lastAgentNotRunning_ = now;
            emit agentNotRunning();
        }
        return;
    }
    lastAgentNotRunning_.reset();
    if (!reason.isEmpty()) {
        setSyncStopped(true, reason);
        setUploadDownloadActivity(false);
        return;
    }
    setSyncStopped(false);
    const bool waitingForUpload = reads.notUploaded.value_or(0) > 0;
    if (reads.downloadReadFailed) {
        log_.error("error while trying to update if download/upload activity is up: {}",
                   Public(reads.syncError));
        setUploadDownloadActivity(waitingForUpload);
        return;
    }
    if (reads.lastDownload) {
        const auto downloaded = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(*reads.lastDownload)));
        if (downloaded + downloadActivity > clock_.wallNow()) {
            setUploadDownloadActivity(true);
            return;
        }
    }
    setUploadDownloadActivity(waitingForUpload);
}

void WindowModel::setTotalHistoryCount(std::optional<int64_t> count) {
    if (count == totalHistoryCount_) {
        return;
    }
    totalHistoryCount_ = count;
    emit totalHistoryCountChanged();
}

void WindowModel::setTotalNotUploadedHistoryCount(std::optional<int64_t> count) {
    if (count == totalNotUploadedHistoryCount_) {
        return;
    }
    totalNotUploadedHistoryCount_ = count;
    emit totalNotUploadedHistoryCountChanged();
}

void WindowModel::setSyncNotSetUp(bool notSetUp) {
    if (notSetUp == isSyncNotSetUp_) {
        return;
    }
    isSyncNotSetUp_ = notSetUp;
    emit isSyncNotSetUpChanged();
}

void WindowModel::setSyncStopped(bool stopped, const QString& reason, bool agentTurnedOff) {
    if (stopped == isSyncStopped_ && reason == syncStoppedReason_ &&
        agentTurnedOff == isAgentTurnedOff_) {
        return;
    }
    isSyncStopped_ = stopped;
    syncStoppedReason_ = reason;
    isAgentTurnedOff_ = agentTurnedOff;
    emit syncStoppedChanged();
}

void WindowModel::setUploadDownloadActivity(bool active) {
    if (active == isUploadDownloadActivity_) {
        return;
    }
    isUploadDownloadActivity_ = active;
    emit isUploadDownloadActivityChanged();
}

}  // namespace korvane
