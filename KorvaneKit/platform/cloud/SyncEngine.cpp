#include "KorvaneKit/platform/cloud/SyncEngine.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/FolderWatch.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/cloud/KeyedRecords.h"
#include "KorvaneKit/platform/cloud/SharedProblems.h"
#include "KorvaneKit/support/Uuid.h"

namespace korvane::cloud {
namespace {

using namespace std::chrono_literals;
using TimePoint = Clock::TimePoint;

constexpr auto stateUpdateInterval = 1s;
constexpr auto firstRetryDelay = 1s;
constexpr auto longestRetryDelay = std::chrono::seconds(5min);

const Logger& log() {
    static const Logger logger(Logger::korvaneSubsystem(), "Cloud");
    return logger;
}

// 1 s, 2 s, 4 s, … up to 5 minutes after `failures` failures in a row, and never before the
// store's retry-after.
std::chrono::seconds retryDelay(int failures, const std::optional<std::chrono::seconds>& after) {
    auto delay = firstRetryDelay;
    for (int i = 1; i < failures && delay < longestRetryDelay; ++i) {
        delay *= 2;
    }
    delay = std::min<std::chrono::seconds>(delay, longestRetryDelay);
    return after ? std::max(delay, *after) : delay;
}

std::string machineHash(const std::filesystem::path& machineIDFile) {
    std::optional<std::string> text;
    try {
        text = readRegularFile(machineIDFile);
    } catch (const std::exception&) {
    }
    if (!text || sodium_init() < 0) {
        return "";
    }
    std::array<unsigned char, crypto_generichash_BYTES> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(text->data()), text->size(), nullptr,
                       0);
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return hex;
}

// A store's address as a log line shows it: without the options after "?" (they may name key
// files) and without a password before "@" (one that is there is refused at the opening).
std::string shownBackend(std::string backend) {
    backend.erase(std::min(backend.find('?'), backend.size()));
    if (const auto scheme = backend.find("://"); scheme != std::string::npos) {
        const auto at = backend.find('@', scheme + 3);
        const auto colon = backend.find(':', scheme + 3);
        if (at != std::string::npos && colon < at) {
            backend.erase(colon, at - colon);
        }
    }
    return backend;
}

// The store that cloud.json names, logged when it changes: once for the process, as every
// engine of it reads the same file.
void announceStore(const std::string& backend) {
    static std::mutex mutex;
    static std::optional<std::string> announced;
    std::lock_guard lock(mutex);
    if (announced == backend) {
        return;
    }
    const bool first = !announced;
    announced = backend;
    if (backend.empty()) {
        log().notice(first ? "no cloud store is named, sync is off"
                           : "the cloud store is no longer named, sync is off");
    } else {
        log().notice(first ? "syncing through the cloud store {}"
                           : "the cloud set-up changed: syncing through the cloud store {}",
                     Public(shownBackend(backend)));
    }
}

struct Retry {
    int failures = 0;
    TimePoint notBefore;
};

// Whether no engine of the process met the store's going that `text` describes before.
bool firstGoing(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> met;
    std::lock_guard lock(mutex);
    return met.insert(text).second;
}

}  // namespace

void SyncEngineState::add(const std::vector<PendingRecordZoneChange>& changes) {
    if (records_.add(changes)) {
        changed_(true);
    }
}
void SyncEngineState::remove(const std::vector<PendingRecordZoneChange>& changes) {
    if (records_.remove(changes)) {
        changed_(false);
    }
}
void SyncEngineState::add(const std::vector<PendingDatabaseChange>& changes) {
    if (zones_.add(changes)) {
        changed_(true);
    }
}
void SyncEngineState::remove(const std::vector<PendingDatabaseChange>& changes) {
    if (zones_.remove(changes)) {
        changed_(false);
    }
}

std::optional<RecordZoneChangeBatch> RecordZoneChangeBatch::make(
    const std::vector<PendingRecordZoneChange>& pendingChanges,
    const std::function<std::optional<Record>(const RecordID&)>& recordProvider) {
    if (pendingChanges.empty()) {
        return std::nullopt;
    }
    RecordZoneChangeBatch batch;
    for (size_t i = 0; i < pendingChanges.size() && i < maximumSize; ++i) {
        const auto& change = pendingChanges[i];
        if (change.kind == PendingRecordZoneChange::Kind::deleteRecord) {
            batch.recordIDsToDelete.push_back(change.recordID);
        } else if (auto record = recordProvider(change.recordID)) {
            batch.recordsToSave.push_back(std::move(*record));
        }
    }
    return batch;
}

struct SyncEngine::Impl {
    struct Request {
        enum class Kind { fetch, send };
        Kind kind;
        std::promise<void> done;
    };
    enum class Work { none, stop, account, stoppedStore, request, fetch, send, stateUpdate };

    Impl(SyncEngine& owner, Configuration configuration)
        : owner(owner),
          config(std::move(configuration)),
          clock(*config.clock),
          state([this](bool added) { stateChanged(added); }) {
        if (config.stateSerialization) {
            saved = *config.stateSerialization;
            state.records_.add(saved.pendingRecordZoneChanges);
            state.zones_.add(saved.pendingDatabaseChanges);
        }
        const DeviceIdentity here{"", machineHash(config.environment.machineIDFile),
                                  config.environment.containerDirectory.string()};
        if (saved.device.identifier.empty() || saved.device.machineHash != here.machineHash ||
            saved.device.containerPath != here.containerPath) {
            saved.device = here;
            saved.device.identifier = Uuid::random().text();
            stateDirty = true;
        }
        clockSubscription = clock.onAdvance([this] { poke(); });
        watchConfiguration();
        worker = std::thread([this] { run(); });
    }

