#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The user's choice whether the history is synchronised, which decides whether the background
// agent is a login item. Only `enabled` is acted on; the two other flags are kept in the
// stored form and every writer stores them as false.
struct CloudKitSyncConfiguration {
    bool enabled = false;
    bool syncNotebooks = false;
    bool syncAllHistory = false;

    bool operator==(const CloudKitSyncConfiguration&) const = default;

    // The settings key under which the configuration is stored as JSON text.
    static constexpr std::string_view settingsKey = "cloud-kit-syncornization-configuration";

    // Compact JSON: {"enabled":…,"syncAllHistory":…,"syncNotebooks":…}.
    std::string encoded() const;
    // Reads the stored text: one JSON object with all three members as Booleans (members of
    // other names are ignored). Throws ApplicationError (internalError) for anything else,
    // the empty text included.
    static CloudKitSyncConfiguration decode(std::string_view text);
};

}  // namespace korvane
