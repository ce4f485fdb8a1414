/*
 * Implements CloudStore over in-memory databases. InMemoryCloud keeps one Database per name, and
 * each connect() returns an InMemoryStore that shares that Database with every other connection to
 * the same name. Each operation first asks the cloud's controls whether it should fail. It then
 * works under the database mutex, numbering every committed change from lastChange so that fetches
 * can return what came after a token. Deleted records stay behind as tombstone items, and dropped
 * zones are kept as events. Once a mutating call has released the mutex, it signals that
 * database's subscribers.
 */
#include "KorvaneKit/platform/cloud/InMemoryStore.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace korvane::cloud {

struct InMemoryCloud::Database {
    // One entry for each record name ever saved in a live zone. A deleted record stays as a
    // tombstone, so that fetches can report the deletion and a later save with a change tag gives
    // 11. `device` is the last writer, and that writer's own fetches leave the change out.
    struct Item {
        StoredRecord record;
        ChangeToken change = 0;
        std::string device;
        bool deleted = false;
    };
    // exists turns false when the zone is dropped. removedByUser decides between 28 and 26 for
    // saves into a dropped zone. lastChange puts the zone into fetchDatabaseChanges for any token
    // below it.
    struct Zone {
        bool exists = false;
        bool removedByUser = false;
        ChangeToken lastChange = 0;
    };
    // Kept for good, so any device whose token is older than `change` fetches the drop, unless it
    // is the device that dropped the zone.
    struct ZoneEvent {
        RecordZoneID zone;
        ZoneDeletionReason reason;
        ChangeToken change;
        std::string device;
    };

    // Guards every member up to zoneDeletions. Subscribers have their own mutex, so signal() runs
    // without holding this one.
    std::mutex mutex;
    std::optional<CloudAccount> account;
    ChangeToken lastChange = 0;
    std::map<RecordZoneID, Zone> zones;
    std::map<RecordID, Item> items;
    std::vector<ZoneEvent> zoneDeletions;

    std::mutex subscriberMutex;
    int nextSubscriber = 0;
    std::map<int, std::function<void()>> subscribers;

    // Held while calling, so that a subscription that went is never called afterwards.
    void signal() {
        std::lock_guard lock(subscriberMutex);
        for (const auto& [id, call] : subscribers) {
            call();
        }
    }
};

class InMemoryStore final : public CloudStore {
  public:
    InMemoryStore(InMemoryCloud& cloud, std::shared_ptr<InMemoryCloud::Database> database)
        : cloud_(cloud), db_(std::move(database)) {}

    std::optional<CloudAccount> account() override {
        // Even reading the account goes through checkAvailable, so each call uses up one injected
        // operation failure.
        cloud_.checkAvailable();
        std::lock_guard lock(db_->mutex);
        return db_->account;
    }

    CloudAccount createAccount(const CloudAccount& account) override {
        cloud_.checkAvailable();
        std::lock_guard lock(db_->mutex);
        // The first creator wins. Later callers get the stored account back, so two machines
        // racing to create one end up with the same account.
        if (!db_->account) {
            db_->account = account;
        }
        return *db_->account;
    }

    void saveZone(const RecordZoneID& zone, const std::string&) override {
        cloud_.checkAvailable();
        {
            std::lock_guard lock(db_->mutex);
            // operator[] creates an entry for a new zone. Saving a removed zone again clears
            // removedByUser, so saves into it work again, but the records dropped with it stay
            // gone.
            auto& entry = db_->zones[zone];
            entry.exists = true;
            entry.removedByUser = false;
            entry.lastChange = ++db_->lastChange;
        }
        // Called after the lock is released, on the calling thread, so a subscriber that calls
        // back into the store does not block on the non-recursive mutex.
        db_->signal();
    }

    void deleteZone(const RecordZoneID& zone, const std::string& device) override {
        cloud_.checkAvailable();
        {
            std::lock_guard lock(db_->mutex);
            auto found = db_->zones.find(zone);
            // A dropped zone keeps its map entry with exists false, so deleting it a second time
            // also gives 26.
            if (found == db_->zones.end() || !found->second.exists) {
                throw CloudError(code::zoneNotFound, "zone not found");
            }
            // byUser false means that later saves into this zone give 26, not 28. The device is
            // recorded so that the deleter does not fetch its own drop.
            dropZone(zone, ZoneDeletionReason::deleted, device, false);
        }
        db_->signal();
    }