    // Stops the worker and waits for it. Called by the engine's destructor while the engine
    // is still whole: the worker's last events reach the delegate, which may use state().
    void stop() {
        std::shared_ptr<CloudStore> busyStore;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            busyStore = activeStore;
        }
        wake.notify_all();
        if (busyStore) {
            // A request to a slow server would otherwise hold up the stop.
            busyStore->cancelRequest();
        }
        worker.join();
        SharedProblems::note(this, "");
        SharedProblems::note(&lastFetchFailure, "");
        configWatch.reset();
        storeSubscription.reset();
        stopWatchingWhileStopped();
        clockSubscription.reset();
    }

    void poke() {
        std::lock_guard lock(mutex);
        wake.notify_all();
    }

    void stateChanged(bool added) {
        std::lock_guard lock(mutex);
        stateDirty = true;
        if (added && config.automaticallySync) {
            sendRequested = true;
        }
        wake.notify_all();
    }

    // Where a change of the file that cloud.json leads to shows, when cloud.json is a symbolic
    // link (through every link on the way): the folder of that file and the file's name, or,
    // while that folder is missing, the nearest folder there is and the name of the entry in
    // it that is missing. None when cloud.json is no link.
    std::optional<std::pair<std::filesystem::path, std::string>> setUpLinkWatch() const {
        namespace fs = std::filesystem;
        fs::path file = config.environment.configDirectory / "cloud.json";
        std::error_code error;
        bool linked = false;
        // As many links as the system follows.
        for (int link = 0; link < 40 && fs::is_symlink(file, error); ++link) {
            const fs::path target = fs::read_symlink(file, error);
            if (error) {
                break;
            }
            file = target.is_absolute() ? target : file.parent_path() / target;
            linked = true;
        }
        if (!linked) {
            return std::nullopt;
        }
        file = fs::weakly_canonical(file, error);
        if (error || file.filename().empty()) {
            return std::nullopt;
        }
        fs::path folder = file.parent_path();
        fs::path entry = file.filename();
        while (!fs::is_directory(folder, error) && folder.has_relative_path()) {
            entry = folder.filename();
            folder = folder.parent_path();
        }
        return std::pair{folder, entry.string()};
    }

    void watchConfiguration() {
        const auto& folder = config.environment.configDirectory;
        const auto changed = [this](const std::string&) {
            std::lock_guard lock(mutex);
            accountCheckRequested = true;
            wake.notify_all();
        };
        try {
            paths::createPrivateDirectories(folder / "keys");
            // Only the set-up counts: a store kept in this folder touches its own files on
            // every commit. A cloud.json made as a link, or a folder made on the way to the
            // file it leads to, is only ever created: no writer closes it.
            const std::vector<FolderWatch::Folder> folders{
                {folder, [](std::string_view name) { return name == "cloud.json"; }, true},
                {folder / "keys", [](std::string_view name) { return name.ends_with(".key"); }}};
            configWatch.reset();
            // A cloud.json kept as a link changes where the link leads too; a folder there that
            // cannot be watched leaves the link itself watched.
            watchedLink = setUpLinkWatch();
            if (watchedLink && watchedLink->first != folder) {
                auto withTarget = folders;
                withTarget.push_back(
                    {watchedLink->first,
                     [name = watchedLink->second](std::string_view entry) { return entry == name; },
                     true});
                try {
                    configWatch = std::make_unique<FolderWatch>(std::move(withTarget), changed);
                    return;
                } catch (const FolderWatchError&) {
                }
            }
            configWatch = std::make_unique<FolderWatch>(folders, changed);
        } catch (const std::exception& error) {
            log().error("cannot watch the cloud set-up for changes: {}", Public(error.what()));
        }
    }

    // The worker: picks the next piece of work under the lock, does it without.
    void run() {
        while (true) {
            std::optional<Request> request;
            const Work work = next(request);
            try {
                switch (work) {
                    case Work::stop:
                        if (hasAccount && dirty()) {
                            emitStateUpdate();
                        }
                        failRequests();
                        return;
                    case Work::account:
                        checkAccount();
                        break;
                    case Work::stoppedStore:
                        checkStoppedStore();
                        break;
                    case Work::request:
                        serve(*request);
                        break;
                    case Work::fetch:
                        fetch();
                        break;
                    case Work::send:
                        send(SendChangesContext::Reason::scheduled);
                        break;
                    case Work::stateUpdate:
                        emitStateUpdate();
                        break;
                    case Work::none:
                        break;
                }
            } catch (const std::exception& error) {
                log().error("cloud sync of {} failed: {}", Public(zones()), Public(error.what()));
            }
            if (storeGone) {
                openStoreAgain();
            }
        }
    }

    // Notes a failure of the store that says its data went away under it (9).
    void noteStoreFailure(const CloudError& error) {
        if (error.code() == code::notAuthenticated) {
            storeGone = error.what();
        }
    }

    // The store's data went away (its file removed or replaced, its tables dropped): the
    // connection to it goes, and the account check opens the store at its address again, as
    // at the start; the changes it refused stay pending. A store that goes again before
    // anything worked is opened again after growing waits.
    void openStoreAgain() {
        const std::string text = *std::exchange(storeGone, std::nullopt);
        // Both engines of a process meet it alike, one maybe after the other opened the store
        // again: one line. The store's text names what went (a file, an account), so that the
        // next going is told apart.
        if (firstGoing(text)) {
            log().error("{}; opening the cloud store again", Public(text));
        }
        dropAccount();
        storeReopened = true;
        const auto delay = storeReopenings++ == 0 ? std::chrono::seconds(0)
                                                  : retryDelay(storeReopenings - 1, std::nullopt);
        std::lock_guard lock(mutex);
        accountRetryAt = clock.now() + delay;
        wake.notify_all();
    }

    bool dirty() {
        std::lock_guard lock(mutex);
        return stateDirty;
    }

    bool stopRequested() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    Work next(std::optional<Request>& request) {
        std::unique_lock lock(mutex);
        while (true) {
            if (stopping) {
                return Work::stop;
            }
            const TimePoint now = clock.now();
            if (accountCheckRequested || (accountRetryAt && *accountRetryAt <= now)) {
                accountCheckRequested = false;
                stoppedStoreCheckRequested = false;
                accountRetryAt.reset();
                return Work::account;
            }
            if (std::exchange(stoppedStoreCheckRequested, false)) {
                return Work::stoppedStore;
            }
            if (!requests.empty()) {
                request.emplace(std::move(requests.front()));
                requests.pop_front();
                return Work::request;
            }
            std::optional<TimePoint> deadline = accountRetryAt;
            auto consider = [&](const std::optional<TimePoint>& time) {
                if (time && (!deadline || *time < *deadline)) {
                    deadline = time;
                }
            };
            if (hasAccount) {
                if (config.automaticallySync) {
                    if (fetchRequested || (nextFetchAt && *nextFetchAt <= now)) {
                        fetchRequested = false;
                        nextFetchAt.reset();
                        return Work::fetch;
                    }
                    if (sendRequested || (nextSendAt && *nextSendAt <= now)) {
                        sendRequested = false;
                        nextSendAt.reset();
                        return Work::send;
                    }
                    consider(nextFetchAt);
                    consider(nextSendAt);
                }
                if (stateDirty) {
                    const TimePoint due =
                        lastStateUpdate ? *lastStateUpdate + stateUpdateInterval : now;
                    if (due <= now) {
                        return Work::stateUpdate;
                    }
                    consider(due);
                }
            }
            const auto real = deadline ? clock.realDeadline(*deadline) : std::nullopt;
            if (real) {
                wake.wait_until(lock, *real);
            } else {
                wake.wait(lock);
            }
        }
    }

    void failRequests() {
        std::deque<Request> left;
        {
            std::lock_guard lock(mutex);
            left.swap(requests);
        }
        for (auto& request : left) {
            request.done.set_exception(
                std::make_exception_ptr(CloudError(code::internalError, "the engine stopped")));
        }
    }

    void enqueue(Request::Kind kind) {
        Request request{kind, {}};
        auto done = request.done.get_future();
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                throw CloudError(code::internalError, "the engine stopped");
            }
            requests.push_back(std::move(request));
        }
        wake.notify_all();
        done.get();
    }

    void serve(Request& request) {
        if (!hasAccount) {
            request.done.set_exception(std::make_exception_ptr(CloudError(
                code::notAuthenticated, problem.empty() ? "no cloud account is set up" : problem)));
            return;
        }
        try {
            if (request.kind == Request::Kind::fetch) {
                if (auto failure = fetch()) {
                    throw *failure;
                }
            } else {
                // Explicit sends go on while they make progress, as automatic ones do, until
                // a stop.
                while (send(SendChangesContext::Reason::explicitly) && hasReadyChanges() &&
                       !stopRequested()) {
                }
            }
            request.done.set_value();
        } catch (...) {
            request.done.set_exception(std::current_exception());
        }
    }

    // Events ---------------------------------------------------------------------------

    void emit(const SyncEvent& event) {
        log().debug("handling event {}", Private(describe(event)));
        try {
            config.delegate->handleEvent(event, owner);
        } catch (const std::exception& error) {
            log().error("the sync delegate failed on {}: {}", Public(describe(event)),
                        Public(error.what()));
        }
    }

    // A page the delegate could not take (its handler threw) ends the zone's fetch as a
    // failure that passes: the page's position is not kept, so the next fetch, tried again
    // like one that found the store out of reach, brings the page again.
    void emitFetchedPage(const SyncEvent& page) {
        log().debug("handling event {}", Private(describe(page)));
        try {
            config.delegate->handleEvent(page, owner);
        } catch (const CloudError&) {
            throw;
        } catch (const std::exception& error) {
            throw CloudError(code::serviceUnavailable, error.what());
        }
    }

    StateSerialization currentState() const {
        StateSerialization current = saved;
        current.pendingRecordZoneChanges = state.pendingRecordZoneChanges();
        current.pendingDatabaseChanges = state.pendingDatabaseChanges();
        return current;
    }

    void emitStateUpdate() {
        {
            std::lock_guard lock(mutex);
            stateDirty = false;
            lastStateUpdate = clock.now();
        }
        emit(event::StateUpdate{currentState()});
    }

    void markDirty() {
        std::lock_guard lock(mutex);
        stateDirty = true;
    }

    // Accounts -------------------------------------------------------------------------

    // A problem of the store's set-up or reach; the process's other engine, which uses the
    // same store, meets it alike, and only the first to meet it logs it.
    // An empty `text` clears the problem without a line (sync is off for want of a store).
    // A store out of reach (`retried`) is tried again by itself; any other problem holds sync
    // until it is mended.
    // Returns whether it logged the problem.
    bool report(const std::string& text, bool retried = false) {
        if (text != problem) {
            problem = text;
            if (SharedProblems::note(this, text)) {
                if (retried) {
                    log().error("the cloud store is out of reach, trying again: {}", Public(text));
                } else {
                    log().error("cloud sync is off: {}", Public(text));
                }
                return !text.empty();
            }
        }
        return false;
    }

    // The account was found and its key opened: a user who mended the set-up (a key file's
    // mode, say) learns that it took, from the last engine of the process to meet the problem.
    void reportWorking() {
        if (!problem.empty()) {
            problem.clear();
            if (SharedProblems::resolve(this)) {
                log().notice("cloud sync is on again");
            }
        }
    }

    // Tells the set-up's listener, on a change only, whether this engine cannot sync until
    // the set-up is mended.
    void noteStopped(const std::string& reason) {
        if (!config.environment.stoppedChanged || toldStopped == reason) {
            return;
        }
        toldStopped = reason;
        try {
            config.environment.stoppedChanged(&owner, reason);
        } catch (const std::exception& error) {
            log().error("cannot tell that sync stopped: {}", Public(error.what()));
        }
    }

    // The zones of this engine, for a line about one of its own failures.
    std::string zones() const {
        std::string names;
        for (const auto& zone : config.fetchedZones) {
            names += (names.empty() ? "" : ", ") + zone;
        }
        return names.empty() ? "every zone" : names;
    }

    void dropAccount() {
        storeSubscription.reset();
        current = AccountLookup{};
        setActiveStore(nullptr);
        hasAccount = false;
    }

    void setActiveStore(std::shared_ptr<CloudStore> store) {
        std::lock_guard lock(mutex);
        activeStore = std::move(store);
    }

    void resetTokens() {
        saved.databaseToken.reset();
        saved.zoneTokens.clear();
        saved.storedNamesKeyed = false;
        recordRetries.clear();
        zoneRetries.clear();
    }

    // Sync stopped with the store open (its account's key is missing or unusable): the
    // store is watched as while syncing, so that another store at its address (the account's
    // own backup moved back) or another account there is seen at once.
    void watchWhileStopped(const AccountLookup& lookup, bool logged) {
        if (lookup.store) {
            try {
                stoppedStoreWatch = lookup.store->subscribe([this] {
                    std::lock_guard lock(mutex);
                    stoppedStoreCheckRequested = true;
                    wake.notify_all();
                });
                stoppedStore = lookup.store;
                stoppedAccount = lookup.account;
                // A change between the lookup and the watch's start is not signalled: the
                // store is looked at once now.
                std::lock_guard lock(mutex);
                stoppedStoreCheckRequested = true;
            } catch (const std::exception& error) {
                log().error("cannot watch the cloud store for changes: {}", Public(error.what()));
            }
        }
        if (logged) {
            log().notice(stoppedStore ? "cloud sync waits for a change of cloud.json, of the key "
                                        "files in {} or of the cloud store"
                                      : "cloud sync waits for a change of cloud.json or of the "
                                        "key files in {}",
                         Public((config.environment.configDirectory / "keys").string()));
        }
    }

    void stopWatchingWhileStopped() {
        stoppedStoreWatch.reset();
        stoppedStore.reset();
        stoppedAccount.reset();
    }

    // The stopped store signalled: the account is looked up again unless the store still
    // holds the same account (another machine's commit).
    void checkStoppedStore() {
        if (!stoppedStore) {
            return;
        }
        try {
            if (stoppedStore->account() == stoppedAccount) {
                return;
            }
        } catch (const CloudError& error) {
            if (error.code() == code::notAuthenticated) {
                // Another store at the address: what it holds is fetched from its start.
                storeReopened = true;
                if (firstGoing(error.what())) {
                    log().error("{}; opening the cloud store again", Public(error.what()));
                }
            }
        }
        checkAccount();
    }

    void checkAccount() {
        stopWatchingWhileStopped();
        // Before cloud.json is read: a change after the new watch starts is told, one before
        // it is read here.
        if (setUpLinkWatch() != watchedLink) {
            watchConfiguration();
        }
        AccountLookup lookup = lookUpAccount(config.environment);
        using Status = AccountLookup::Status;
        // A cloud.json that cannot be read names no store, but sync is not off for want of
        // one: the problem's line says what is wrong. So is an address refused as it is: sync
        // goes through no store there.
        if (lookup.status == Status::signedOut ||
            (!lookup.backend.empty() && (lookup.store || lookup.status == Status::unreachable))) {
            announceStore(lookup.backend);
        }
        noteStopped(lookup.status == Status::unavailable ? lookup.problem : "");
        switch (lookup.status) {
            case Status::unreachable: {
                // Not a sign-out: the saved account stays, and is compared again once the
                // store answers. Until then nothing moves.
                report(lookup.problem, true);
                dropAccount();
                const auto delay = retryDelay(++accountFailures, std::nullopt);
                std::lock_guard lock(mutex);
                accountRetryAt = clock.now() + delay;
                return;
            }
            case Status::unavailable:
                accountFailures = 0;
                dropAccount();
                watchWhileStopped(lookup, report(lookup.problem));
                return;
            case Status::signedOut:
                accountFailures = 0;
                report("");
                dropAccount();
                if (saved.account) {
                    const auto previous = *saved.account;
                    saved.account.reset();
                    resetTokens();
                    emit(event::AccountChange{event::AccountChange::Type::signOut,
                                              userRecordID(previous), std::nullopt});
                    emitStateUpdate();
                }
                return;
            case Status::available:
                break;
        }
        accountFailures = 0;
        reportWorking();
        const std::string account = lookup.account->identifier;
        const bool sameStore = hasAccount && current.account == lookup.account;
        // The connection of this lookup replaces the earlier one, and so does its signal.
        storeSubscription.reset();
        current = std::move(lookup);
        setActiveStore(current.store);
        hasAccount = true;
        storeSignals = false;
        try {
            storeSubscription = current.store->subscribe([this] {
                std::lock_guard lock(mutex);
                fetchRequested = true;
                wake.notify_all();
            });
            storeSignals = true;
        } catch (const std::exception& error) {
            // The account stays: without the store's signal the engine fetches as often as a
            // watch that cannot be told looks (see fetch()).
            log().error("cannot watch the cloud store for changes: {}", Public(error.what()));
        }
        if (!sameStore) {
            std::lock_guard lock(mutex);
            fetchRequested = true;
            sendRequested = !state.records_.empty() || !state.zones_.empty();
        }
        if (saved.account == account) {
            if (std::exchange(storeReopened, false)) {
                // A copy put back over the store: what it holds is fetched from its start.
                resetTokens();
                markDirty();
            }
            return;
        }
        storeReopened = false;
        const auto previous = saved.account;
        saved.account = account;
        resetTokens();
        if (previous) {
            emit(event::AccountChange{event::AccountChange::Type::switchAccounts,
                                      userRecordID(*previous), userRecordID(account)});
        } else {
            emit(event::AccountChange{event::AccountChange::Type::signIn, std::nullopt,
                                      userRecordID(account)});
        }
        emitStateUpdate();
    }

    // Fetching -------------------------------------------------------------------------

    // A fetched record under the name the engine's users give it; none when it cannot be
    // read (logged).
    std::optional<Record> open(const StoredRecord& stored) const {
        std::string problem;
        auto record = keyed::open(*current.key, *saved.account, stored, problem);
        if (!record) {
            log().error("skipping a fetched record: {}: {}", Public(problem),
                        Private(stored.recordID.recordName));
        }
        return record;
    }

    // A fetched deletion under the name the engine's users give the record; none for the
    // deletion of a record moved to its keyed name, or one that cannot be read (logged).
    std::optional<RecordDeletion> open(const RecordDeletion& deletion) const {
        std::string problem;
        auto opened = keyed::open(*current.key, *saved.account, deletion, problem);
        if (!opened && !problem.empty()) {
            log().error("skipping a fetched deletion: {}: {}", Public(problem),
                        Private(deletion.recordID.recordName));
        }
        return opened;
    }

    // Returns the failure, if any; the next automatic fetch is scheduled either way.
    std::optional<CloudError> fetch() {
        const std::string& device = saved.device.identifier;
        std::optional<CloudError> failure;
        emit(event::WillFetchChanges{});
        try {
            const auto changes =
                current.store->fetchDatabaseChanges(saved.databaseToken.value_or(0), device);
            if (!changes.modifications.empty() || !changes.deletions.empty()) {
                emit(event::FetchedDatabaseChanges{changes.modifications, changes.deletions});
            }
            for (const auto& deletion : changes.deletions) {
                saved.zoneTokens.erase(deletion.zoneID.zoneName);
            }
            for (const auto& zone : changes.modifications) {
                if (!config.fetchedZones.empty() && !config.fetchedZones.contains(zone.zoneName)) {
                    continue;
                }
                if (auto error = fetchZone(zone, device)) {
                    failure = error;
                    break;
                }
            }
            if (!failure && !saved.storedNamesKeyed) {
                failure = storeUnderKeyedNames();
            }
            if (!failure) {
                // Published last: a zone that failed is listed again by the next fetch.
                saved.databaseToken = changes.token;
                markDirty();
            }
        } catch (const CloudError& error) {
            failure = error;
        }
        emit(event::DidFetchChanges{});
        emitStateUpdate();
        if (failure) {
            noteStoreFailure(*failure);
        } else {
            storeReopenings = 0;
        }
        const TimePoint now = clock.now();
        std::lock_guard lock(mutex);
        if (failure && (storeGone || stopping)) {
            // Logged as the store's going, and fetched again once it is open; or cut short by
            // a stop, and fetched again at the next start.
            nextFetchAt = now + retryDelay(++fetchFailures, std::nullopt);
        } else if (failure) {
            // A store that stays out of reach fails every try again alike: logged once. A
            // server going away fails in several ways one after the other (shutting down, the
            // connection lost, no connection), for both engines of the process: one outage,
            // one line, until a fetch works again.
            const std::string text = describe(*failure);
            const bool outOfReach = failure->code() == code::networkUnavailable ||
                                    failure->code() == code::networkFailure ||
                                    failure->code() == code::serviceUnavailable;
            const std::string kind = outOfReach ? "out of reach" : text;
            const bool first = kind != lastFetchFailure &&
                               (!outOfReach || SharedProblems::note(&lastFetchFailure, kind));
            log().log(first ? LogLevel::error : LogLevel::debug,
                      "fetching the cloud changes of {} failed: {}",
                      {Public(zones()), Public(text)});
            fetchFailureLogged = fetchFailureLogged || first;
            lastFetchFailure = kind;
            nextFetchAt = now + retryDelay(++fetchFailures, failure->retryAfter());
        } else {
            if (!lastFetchFailure.empty()) {
                SharedProblems::note(&lastFetchFailure, "");
                if (std::exchange(fetchFailureLogged, false)) {
                    log().notice("fetching the cloud changes of {} works again", Public(zones()));
                }
                lastFetchFailure.clear();
            }
            fetchFailures = 0;
            nextFetchAt =
                now + (storeSignals ? std::chrono::nanoseconds(fetchInterval)
                                    : std::chrono::nanoseconds(FolderWatch::fallbackInterval()));
        }
        return failure;
    }

    // Records that earlier versions stored under their own names move to their keyed names,
    // once per account: each is saved under its keyed name (unless another machine was
    // first), handed to the delegate as fetched, so that it books the new record, and deleted
    // under its old name with a sealed note that keeps other machines from applying that
    // deletion.
    std::optional<CloudError> storeUnderKeyedNames() {
        try {
            const auto zones =
                current.store->fetchDatabaseChanges(0, saved.device.identifier).modifications;
            for (const auto& zone : zones) {
                if (!config.fetchedZones.empty() && !config.fetchedZones.contains(zone.zoneName)) {
                    continue;
                }
                ChangeToken since = 0;
                while (true) {
                    // Every machine's records, this one's included.
                    const auto page = current.store->fetchZoneChanges(
                        zone, since, RecordZoneChangeBatch::maximumSize, std::string());
                    storeUnderKeyedNames(zone, page.modifications);
                    since = page.token;
                    if (!page.moreComing) {
                        break;
                    }
                }
            }
        } catch (const CloudError& error) {
            log().error("moving cloud records to keyed names failed: {}", Public(describe(error)));
            return error;
        }
        saved.storedNamesKeyed = true;
        markDirty();
        return std::nullopt;
    }

    void storeUnderKeyedNames(const RecordZoneID& zone, const std::vector<StoredRecord>& page) {
        std::vector<Record> records;
        std::vector<RecordSave> saves;
        for (const auto& stored : page) {
            // Records of the unencrypted format have nothing sealed to carry their names.
            if (keyed::isKeyedName(stored.recordID.recordName) || stored.sealedValues.empty()) {
                continue;
            }
            auto record = open(stored);
            if (!record) {
                continue;
            }
            record->changeTag.reset();
            saves.push_back(sealed(*record));
            records.push_back(std::move(*record));
        }
        if (saves.empty()) {
            return;
        }
        const auto results = current.store->saveRecords(saves, saved.device.identifier);
        event::FetchedRecordZoneChanges moved;
        std::vector<RecordID> oldIDs;
        std::vector<std::string> notes;
        for (size_t i = 0; i < results.size() && i < records.size(); ++i) {
            if (const auto* stored = std::get_if<StoredRecord>(&results[i])) {
                records[i].creationDate = stored->creationDate;
                records[i].modificationDate = stored->modificationDate;
                records[i].changeTag = stored->changeTag;
                moved.modifications.push_back(records[i]);
            } else if (const auto& error = std::get<CloudError>(results[i]);
                       error.code() != code::serverRecordChanged) {
                // 14: another machine stored it under its keyed name first.
                throw error;
            }
            oldIDs.push_back(records[i].recordID);
            notes.push_back(keyed::sealedRename(*current.key, *saved.account, records[i].recordID));
        }
        if (!moved.modifications.empty()) {
            emit(event::WillFetchRecordZoneChanges{zone});
            emit(std::move(moved));
            emit(event::DidFetchRecordZoneChanges{zone, std::nullopt});
        }
        const auto deleted = current.store->deleteRecords(oldIDs, saved.device.identifier, notes);
        for (const auto& failure : deleted) {
            if (failure && failure->code() != code::unknownItem) {
                throw *failure;
            }
        }
    }

    std::optional<CloudError> fetchZone(const RecordZoneID& zone, const std::string& device) {
        emit(event::WillFetchRecordZoneChanges{zone});
        std::optional<CloudError> failure;
        try {
            while (true) {
                const auto found = saved.zoneTokens.find(zone.zoneName);
                const ChangeToken since = found == saved.zoneTokens.end() ? 0 : found->second;
                const auto page = current.store->fetchZoneChanges(
                    zone, since, RecordZoneChangeBatch::maximumSize, device);
                event::FetchedRecordZoneChanges fetched;
                for (const auto& deletion : page.deletions) {
                    if (auto opened = open(deletion)) {
                        fetched.deletions.push_back(std::move(*opened));
                    }
                }
                for (const auto& stored : page.modifications) {
                    if (auto record = open(stored)) {
                        fetched.modifications.push_back(std::move(*record));
                    }
                }
                if (!fetched.modifications.empty() || !fetched.deletions.empty()) {
                    emitFetchedPage(std::move(fetched));
                }
                saved.zoneTokens[zone.zoneName] = page.token;
                emitStateUpdate();
                if (!page.moreComing) {
                    break;
                }
            }
        } catch (const CloudError& error) {
            failure = error;
        }
        emit(event::DidFetchRecordZoneChanges{zone, failure});
        return failure;
    }

    // Sending --------------------------------------------------------------------------

    template <typename Change>
    bool ready(const std::map<Change, Retry>& retries, const Change& change) const {
        const auto found = retries.find(change);
        return found == retries.end() || found->second.notBefore <= clock.now();
    }

    bool hasReadyChanges() const {
        for (const auto& change : state.pendingRecordZoneChanges()) {
            if (ready(recordRetries, change)) {
                return true;
            }
        }
        for (const auto& change : state.pendingDatabaseChanges()) {
            if (ready(zoneRetries, change)) {
                return true;
            }
        }
        return false;
    }

    template <typename Change>
    void keepForLater(std::map<Change, Retry>& retries, const Change& change,
                      const CloudError& error) {
        auto& retry = retries[change];
        retry.notBefore = clock.now() + retryDelay(++retry.failures, error.retryAfter());
    }

    // Applies one outcome to the pending changes; returns whether the change is settled.
    template <typename Change>
    bool settle(std::map<Change, Retry>& retries, const Change& change,
                const std::optional<CloudError>& error) {
        std::vector<Change> settled;
        const bool done = settle(retries, change, error, settled);
        state.remove(settled);
        return done;
    }

    // The same, with a settled change added to `settled` for the caller to remove from the
    // pending changes, so that a whole batch leaves them at once.
    template <typename Change>
    bool settle(std::map<Change, Retry>& retries, Change change,
                const std::optional<CloudError>& error, std::vector<Change>& settled) {
        if (error && CloudError::isTransient(error->code())) {
            keepForLater(retries, change, *error);
            return false;
        }
        retries.erase(change);
        settled.push_back(std::move(change));
        return true;
    }

    // The next batch from the delegate, in the scope of this send: changes not tried yet,
    // ready, and not on a record in `inFlight`. None when the delegate has none; changes
    // already tried are taken out of what it gives.
    std::optional<RecordZoneChangeBatch> askForBatch(SendChangesContext::Reason reason,
                                                     const std::set<PendingRecordZoneChange>& tried,
                                                     const std::set<RecordID>& inFlight) {
        SendChangesContext context{reason, {}};
        context.options.scope.filter = [&](const PendingRecordZoneChange& change) {
            return !tried.contains(change) && !inFlight.contains(change.recordID) &&
                   ready(recordRetries, change);
        };
        auto batch = config.delegate->nextRecordZoneChangeBatch(context, owner);
        if (!batch) {
            return batch;
        }
        // A delegate that ignores the scope still never gets a change twice in one send.
        std::erase_if(batch->recordsToSave, [&](const Record& record) {
            return tried.contains(PendingRecordZoneChange::save(record.recordID)) ||
                   inFlight.contains(record.recordID);
        });
        std::erase_if(batch->recordIDsToDelete, [&](const RecordID& id) {
            return tried.contains(PendingRecordZoneChange::remove(id)) || inFlight.contains(id);
        });
        return batch;
    }

    // What the store gets for a record: its values sealed with its name, under its keyed
    // name.
    RecordSave sealed(const Record& record) const {
        return keyed::seal(*current.key, *saved.account, record);
    }

    // Whether a batch asked for while the one before it was saved may still go out as it is,
    // now that the earlier batch's sent event was handled: not after a transient failure, and
    // not before zone changes that came up meanwhile (they go before every record batch).
    // Changes that left the pending ones meanwhile are taken out of it.
    bool stillSendable(RecordZoneChangeBatch& batch,
                       const std::set<PendingDatabaseChange>& triedZones, bool ended) const {
        if (ended) {
            return false;
        }
        for (const auto& change : state.pendingDatabaseChanges()) {
            if (!triedZones.contains(change) && ready(zoneRetries, change)) {
                return false;
            }
        }
        std::erase_if(batch.recordsToSave, [&](const Record& record) {
            return !state.records_.contains(PendingRecordZoneChange::save(record.recordID));
        });
        std::erase_if(batch.recordIDsToDelete, [&](const RecordID& id) {
            return !state.records_.contains(PendingRecordZoneChange::remove(id));
        });
        return !batch.empty();
    }

    // One send; returns whether it made progress (some change settled).
    bool send(SendChangesContext::Reason reason) {
        emit(event::WillSendChanges{});
        bool progress = false;
        try {
            progress = sendBatches(reason);
        } catch (...) {
            // What the failed step held is still pending, and the delegate queues nothing new
            // while changes are pending: only the engine can start the next send, after a wait
            // that counts from the failure.
            retrySendAfterFailure();
            emit(event::DidSendChanges{});
            emitStateUpdate();
            throw;
        }
        sendFailures = 0;
        emit(event::DidSendChanges{});
        emitStateUpdate();
        scheduleSend(progress);
        return progress;
    }

    void retrySendAfterFailure() {
        const TimePoint retryAt = clock.now() + retryDelay(++sendFailures, std::nullopt);
        std::lock_guard lock(mutex);
        if (!nextSendAt || retryAt < *nextSendAt) {
            nextSendAt = retryAt;
        }
    }

    // The batches of one send, until none is left, one fails for now, or a stop comes;
    // returns whether some change settled.
    //
    // While a batch is sealed and saved in the store (on a thread of its own), the delegate is
    // asked for the next one, so that reading its records overlaps that work. The
    // store still gets one request at a time, and every batch goes out only after the sent
    // event of the one before it was handled: a batch saves nothing before the outcome of
    // the previous one is booked, and the outcome of a failed save never marks a record.
    bool sendBatches(SendChangesContext::Reason reason) {
        std::set<PendingRecordZoneChange> tried;
        std::set<PendingDatabaseChange> triedZones;
        bool progress = false;
        bool ended = false;
        std::optional<RecordZoneChangeBatch> early;
        std::unique_ptr<InFlight> previous;
        // A stop ends the send after the batch in flight; the rest waits for the next start.
        while (!ended && !stopRequested()) {
            sendZoneChanges(triedZones, progress, ended);
            if (ended) {
                break;
            }
            std::optional<RecordZoneChangeBatch> batch;
            batch.swap(early);
            if (!batch) {
                const size_t pendingBefore = state.records_.size();
                batch = askForBatch(reason, tried, {});
                if (!batch) {
                    break;
                }
                if (batch->empty()) {
                    // The provider may have dropped every save it was asked for; then ask
                    // again.
                    if (state.records_.size() < pendingBefore) {
                        continue;
                    }
                    break;
                }
            }
            auto flight = std::make_unique<InFlight>();
            startBatch(*flight, std::move(*batch), tried);
            // The batch before is freed while the store works on this one.
            previous.reset();
            // The delegate is not asked about a record whose change is in flight: what it
            // keeps per record (the content it sent) is booked by the sent event first.
            std::exception_ptr askFailure;
            try {
                early = askForBatch(reason, tried, flight->recordIDs);
                if (early && early->empty()) {
                    early.reset();
                }
            } catch (...) {
                askFailure = std::current_exception();
            }
            finishBatch(*flight, progress, ended);
            previous = std::move(flight);
            if (askFailure) {
                std::rethrow_exception(askFailure);
            }
            // A settled change left the queue; should it come back, it is a new change. Only
            // the tried changes still waiting need remembering, so a long send of a whole
            // history keeps a batch's worth here instead of every change it sent.
            std::erase_if(tried, [&](const PendingRecordZoneChange& change) {
                return !state.records_.contains(change);
            });
            if (early && !stillSendable(*early, triedZones, ended)) {
                early.reset();
            }
        }
        return progress;
    }

    void scheduleSend(bool progress) {
        std::optional<TimePoint> retryAt;
        for (const auto& change : state.pendingRecordZoneChanges()) {
            if (auto found = recordRetries.find(change); found != recordRetries.end()) {
                retryAt =
                    retryAt ? std::min(*retryAt, found->second.notBefore) : found->second.notBefore;
            }
        }
        for (const auto& change : state.pendingDatabaseChanges()) {
            if (auto found = zoneRetries.find(change); found != zoneRetries.end()) {
                retryAt =
                    retryAt ? std::min(*retryAt, found->second.notBefore) : found->second.notBefore;
            }
        }
        const bool again = progress && hasReadyChanges();
        std::lock_guard lock(mutex);
        if (again) {
            sendRequested = true;
        }
        if (retryAt && (!nextSendAt || *retryAt < *nextSendAt)) {
            nextSendAt = retryAt;
        }
    }

    void sendZoneChanges(std::set<PendingDatabaseChange>& tried, bool& progress, bool& ended) {
        std::vector<PendingDatabaseChange> changes;
        for (const auto& change : state.pendingDatabaseChanges()) {
            if (!tried.contains(change) && ready(zoneRetries, change)) {
                changes.push_back(change);
            }
        }
        if (changes.empty()) {
            return;
        }
        event::SentDatabaseChanges sent;
        for (const auto& change : changes) {
            tried.insert(change);
            const bool save = change.kind == PendingDatabaseChange::Kind::saveZone;
            std::optional<CloudError> failure;
            try {
                if (save) {
                    current.store->saveZone(change.zoneID, saved.device.identifier);
                } else {
                    current.store->deleteZone(change.zoneID, saved.device.identifier);
                }
                (save ? sent.savedZones : sent.deletedZoneIDs).push_back(change.zoneID);
            } catch (const CloudError& error) {
                failure = error;
                noteStoreFailure(error);
                (save ? sent.failedZoneSaves : sent.failedZoneDeletes)
                    .emplace_back(change.zoneID, error);
            }
            if (settle(zoneRetries, change, failure)) {
                progress = true;
            } else {
                ended = true;
                break;
            }
        }
        emit(std::move(sent));
    }

    // A batch on its way to the store, sealed and saved by `results` on a thread of its own.
    struct InFlight {
        InFlight() = default;
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;

        RecordZoneChangeBatch batch;
        std::set<RecordID> recordIDs;
        struct Results {
            std::vector<SaveResult> saves;
            std::vector<std::optional<CloudError>> deletions;
        };
        std::future<Results> results;
        // Once the batch is done: the store's answer and the event that reported it.
        Results done;
        std::optional<SyncEvent> sent;
    };

    // Marks the batch's changes as tried and starts sealing and saving it. The thread reads
    // `flight`'s batch in place, so `flight` stays where it is until it has the results (the
    // future, destroyed first, waits for them). The worker changes neither the account nor
    // its key during a send.
    void startBatch(InFlight& flight, RecordZoneChangeBatch batch,
                    std::set<PendingRecordZoneChange>& tried) {
        flight.batch = std::move(batch);
        for (const auto& record : flight.batch.recordsToSave) {
            tried.insert(PendingRecordZoneChange::save(record.recordID));
            flight.recordIDs.insert(record.recordID);
        }
        for (const auto& id : flight.batch.recordIDsToDelete) {
            tried.insert(PendingRecordZoneChange::remove(id));
            flight.recordIDs.insert(id);
        }
        flight.results = std::async(
            std::launch::async,
            [this, &records = flight.batch.recordsToSave, &ids = flight.batch.recordIDsToDelete,
             &deletionValues = flight.batch.deletionValues, store = current.store,
             device = saved.device.identifier] {
                InFlight::Results results;
                if (!records.empty()) {
                    results.saves = sealAndSave(*store, records, device);
                }
                if (!ids.empty()) {
                    try {
                        std::vector<RecordID> storedIDs;
                        std::vector<std::string> sealedNames;
                        for (const auto& id : ids) {
                            storedIDs.push_back(keyed::storedID(*current.key, id));
                            const auto values = deletionValues.find(id);
                            sealedNames.push_back(keyed::sealedDeletion(
                                *current.key, *saved.account, id,
                                values == deletionValues.end() ? RecordValues{} : values->second));
                        }
                        results.deletions = store->deleteRecords(storedIDs, device, sealedNames);
                    } catch (const std::exception& error) {
                        results.deletions.assign(ids.size(), asCloudError(error));
                    }
                }
                return results;
            });
    }

    // A failure of the store that is not one of its answers (a library's exception) counts
    // as an unexpected error of the request, so that it settles like any other.
    static CloudError asCloudError(const std::exception& error) {
        if (const auto* cloudError = dynamic_cast<const CloudError*>(&error)) {
            return *cloudError;
        }
        return CloudError(code::internalError, std::string("store failure: ") + error.what());
    }

    // Seals each record and saves the sealed ones in one request. A record that cannot be
    // encoded or sealed fails on its own: a whole batch that failed with it would stay
    // pending and be sent again and again.
    std::vector<SaveResult> sealAndSave(CloudStore& store, const std::vector<Record>& records,
                                        const std::string& device) const {
        std::vector<SaveResult> results(
            records.size(), CloudError(code::internalError, "the store gave no answer"));
        std::vector<RecordSave> saves;
        std::vector<size_t> positions;
        saves.reserve(records.size());
        positions.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            try {
                saves.push_back(sealed(records[i]));
                positions.push_back(i);
            } catch (const std::exception& error) {
                results[i] =
                    CloudError(code::internalError,
                               std::string("the record cannot be sealed: ") + error.what());
            }
        }
        if (saves.empty()) {
            return results;
        }
        std::vector<SaveResult> answers;
        try {
            answers = store.saveRecords(saves, device);
        } catch (const std::exception& error) {
            answers.assign(saves.size(), asCloudError(error));
        }
        for (size_t i = 0; i < answers.size() && i < positions.size(); ++i) {
            results[positions[i]] = std::move(answers[i]);
        }
        return results;
    }

    // Waits for the store's answer, settles each change and reports the batch; its records
    // move into the event instead of being copied.
    void finishBatch(InFlight& flight, bool& progress, bool& ended) {
        flight.done = flight.results.get();
        auto& results = flight.done;
        auto& batch = flight.batch;
        event::SentRecordZoneChanges sent;
        std::vector<PendingRecordZoneChange> settled;
        settled.reserve(results.saves.size() + results.deletions.size());
        sent.savedRecords.reserve(results.saves.size());
        for (size_t i = 0; i < results.saves.size() && i < batch.recordsToSave.size(); ++i) {
            auto& record = batch.recordsToSave[i];
            auto change = PendingRecordZoneChange::save(record.recordID);
            std::optional<CloudError> failure;
            if (auto* stored = std::get_if<StoredRecord>(&results.saves[i])) {
                record.creationDate = stored->creationDate;
                record.modificationDate = stored->modificationDate;
                record.changeTag = std::move(stored->changeTag);
                sent.savedRecords.push_back(std::move(record));
            } else {
                failure = std::get<CloudError>(results.saves[i]);
                noteStoreFailure(*failure);
                sent.failedRecordSaves.push_back({std::move(record), *failure});
            }
            if (settle(recordRetries, std::move(change), failure, settled)) {
                progress = true;
            } else {
                ended = true;
            }
        }
        for (size_t i = 0; i < results.deletions.size() && i < batch.recordIDsToDelete.size();
             ++i) {
            const auto& id = batch.recordIDsToDelete[i];
            const auto& failure = results.deletions[i];
            if (failure) {
                noteStoreFailure(*failure);
                sent.failedRecordDeletes.emplace_back(id, *failure);
            } else {
                sent.deletedRecordIDs.push_back(id);
            }
            if (settle(recordRetries, PendingRecordZoneChange::remove(id), failure, settled)) {
                progress = true;
            } else {
                ended = true;
            }
        }
        state.remove(settled);
        emit(flight.sent.emplace(std::move(sent)));
    }

    SyncEngine& owner;
    Configuration config;
    Clock& clock;
    SyncEngineState state;

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by `mutex`.
    bool stopping = false;
    bool accountCheckRequested = true;
    std::optional<TimePoint> accountRetryAt;
    bool fetchRequested = false;
    // The store watched while sync is stopped signalled.
    bool stoppedStoreCheckRequested = false;
    std::optional<TimePoint> nextFetchAt;
    bool sendRequested = false;
    std::optional<TimePoint> nextSendAt;
    bool stateDirty = false;
    std::optional<TimePoint> lastStateUpdate;
    std::deque<Request> requests;
    int fetchFailures = 0;
    // What the last fetch's failure said; empty after a fetch that worked.
    std::string lastFetchFailure;
    // Whether this engine logged the failure that lastFetchFailure names (the other engine of
    // the process may have logged an outage for both).
    bool fetchFailureLogged = false;
    // The worker's store, for a stop that cancels its request.
    std::shared_ptr<CloudStore> activeStore;

    // The worker's own.
    StateSerialization saved;
    AccountLookup current;
    bool hasAccount = false;
    int accountFailures = 0;
    // Sends in a row that ended with an exception.
    int sendFailures = 0;
    std::string problem;
    // What noteStopped() last told; none before the first account check.
    std::optional<std::string> toldStopped;
    // What the store said when its data went away, until the store is opened again.
    std::optional<std::string> storeGone;
    // Set when the store is opened again after its data went away, until the account check.
    bool storeReopened = false;
    // Openings after the store's data went away since a fetch last worked.
    int storeReopenings = 0;
    std::map<PendingRecordZoneChange, Retry> recordRetries;
    std::map<PendingDatabaseChange, Retry> zoneRetries;

    std::shared_ptr<void> storeSubscription;
    // While sync is stopped with the store open: the store, the account it held and its
    // signal.
    std::shared_ptr<CloudStore> stoppedStore;
    std::optional<CloudAccount> stoppedAccount;
    std::shared_ptr<void> stoppedStoreWatch;
    std::shared_ptr<void> clockSubscription;
    std::unique_ptr<FolderWatch> configWatch;
    // What setUpLinkWatch() gave when configWatch was made.
    std::optional<std::pair<std::filesystem::path, std::string>> watchedLink;
    // Whether the store signals its changes to this engine (a handle may hold no pointer).
    bool storeSignals = false;
    std::thread worker;
};

SyncEngine::SyncEngine(Configuration configuration) {
    if (configuration.delegate == nullptr || configuration.clock == nullptr ||
        !configuration.environment.openStore) {
        throw std::invalid_argument("a sync engine needs a delegate, a clock and a store opener");
    }
    impl_ = std::make_unique<Impl>(*this, std::move(configuration));
}

SyncEngine::~SyncEngine() {
    impl_->stop();
}

SyncEngineState& SyncEngine::state() {
    return impl_->state;
}

void SyncEngine::fetchChanges() {
    impl_->enqueue(Impl::Request::Kind::fetch);
}

void SyncEngine::sendChanges() {
    impl_->enqueue(Impl::Request::Kind::send);
}

}  // namespace korvane::cloud
