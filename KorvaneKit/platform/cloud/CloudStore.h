#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KorvaneKit/platform/cloud/CloudError.h"
#include "KorvaneKit/platform/cloud/Identifiers.h"
#include "KorvaneKit/platform/cloud/Record.h"

namespace korvane::cloud {

// A record as a store holds it: what it may see in the clear, and one opaque sealed value.
struct StoredRecord {
    std::string recordType;
    RecordID recordID;
    // JSON object of the plain values ("" when none).
    std::string plainValues;
    // The record's encrypted values, sealed on the machine that saved them ("" when none).
    std::string sealedValues;
    Date creationDate;
    Date modificationDate;
    std::string changeTag;
};

// A record to save. Without a change tag only a new record can be saved.
struct RecordSave {
    std::string recordType;
    RecordID recordID;
    std::string plainValues;
    std::string sealedValues;
    std::optional<std::string> changeTag;
};

// The one account of a store: its identifier and the check of its key (never the key).
struct CloudAccount {
    std::string identifier;
    std::string keyCheck;
    bool operator==(const CloudAccount&) const = default;
};

enum class ZoneDeletionReason { deleted, purged, encryptedDataReset };

struct ZoneDeletion {
    RecordZoneID zoneID;
    ZoneDeletionReason reason;
};

// A position in a store's change history; 0 is the beginning.
using ChangeToken = int64_t;

struct DatabaseChanges {
    // Zones that may hold changes since the token.
    std::vector<RecordZoneID> modifications;
    std::vector<ZoneDeletion> deletions;
    ChangeToken token = 0;
};

struct RecordDeletion {
    RecordID recordID;
    std::string recordType;
    // What the deleting machine sealed into the deletion ("" when nothing): the store keeps
    // it in place of the record's values, which it forgets.
    std::string sealedValues;
    // What the deleting machine's engine user put into the deletion, once opened (only in
    // the engine's events).
    RecordValues values = {};
};

struct ZoneChangesPage {
    std::vector<StoredRecord> modifications;
    std::vector<RecordDeletion> deletions;
    // Where the next page starts; the position after the last change this page covers.
    ChangeToken token = 0;
    bool moreComing = false;
};

using SaveResult = std::variant<StoredRecord, CloudError>;

// The private database of one account, as the sync engine reaches it. A store numbers every
// change it commits; fetches return changes in that order and leave out those made by the
// calling device, which already has them. Every operation may throw CloudError (an
// unreachable store gives a transient code); per-item failures come back as results.
//
// Rules every store keeps: saving over an existing record without its current change tag
// gives 14; saving with a change tag a record that was deleted gives 11 (without one, the
// name is new again); saving into a missing zone gives 26, into a zone the user removed 28 until
// the zone is saved again; deleting a missing record gives 11, in a missing zone 26; a full store
// gives 25. A store whose data went away under it (its file removed or replaced, its tables
// dropped) gives 9 from then on: the store is to be opened again.
class CloudStore {
  public:
    virtual ~CloudStore() = default;

    // The store's account, or none while the store is empty.
    virtual std::optional<CloudAccount> account() = 0;
    // Creates the account unless the store has one already; returns the account the store
    // holds afterwards (another machine's when it was first).
    virtual CloudAccount createAccount(const CloudAccount& account) = 0;

    virtual void saveZone(const RecordZoneID& zone, const std::string& device) = 0;
    // Deletes a zone and its records, as the engine asks; 26 when it does not exist.
    virtual void deleteZone(const RecordZoneID& zone, const std::string& device) = 0;
    // The user's removal of a zone's data (from an account tool, not the engine): other
    // devices fetch it as a deletion with `reason`, and saves into it give 28.
    virtual void removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) = 0;

    // One result per save, in order.
    virtual std::vector<SaveResult> saveRecords(const std::vector<RecordSave>& saves,
                                                const std::string& device) = 0;
    // One result per deletion, in order: none on success. `sealedValues[i]`, when there is
    // one, stays with the deletion of `ids[i]` and comes back with it in fetches.
    virtual std::vector<std::optional<CloudError>> deleteRecords(
        const std::vector<RecordID>& ids, const std::string& device,
        const std::vector<std::string>& sealedValues) = 0;
    std::vector<std::optional<CloudError>> deleteRecords(const std::vector<RecordID>& ids,
                                                         const std::string& device) {
        return deleteRecords(ids, device, {});
    }

    virtual DatabaseChanges fetchDatabaseChanges(ChangeToken since, const std::string& device) = 0;
    // At most `limit` changes of `zone` after `since`, in commit order; 26 for a missing zone.
    virtual ZoneChangesPage fetchZoneChanges(const RecordZoneID& zone, ChangeToken since,
                                             size_t limit, const std::string& device) = 0;

    // Calls `signal` (from a thread of the store) after changes were committed through any
    // connection to the same store, until the returned handle goes. Coalescing is allowed.
    virtual std::shared_ptr<void> subscribe(std::function<void()> signal) = 0;

    // Cancels the request running now, from any thread, so that a stopping engine does not
    // wait on a slow server; that request then fails with code 20. Stores whose requests are
    // quick ignore it.
    virtual void cancelRequest() {}
};

}  // namespace korvane::cloud
