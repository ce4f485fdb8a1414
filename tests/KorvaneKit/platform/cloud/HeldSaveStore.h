#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "KorvaneKit/platform/cloud/CloudStore.h"

namespace korvane::cloud::testing {

// Holds one save of records, the `heldSave`-th (from 1) through any store that shares it,
// until a request is cancelled, as a stopping engine cancels the request it waits for; the
// save then goes through. A test thus stops an engine while a chosen batch is in flight.
class SaveHold {
  public:
    explicit SaveHold(int heldSave) : heldSave_(heldSave) {}

    // Waits (real time, at most 60 s: the batches before it take a while on a loaded machine)
    // until the held save has come.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return held_; });
    }

    // Called by each save before it goes to the store.
    void enter() {
        std::unique_lock lock(mutex_);
        if (++saves_ != heldSave_) {
            return;
        }
        held_ = true;
        changed_.notify_all();
        // Bounded, so that a stop that never comes fails the test instead of hanging it.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    const int heldSave_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int saves_ = 0;
    bool held_ = false;
    bool released_ = false;
};

// A store that hands every call to `store`, its saves of records through `hold` and, when
// given, its fetches of a zone's changes through `fetchHold` (held before the answer is read).
class HeldSaveStore final : public CloudStore {
  public:
    HeldSaveStore(std::unique_ptr<CloudStore> store, std::shared_ptr<SaveHold> hold,
                  std::shared_ptr<SaveHold> fetchHold = nullptr)
        : store_(std::move(store)), hold_(std::move(hold)), fetchHold_(std::move(fetchHold)) {}

    std::optional<CloudAccount> account() override { return store_->account(); }
    CloudAccount createAccount(const CloudAccount& account) override {
        return store_->createAccount(account);
    }
    void saveZone(const RecordZoneID& zone, const std::string& device) override {
        store_->saveZone(zone, device);
    }
    void deleteZone(const RecordZoneID& zone, const std::string& device) override {
        store_->deleteZone(zone, device);
    }
    void removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) override {
        store_->removeZone(zone, reason);
    }
    std::vector<SaveResult> saveRecords(const std::vector<RecordSave>& saves,
                                        const std::string& device) override {
        hold_->enter();
        return store_->saveRecords(saves, device);
    }
    using CloudStore::deleteRecords;
    std::vector<std::optional<CloudError>> deleteRecords(
        const std::vector<RecordID>& ids, const std::string& device,
        const std::vector<std::string>& sealedValues) override {
        return store_->deleteRecords(ids, device, sealedValues);
    }
    DatabaseChanges fetchDatabaseChanges(ChangeToken since, const std::string& device) override {
        return store_->fetchDatabaseChanges(since, device);
    }
    ZoneChangesPage fetchZoneChanges(const RecordZoneID& zone, ChangeToken since, size_t limit,
                                     const std::string& device) override {
        if (fetchHold_) {
            fetchHold_->enter();
        }
        return store_->fetchZoneChanges(zone, since, limit, device);
    }
    std::shared_ptr<void> subscribe(std::function<void()> signal) override {
        return store_->subscribe(std::move(signal));
    }
    void cancelRequest() override {
        hold_->release();
        if (fetchHold_) {
            fetchHold_->release();
        }
        store_->cancelRequest();
    }

  private:
    std::unique_ptr<CloudStore> store_;
    std::shared_ptr<SaveHold> hold_;
    std::shared_ptr<SaveHold> fetchHold_;
};

}  // namespace korvane::cloud::testing
