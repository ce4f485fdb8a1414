#pragma once

#include <compare>
#include <string>

namespace korvane::cloud {

// The owner name of every zone of the signed-in account's private database.
inline constexpr const char* currentUserOwnerName = "__defaultOwner__";

// A record zone of the private database: a name, unique within the account.
struct RecordZoneID {
    std::string zoneName;
    std::string ownerName = currentUserOwnerName;

    auto operator<=>(const RecordZoneID&) const = default;
    bool operator==(const RecordZoneID&) const = default;
};

// A record: its name, unique within its zone.
struct RecordID {
    std::string recordName;
    RecordZoneID zoneID;

    auto operator<=>(const RecordID&) const = default;
    bool operator==(const RecordID&) const = default;
};

// The user record of an account: its record name is the account's identifier.
inline RecordID userRecordID(const std::string& account) {
    return RecordID{account, RecordZoneID{"_defaultZone"}};
}

}  // namespace korvane::cloud
