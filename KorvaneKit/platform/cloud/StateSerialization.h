#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "KorvaneKit/platform/cloud/CloudStore.h"
#include "KorvaneKit/platform/cloud/PendingChanges.h"

namespace korvane::cloud {

// A saved state that is not one this layer wrote.
class StateDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Which machine and container the engine ran for: the device identifier is random and kept
// only while both stay the same, so that a copied state does not make two machines one.
struct DeviceIdentity {
    std::string identifier;
    // BLAKE2b of /etc/machine-id, in hex ("" when it could not be read).
    std::string machineHash;
    std::string containerPath;
    bool operator==(const DeviceIdentity&) const = default;
};

// Everything the engine needs to resume where it stopped, as one JSON value: the account the
// tokens belong to, the device, the change tokens, and the pending changes in their order.
struct StateSerialization {
    std::optional<std::string> account;
    DeviceIdentity device;
    std::optional<ChangeToken> databaseToken;
    std::map<std::string, ChangeToken> zoneTokens;
    std::vector<PendingRecordZoneChange> pendingRecordZoneChanges;
    std::vector<PendingDatabaseChange> pendingDatabaseChanges;
    // Whether every record of the account's store that this engine keeps is stored under a
    // keyed name (records of earlier versions were stored under their own names).
    bool storedNamesKeyed = false;

    bool operator==(const StateSerialization&) const = default;

    // Compact JSON text.
    std::string toJSON() const;
    // The state toJSON() wrote; throws StateDecodingError for any other JSON or text.
    static StateSerialization fromJSON(const std::string& text);
};

}  // namespace korvane::cloud