    void removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) override {
        cloud_.checkAvailable();
        {
            std::lock_guard lock(db_->mutex);
            // There is no existence check here: removing an unknown zone creates it already
            // removed, so saves into it give 28.
            dropZone(zone, reason, "", true);
        }
        db_->signal();
    }

    std::vector<SaveResult> saveRecords(const std::vector<RecordSave>& saves,
                                        const std::string& device) override {
        cloud_.checkAvailable();
        std::vector<SaveResult> results;
        {
            std::lock_guard lock(db_->mutex);
            for (const auto& save : saves) {
                // An injected per-record failure takes the item's slot without touching the store,
                // while the other items of the call go on.
                if (auto failure = cloud_.recordFailure(save.recordID)) {
                    results.emplace_back(*failure);
                    continue;
                }
                results.push_back(saveOne(save, device));
            }
        }
        // Signals even when every item failed.
        db_->signal();
        return results;
    }

    using CloudStore::deleteRecords;
    std::vector<std::optional<CloudError>> deleteRecords(
        const std::vector<RecordID>& ids, const std::string& device,
        const std::vector<std::string>& sealedValues) override {
        cloud_.checkAvailable();
        std::vector<std::optional<CloudError>> results;
        {
            std::lock_guard lock(db_->mutex);
            for (size_t i = 0; i < ids.size(); ++i) {
                if (auto failure = cloud_.recordFailure(ids[i])) {
                    results.emplace_back(*failure);
                    continue;
                }
                // A missing or shorter sealedValues vector gives the remaining deletions an empty
                // sealed value; the two-argument overload relies on this when it passes {}.
                results.push_back(deleteOne(
                    ids[i], device, i < sealedValues.size() ? sealedValues[i] : std::string()));
            }
        }
        db_->signal();
        return results;
    }

    DatabaseChanges fetchDatabaseChanges(ChangeToken since, const std::string& device) override {
        cloud_.checkAvailable();
        std::lock_guard lock(db_->mutex);
        DatabaseChanges changes;
        // A zone that was dropped and then saved again after `since` appears in both deletions and
        // modifications.
        for (const auto& event : db_->zoneDeletions) {
            if (event.change > since && event.device != device) {
                changes.deletions.push_back({event.zone, event.reason});
            }
        }
        for (const auto& [zone, entry] : db_->zones) {
            // Unlike records, zone modifications are not filtered by device, so a device is shown
            // zones it changed itself. fetchZoneChanges then leaves out that device's own records.
            if (entry.exists && entry.lastChange > since) {
                changes.modifications.push_back(zone);
            }
        }
        // The token is the newest change of the whole database. For example, since 5 with
        // lastChange 9 gives token 9 even when nothing matched.
        changes.token = db_->lastChange;
        return changes;
    }

    ZoneChangesPage fetchZoneChanges(const RecordZoneID& zone, ChangeToken since, size_t limit,
                                     const std::string& device) override {
        cloud_.checkAvailable();
        std::lock_guard lock(db_->mutex);
        auto found = db_->zones.find(zone);
        if (found == db_->zones.end() || !found->second.exists) {
            throw CloudError(code::zoneNotFound, "zone not found");
        }
        std::vector<const InMemoryCloud::Database::Item*> changed;
        // Scans every item of the database. Change numbers are unique because each comes from
        // ++lastChange, so the sort below gives strict commit order.
        for (const auto& [id, item] : db_->items) {
            if (id.zoneID == zone && item.change > since && item.device != device) {
                changed.push_back(&item);
            }
        }
        std::sort(changed.begin(), changed.end(),
                  [](const auto* a, const auto* b) { return a->change < b->change; });
        ZoneChangesPage page;
        // For example, with limit 2 and changes numbered 4, 6 and 7, the page holds 4 and 6, with
        // moreComing true and token 6. The next call, with since 6, gets 7 and token lastChange.
        page.moreComing = changed.size() > limit;
        if (page.moreComing) {
            changed.resize(limit);
        }
        for (const auto* item : changed) {
            // A tombstone yields the sealed value stored at deletion time; `values` stays empty,
            // because opening it is left to the engine.
            if (item->deleted) {
                page.deletions.push_back(
                    {item->record.recordID, item->record.recordType, item->record.sealedValues});
            } else {
                page.modifications.push_back(item->record);
            }
        }
        // A full page ends at its last change, so nothing after it is skipped. A last page jumps
        // to lastChange, past changes of other zones and the caller's own changes.
        page.token = page.moreComing ? changed.back()->change : db_->lastChange;
        return page;
    }

    std::shared_ptr<void> subscribe(std::function<void()> signal) override {
        std::lock_guard lock(db_->subscriberMutex);
        const int id = db_->nextSubscriber++;
        db_->subscribers[id] = std::move(signal);
        std::weak_ptr<InMemoryCloud::Database> weak = db_;
        // The handle owns no object; its deleter only removes the subscription. The weak_ptr makes
        // a handle that outlives the database do nothing. Because erase takes subscriberMutex, it
        // waits for a signal() that is running, so the callback never runs after the handle is
        // gone.
        return std::shared_ptr<void>(static_cast<void*>(nullptr), [weak, id](void*) {
            if (auto db = weak.lock()) {
                std::lock_guard lock(db->subscriberMutex);
                db->subscribers.erase(id);
            }
        });
    }

  private:
    void dropZone(const RecordZoneID& zone, ZoneDeletionReason reason, const std::string& device,
                  bool byUser) {
        // The whole drop gets one change number. The zone's items are erased outright rather than
        // left as tombstones, since fetching a dropped zone gives 26 anyway.
        const ChangeToken change = ++db_->lastChange;
        std::erase_if(db_->items, [&](const auto& entry) { return entry.first.zoneID == zone; });
        auto& entry = db_->zones[zone];
        entry.exists = false;
        entry.removedByUser = byUser;
        entry.lastChange = change;
        db_->zoneDeletions.push_back({zone, reason, change, device});
    }

    SaveResult saveOne(const RecordSave& save, const std::string& device) {
        auto zone = db_->zones.find(save.recordID.zoneID);
        if (zone == db_->zones.end() || !zone->second.exists) {
            // A zone the user removed gives 28 until saveZone runs again. A zone that is missing
            // or was deleted by the engine gives 26.
            if (zone != db_->zones.end() && zone->second.removedByUser) {
                return CloudError(code::userDeletedZone, "the user deleted the zone");
            }
            return CloudError(code::zoneNotFound, "zone not found");
        }
        auto existing = db_->items.find(save.recordID);
        // A tombstone counts as no record here.
        const bool exists = existing != db_->items.end() && !existing->second.deleted;
        // A tombstone saved with a change tag gives 11. Saved without one, the name is stored as a
        // new record again. A change tag on a name that was never stored is ignored.
        if (!exists && existing != db_->items.end() && save.changeTag) {
            return CloudError(code::unknownItem, "the record was deleted on the server");
        }
        // Compares the optionals, so saving over a live record with no tag gives 14, just as a
        // stale tag does.
        if (exists && save.changeTag != existing->second.record.changeTag) {
            return CloudError(code::serverRecordChanged, "the record was changed on the server");
        }
        const auto limit = cloud_.recordLimit();
        // The limit is checked only for new records, counting the live records of every zone. For
        // example, with a limit of 2 and two live records, a third new record gives 25, while
        // overwriting one of them is allowed.
        if (!exists && limit) {
            const auto live =
                std::count_if(db_->items.begin(), db_->items.end(),
                              [](const auto& entry) { return !entry.second.deleted; });
            if (static_cast<size_t>(live) >= *limit) {
                return CloudError(code::quotaExceeded, "the store is full");
            }
        }
        // The change tag is the change number as text, so tags are unique in the database. Reusing
        // a tombstone's name (exists false) sets a fresh creationDate.
        const auto now = cloud_.clock_.now();
        const ChangeToken change = ++db_->lastChange;
        // Reuses the tombstone entry when there is one.
        auto& item = db_->items[save.recordID];
        item.record = StoredRecord{
            .recordType = save.recordType,
            .recordID = save.recordID,
            .plainValues = save.plainValues,
            .sealedValues = save.sealedValues,
            .creationDate = exists ? item.record.creationDate : now,
            .modificationDate = now,
            .changeTag = std::to_string(change),
        };
        item.change = change;
        item.device = device;
        item.deleted = false;
        zone->second.lastChange = change;
        return item.record;
    }

    std::optional<CloudError> deleteOne(const RecordID& id, const std::string& device,
                                        const std::string& sealed) {
        auto zone = db_->zones.find(id.zoneID);
        if (zone == db_->zones.end() || !zone->second.exists) {
            return CloudError(code::zoneNotFound, "zone not found");
        }
        auto existing = db_->items.find(id);
        // Deleting a tombstone gives 11, as a missing record does. Only `exists` is checked here,
        // so a zone the user removed gives 26 rather than 28.
        if (existing == db_->items.end() || existing->second.deleted) {
            return CloudError(code::unknownItem, "record not found");
        }
        const ChangeToken change = ++db_->lastChange;
        auto& item = existing->second;
        // The tombstone keeps recordType, recordID and the dates, but only what the deleting
        // device sealed in place of the values.
        item.record.plainValues.clear();
        item.record.sealedValues = sealed;
        item.change = change;
        item.device = device;
        item.deleted = true;
        zone->second.lastChange = change;
        return std::nullopt;
    }

    InMemoryCloud& cloud_;
    std::shared_ptr<InMemoryCloud::Database> db_;
};

