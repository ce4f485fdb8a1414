#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

#include "KorvaneKit/sync/engine/Base64.h"

namespace korvane {

KorvaneSyncEngine::KorvaneSyncEngine(bool automatic, std::shared_ptr<DataService> dataService,
                                     Environment environment)
    : automatic_(automatic),
      dataService_(std::move(dataService)),
      cloudEnvironment_(std::move(environment.cloud)),
      clock_(*environment.clock),
      makeEngine_(orCloudEngineFactory(std::move(environment.makeEngine))),
      notificationCenter_(*environment.notificationCenter) {
    quietTimeEnd_ = std::make_unique<WakeTimer>(clock_, [this] {
        actor_.post([this] {
            if (!stopping_) {
                populateChanges();
            }
        });
    });
    fetchedLineDue_ = std::make_unique<WakeTimer>(clock_, [this] {
        actor_.post([this] {
            if (!stopping_ && lastFetchedAt_ && now() >= *lastFetchedAt_ + fetchedLineQuiet) {
                logHeldFetched();
            }
        });
    });
    // Build the cloud engine right away rather than at the first scan. The job belongs to the
    // executor, which the destructor waits for.
    actor_.post([this] {
        try {
            syncEngine();
        } catch (const std::exception& error) {
            log().error("failed to create the sync engine. {}", Public(error.what()));
        }
    });
}

KorvaneSyncEngine::~KorvaneSyncEngine() {
    // Let the queued operations finish, then stop the cloud engine from this thread while the
    // executor and the data service still serve the delegate calls its threads may make. The
    // wake-up goes on the executor, where populateChanges() arms it; one it posted already
    // finds stopping_ set.
    auto engine = actor_.run([this] {
        stopping_ = true;
        quietTimeEnd_.reset();
        fetchedLineDue_.reset();
        return std::move(syncEngine_);
    });
    engine.reset();
    // Waits for the marks of the last sent batch, whose job may still be queued: it uses the
    // fields that go next. What the last fetches brought is logged before the engine goes.
    actor_.run([this] {
        writeLaterMarks();
        logHeldFetched();
    });
}

const cloud::RecordZoneID& KorvaneSyncEngine::zoneID() {
    static const cloud::RecordZoneID zone{SyncEngineKeys::zoneName};
    return zone;
}

const cloud::RecordZoneID& KorvaneSyncEngine::oldZoneID() {
    static const cloud::RecordZoneID zone{SyncEngineKeys::oldZoneName};
    return zone;
}

const Logger& KorvaneSyncEngine::log() {
    static const Logger logger(Logger::korvaneSubsystem(), "KorvaneSyncEngine");
    return logger;
}

cloud::SyncEngine& KorvaneSyncEngine::syncEngine() {
    // Every caller queues on the executor, so a second caller that arrives while the first
    // builds the engine waits for that same engine.
    return actor_.run([this]() -> cloud::SyncEngine& {
        if (!syncEngine_) {
            if (stopping_) {
                throw std::runtime_error("the sync engine is stopping");
            }
            syncEngine_ = makeSyncEngine();
        }
        return *syncEngine_;
    });
}

std::unique_ptr<cloud::SyncEngine> KorvaneSyncEngine::makeSyncEngine() {
    return makeEngine_(cloud::SyncEngine::Configuration{
        .environment = cloudEnvironment_,
        .stateSerialization = loadStateSerialization(),
        .delegate = this,
        .automaticallySync = automatic_,
        .clock = &clock_,
        // The notebooks' zone is the notebook engine's to fetch.
        .fetchedZones = {SyncEngineKeys::zoneName, SyncEngineKeys::oldZoneName},
    });
}

std::optional<cloud::StateSerialization> KorvaneSyncEngine::loadStateSerialization() {
    return actor_.run([this]() -> std::optional<cloud::StateSerialization> {
        std::optional<std::string> text;
        try {
            text = dataService_->getSettingText(serializationKey);
        } catch (const std::exception& error) {
            log().error("failed to decode {} as cksyncengine state. {}", Private(serializationKey),
                        Public(error.what()));
            return std::nullopt;
        }
        if (!text) {
            log().debug("database does not have {}", Public(serializationKey));
            return std::nullopt;
        }
        const auto bytes = decodeBase64(*text);
        if (!bytes) {
            log().debug("{} not a data", Private(serializationKey));
            return std::nullopt;
        }
        try {
            return cloud::StateSerialization::fromJSON(*bytes);
        } catch (const std::exception& error) {
            log().error("failed to decode {} as cksyncengine state. {}", Private(serializationKey),
                        Public(error.what()));
            return std::nullopt;
        }
    });
}

void KorvaneSyncEngine::saveStateSerialization(const cloud::StateSerialization& state) {
    actor_.run([&] {
        try {
            dataService_->saveSettingText(serializationKey, encodeBase64(state.toJSON()));
        } catch (const std::exception& error) {
            // Logged as the application's: the next state update tries again.
            Logger::application().error("failed to save serialization state. {}",
                                        Public(error.what()));
        }
    });
}

void KorvaneSyncEngine::setLastRecordDownloadedAt(TimePoint time) {
    actor_.run([&] { noteDownloadAt(time); });
}

void KorvaneSyncEngine::setUploadsPausedUntil(TimePoint time) {
    actor_.run([&] { uploadsPausedUntil_ = time; });
}

void KorvaneSyncEngine::setRetryAfter(const std::string& historyID, TimePoint time) {
    actor_.run([&] { retryAfter_[historyID] = time; });
}

std::optional<KorvaneSyncEngine::TimePoint> KorvaneSyncEngine::lastRecordDownloadedAt() {
    return actor_.run([this] { return lastRecordDownloadedAt_; });
}

std::optional<KorvaneSyncEngine::TimePoint> KorvaneSyncEngine::uploadsPausedUntil() {
    return actor_.run([this] { return uploadsPausedUntil_; });
}

std::optional<KorvaneSyncEngine::TimePoint> KorvaneSyncEngine::retryAfter(
    const std::string& historyID) {
    return actor_.run([&]() -> std::optional<TimePoint> {
        const auto found = retryAfter_.find(historyID);
        if (found == retryAfter_.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

}  // namespace korvane
