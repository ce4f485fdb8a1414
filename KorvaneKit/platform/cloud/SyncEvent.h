#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "KorvaneKit/platform/cloud/CloudError.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"
#include "KorvaneKit/platform/cloud/Record.h"
#include "KorvaneKit/platform/cloud/StateSerialization.h"

namespace korvane::cloud {

// What the engine reports to its delegate, one event at a time.
namespace event {

// The state to save; the engine resumes from it when it is given back at construction.
struct StateUpdate {
    StateSerialization stateSerialization;
};

struct AccountChange {
    enum class Type { signIn, signOut, switchAccounts };
    Type type;
    // The user record of the account before (sign-out, switch) and now (sign-in, switch).
    std::optional<RecordID> previousUser;
    std::optional<RecordID> currentUser;
};

struct FetchedDatabaseChanges {
    std::vector<RecordZoneID> modifications;
    std::vector<ZoneDeletion> deletions;
};

struct FetchedRecordZoneChanges {
    std::vector<Record> modifications;
    std::vector<RecordDeletion> deletions;
};

struct SentDatabaseChanges {
    std::vector<RecordZoneID> savedZones;
    std::vector<std::pair<RecordZoneID, CloudError>> failedZoneSaves;
    std::vector<RecordZoneID> deletedZoneIDs;
    std::vector<std::pair<RecordZoneID, CloudError>> failedZoneDeletes;
};

struct FailedRecordSave {
    Record record;
    CloudError error;
};

struct SentRecordZoneChanges {
    // As the store saved them: with their dates and change tags.
    std::vector<Record> savedRecords;
    std::vector<FailedRecordSave> failedRecordSaves;
    std::vector<RecordID> deletedRecordIDs;
    std::vector<std::pair<RecordID, CloudError>> failedRecordDeletes;
};

struct WillFetchChanges {};
struct WillFetchRecordZoneChanges {
    RecordZoneID zoneID;
};
struct DidFetchRecordZoneChanges {
    RecordZoneID zoneID;
    std::optional<CloudError> error;
};
struct DidFetchChanges {};
struct WillSendChanges {};
struct DidSendChanges {};

}  // namespace event

using SyncEvent =
    std::variant<event::StateUpdate, event::AccountChange, event::FetchedDatabaseChanges,
                 event::FetchedRecordZoneChanges, event::SentDatabaseChanges,
                 event::SentRecordZoneChanges, event::WillFetchChanges,
                 event::WillFetchRecordZoneChanges, event::DidFetchRecordZoneChanges,
                 event::DidFetchChanges, event::WillSendChanges, event::DidSendChanges>;

// A short text form of an event for logs: its kind and sizes, never record contents.
std::string describe(const SyncEvent& event);

}  // namespace korvane::cloud
