/*
 * Converts the engine's saved sync state to compact JSON text and back. toJSON writes a fixed set
 * of members, and adds storedNamesKeyed only when it is true. fromJSON parses without exceptions
 * and takes out that optional member first. It then requires exactly the remaining members, checks
 * the format tag and rebuilds each field through the small checking helpers. Each rejection goes
 * through fail, so malformed input surfaces as a StateDecodingError.
 */
#include "KorvaneKit/platform/cloud/StateSerialization.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace korvane::cloud {
namespace {

using nlohmann::json;

// The tag toJSON writes and fromJSON demands; a state carrying any other value here is refused as
// an unknown format.
constexpr std::string_view format = "org.korvane.cloud.state.v1";

[[noreturn]] void fail(const std::string& why) {
    throw StateDecodingError("not a saved cloud sync state: " + why);
}

// The object's members, which must be exactly `keys`.
const json& object(const json& value, std::initializer_list<const char*> keys, const char* what) {
    // The size check and the per-key check together demand exactly these members. For example,
    // {"a":1,"b":2} checked against keys a and c passes the size test but fails with "lacks c".
    if (!value.is_object() || value.size() != keys.size()) {
        fail(std::string(what) + " has other members");
    }
    for (const char* key : keys) {
        if (!value.contains(key)) {
            fail(std::string(what) + " lacks " + key);
        }
    }
    return value;
}

std::string text(const json& value, const char* what) {
    if (!value.is_string()) {
        fail(std::string(what) + " is not text");
    }
    return value.get<std::string>();
}

ChangeToken token(const json& value, const char* what) {
    // Only integer JSON numbers pass; 3.5 or "3" is refused rather than converted.
    if (!value.is_number_integer()) {
        fail(std::string(what) + " is not an integer");
    }
    return value.get<ChangeToken>();
}

}  // namespace

std::string StateSerialization::toJSON() const {
    json records = json::array();
    for (const auto& change : pendingRecordZoneChanges) {
        records.push_back({
            {"kind", change.kind == PendingRecordZoneChange::Kind::saveRecord ? "save" : "delete"},
            {"zone", change.recordID.zoneID.zoneName},
            {"owner", change.recordID.zoneID.ownerName},
            {"name", change.recordID.recordName},
        });
    }
    json zones = json::array();
    for (const auto& change : pendingDatabaseChanges) {
        zones.push_back({
            {"kind", change.kind == PendingDatabaseChange::Kind::saveZone ? "save" : "delete"},
            {"zone", change.zoneID.zoneName},
            {"owner", change.zoneID.ownerName},
        });
    }
    json state = {
        {"format", format},
        {"account", account ? json(*account) : json(nullptr)},
        {"device",
         {{"identifier", device.identifier},
          {"machineHash", device.machineHash},
          {"containerPath", device.containerPath}}},
        {"databaseToken", databaseToken ? json(*databaseToken) : json(nullptr)},
        {"zoneTokens", zoneTokens},
        {"pendingRecordZoneChanges", records},
        {"pendingDatabaseChanges", zones},
    };
    // Written only when true, so a state that has not moved to keyed names carries just the seven
    // members that fromJSON otherwise requires.
    if (storedNamesKeyed) {
        state["storedNamesKeyed"] = true;
    }
    return state.dump();
}

StateSerialization StateSerialization::fromJSON(const std::string& input) {
    // With exceptions turned off, unparsable text becomes a discarded value instead of a library
    // exception, so it is reported as a StateDecodingError like every other rejection here.
    json value = json::parse(input, nullptr, false);
    if (value.is_discarded()) {
        fail("invalid JSON");
    }
    // States written before records got keyed names lack the member.
    bool storedNamesKeyed = false;
    if (value.is_object() && value.contains("storedNamesKeyed")) {
        if (!value["storedNamesKeyed"].is_boolean()) {
            fail("storedNamesKeyed is not a flag");
        }
        storedNamesKeyed = value["storedNamesKeyed"].get<bool>();
        // Erased before object() runs, because that check would otherwise count it as an extra
        // member and refuse the state.
        value.erase("storedNamesKeyed");
    }
    object(value,
           {"format", "account", "device", "databaseToken", "zoneTokens",
            "pendingRecordZoneChanges", "pendingDatabaseChanges"},
           "the state");
    if (value["format"] != format) {
        fail("unknown format");
    }
    StateSerialization state;
    state.storedNamesKeyed = storedNamesKeyed;
    // A null account stands for none; any other value must be text.
    if (!value["account"].is_null()) {
        state.account = text(value["account"], "account");
    }
    const auto& device =
        object(value["device"], {"identifier", "machineHash", "containerPath"}, "device");
    state.device = DeviceIdentity{text(device["identifier"], "device identifier"),
                                  text(device["machineHash"], "machine hash"),
                                  text(device["containerPath"], "container path")};
    // A null token is read back as no token.
    if (!value["databaseToken"].is_null()) {
        state.databaseToken = token(value["databaseToken"], "database token");
    }
    if (!value["zoneTokens"].is_object()) {
        fail("zone tokens are not an object");
    }
    // Each member name is a zone name and each value must be an integer token; an empty object
    // leaves zoneTokens empty.
    for (const auto& [zone, zoneToken] : value["zoneTokens"].items()) {
        state.zoneTokens[zone] = token(zoneToken, "zone token");
    }
    if (!value["pendingRecordZoneChanges"].is_array() ||
        !value["pendingDatabaseChanges"].is_array()) {
        fail("pending changes are not lists");
    }
    for (const auto& change : value["pendingRecordZoneChanges"]) {
        object(change, {"kind", "zone", "owner", "name"}, "a pending record change");
        const auto kind = text(change["kind"], "kind");
        // Only the two words that toJSON writes are accepted; anything else, including a different
        // case, fails rather than defaulting to a kind.
        if (kind != "save" && kind != "delete") {
            fail("unknown kind of record change");
        }
        // RecordID takes the record name first and the zone second, so the order of members in the
        // JSON object plays no part.
        state.pendingRecordZoneChanges.push_back(
            {kind == "save" ? PendingRecordZoneChange::Kind::saveRecord
                            : PendingRecordZoneChange::Kind::deleteRecord,
             RecordID{text(change["name"], "name"),
                      RecordZoneID{text(change["zone"], "zone"), text(change["owner"], "owner")}}});
    }
    for (const auto& change : value["pendingDatabaseChanges"]) {
        object(change, {"kind", "zone", "owner"}, "a pending zone change");
        const auto kind = text(change["kind"], "kind");
        if (kind != "save" && kind != "delete") {
            fail("unknown kind of zone change");
        }
        state.pendingDatabaseChanges.push_back(
            {kind == "save" ? PendingDatabaseChange::Kind::saveZone
                            : PendingDatabaseChange::Kind::deleteZone,
             RecordZoneID{text(change["zone"], "zone"), text(change["owner"], "owner")}});
    }
    // Pending changes keep the order of their JSON arrays, which is the order toJSON wrote them
    // in.
    return state;
}

}  // namespace korvane::cloud