InMemoryCloud::InMemoryCloud(Clock& clock) : clock_(clock) {}
InMemoryCloud::~InMemoryCloud() = default;

std::unique_ptr<CloudStore> InMemoryCloud::connect(const std::string& name) {
    std::lock_guard lock(controlMutex_);
    // The first connect to a name creates its database, and later connects share it. Stores hold a
    // reference to this cloud, so they must not outlive it.
    auto& database = databases_[name];
    if (!database) {
        database = std::make_shared<Database>();
    }
    return std::make_unique<InMemoryStore>(*this, database);
}

void InMemoryCloud::setReachable(bool reachable) {
    std::lock_guard lock(controlMutex_);
    reachable_ = reachable;
}

void InMemoryCloud::failNextOperations(int code, std::optional<std::chrono::seconds> retryAfter,
                                       int count) {
    std::lock_guard lock(controlMutex_);
    // Replaces any earlier injection instead of adding to its count.
    failuresLeft_ = count;
    failureCode_ = code;
    failureRetryAfter_ = retryAfter;
}

void InMemoryCloud::failRecord(const RecordID& record, int code,
                               std::optional<std::chrono::seconds> retryAfter, int count) {
    std::lock_guard lock(controlMutex_);
    // Replaces any earlier injection for the same record.
    recordFailures_.insert_or_assign(
        record, std::make_pair(CloudError(code, "injected failure", retryAfter), count));
}

void InMemoryCloud::setRecordLimit(size_t records) {
    std::lock_guard lock(controlMutex_);
    recordLimit_ = records;
}

std::optional<size_t> InMemoryCloud::recordLimit() const {
    std::lock_guard lock(controlMutex_);
    return recordLimit_;
}

void InMemoryCloud::checkAvailable() {
    std::lock_guard lock(controlMutex_);
    // Reachability is checked first, so while the store is unreachable the injected failure count
    // is not used up.
    if (!reachable_) {
        throw CloudError(code::networkUnavailable, "the store cannot be reached");
    }
    if (failuresLeft_ > 0) {
        --failuresLeft_;
        throw CloudError(failureCode_, "injected failure", failureRetryAfter_);
    }
}

std::optional<CloudError> InMemoryCloud::recordFailure(const RecordID& record) {
    std::lock_guard lock(controlMutex_);
    auto found = recordFailures_.find(record);
    if (found == recordFailures_.end()) {
        return std::nullopt;
    }
    CloudError error = found->second.first;
    // For example, count 2 fails two calls and is erased on the second. A count of 0 or less still
    // fails once.
    if (--found->second.second <= 0) {
        recordFailures_.erase(found);
    }
    return error;
}

}  // namespace korvane::cloud
