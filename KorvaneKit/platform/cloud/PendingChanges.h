#pragma once

#include <compare>
#include <mutex>
#include <set>
#include <vector>

#include "KorvaneKit/platform/cloud/Identifiers.h"

namespace korvane::cloud {

// A record change waiting to be sent.
struct PendingRecordZoneChange {
    enum class Kind { saveRecord, deleteRecord };
    Kind kind;
    RecordID recordID;

    static PendingRecordZoneChange save(RecordID id) { return {Kind::saveRecord, std::move(id)}; }
    static PendingRecordZoneChange remove(RecordID id) {
        return {Kind::deleteRecord, std::move(id)};
    }
    auto operator<=>(const PendingRecordZoneChange&) const = default;
    bool operator==(const PendingRecordZoneChange&) const = default;
};

// A zone change waiting to be sent.
struct PendingDatabaseChange {
    enum class Kind { saveZone, deleteZone };
    Kind kind;
    RecordZoneID zoneID;

    static PendingDatabaseChange save(RecordZoneID id) { return {Kind::saveZone, std::move(id)}; }
    static PendingDatabaseChange remove(RecordZoneID id) {
        return {Kind::deleteZone, std::move(id)};
    }
    auto operator<=>(const PendingDatabaseChange&) const = default;
    bool operator==(const PendingDatabaseChange&) const = default;
};

// Changes in the order they were added, each at most once: adding one that is there, or
// removing one that is not, does nothing. Thread-safe; readers get snapshots.
template <typename Change>
class OrderedChangeSet {
  public:
    // Returns whether anything changed.
    bool add(const std::vector<Change>& changes) {
        std::lock_guard lock(mutex_);
        bool changed = false;
        for (const auto& change : changes) {
            if (members_.insert(change).second) {
                order_.push_back(change);
                changed = true;
            }
        }
        return changed;
    }
    bool remove(const std::vector<Change>& changes) {
        std::lock_guard lock(mutex_);
        bool changed = false;
        for (const auto& change : changes) {
            if (members_.erase(change) > 0) {
                std::erase(order_, change);
                changed = true;
            }
        }
        return changed;
    }
    bool contains(const Change& change) const {
        std::lock_guard lock(mutex_);
        return members_.contains(change);
    }
    std::vector<Change> snapshot() const {
        std::lock_guard lock(mutex_);
        return order_;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return order_.empty();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Change> order_;
    std::set<Change> members_;
};

}  // namespace korvane::cloud
