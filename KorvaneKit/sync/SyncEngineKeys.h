#pragma once

#include "KorvaneKit/Configuration.h"

// The names the sync engine shares with the rest of the system: its settings keys, its record
// types and zones, and its in-process notifications. Kept apart from the engine so that a
// program that only reads these settings (the application) links neither the cloud layer nor
// libsodium.
namespace korvane::SyncEngineKeys {

// Settings keys. The number keys count as set only when they read exactly 1.

// `real`: seconds since 1970 of the last download applied to the database.
inline constexpr const char* dbKeyLastDownloadedRecordAt = "dbsync.lastdownloadedrecordate";
// `number`: uploads paused because the user deleted the cloud data.
inline constexpr const char* dbKeyUploadsPausedByZoneDeletion =
    "icloud.uploadsPausedByZoneDeletion";
// `number`: uploads paused after a change of cloud account.
inline constexpr const char* dbKeyUploadsPausedByAccountChange =
    "icloud.uploadsPausedByAccountChange";
// `text`: the user record name of the account last seen.
inline constexpr const char* dbKeyAccountUser = "icloud.accountUser";
// `number`: the old zone's tombstone deletions were queued once.
inline constexpr const char* dbKeyOldZoneCleanup = "icloud.oldZoneCleanup.v1";
// `number`: the old zone is gone.
inline constexpr const char* dbKeyOldZoneDeleted = "icloud.oldZoneDeleted.v1";
// `number`: the current zone must be saved before records go into it again: set with the
// pause after the user deleted the cloud data, cleared once the zone was saved.
inline constexpr const char* dbKeyZoneNeedsSaving = "dbsync.zoneNeedsSaving.v1";
// `text`: base64 of the JSON of the cloud engine's saved state.
inline constexpr const char* serializationKey = "icloud.stateSerializations";

// Records of uploaded rows, named "history-" followed by the row's id.
inline constexpr const char* recordType = "history_encrypted";
inline constexpr const char* recordNamePrefix = "history-";
inline constexpr const char* zoneName = configuration::recordZoneName;
// The earlier, unencrypted records: type "history", named by the row's id, in zone "history".
inline constexpr const char* legacyRecordType = "history";
inline constexpr const char* oldZoneName = "history";
// The one encrypted value of a record that stands for a deletion (the integer 1): what a
// deletion becomes when the store holds no record to delete (a store started over after the
// cloud data was deleted), so that the store keeps it for every machine that joins later.
inline constexpr const char* deletedKey = "deleted";

// In-process notifications of the process that runs the engine.
inline constexpr const char* syncStarted = "syncengine.sync.started";
inline constexpr const char* syncFinished = "syncengine.sync.finished";

}  // namespace korvane::SyncEngineKeys
