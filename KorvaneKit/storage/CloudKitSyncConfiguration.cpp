/*
 * Turns the sync configuration into compact JSON and back with nlohmann::json. Decoding accepts
 * only an object that has all three members as Booleans, and reports every other form as an
 * internalError ApplicationError whose text names the reason.
 */
#include "KorvaneKit/storage/CloudKitSyncConfiguration.h"

#include <nlohmann/json.hpp>

#include "KorvaneKit/storage/ApplicationError.h"

namespace korvane {

namespace {

// Read in this order into values[], so index 0 is enabled, 1 syncNotebooks and 2 syncAllHistory;
// this order must match the designated initializers at the return.
constexpr const char* memberNames[] = {"enabled", "syncNotebooks", "syncAllHistory"};

[[noreturn]] void invalid(const std::string& why) {
    throw ApplicationError::internalError("The sync configuration cannot be read: " + why);
}

}  // namespace

std::string CloudKitSyncConfiguration::encoded() const {
    const nlohmann::json object = {
        {"enabled", enabled}, {"syncNotebooks", syncNotebooks}, {"syncAllHistory", syncAllHistory}};
    return object.dump();
}

CloudKitSyncConfiguration CloudKitSyncConfiguration::decode(std::string_view text) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        invalid("it is not JSON.");
    }
    if (!object.is_object()) {
        invalid("it is not a JSON object.");
    }
    bool values[3] = {};
    for (size_t index = 0; index < 3; ++index) {
        const auto member = object.find(memberNames[index]);
        // A member that holds null counts as present here and then fails the Boolean check below.
        if (member == object.end()) {
            invalid(std::string("the member \"") + memberNames[index] + "\" is missing.");
        }
        if (!member->is_boolean()) {
            invalid(std::string("the member \"") + memberNames[index] + "\" is not a Boolean.");
        }
        values[index] = member->get<bool>();
    }
    return {.enabled = values[0], .syncNotebooks = values[1], .syncAllHistory = values[2]};
}

}  // namespace korvane
