/*
 * Turns each sync event into a short log text by visiting the event variant with a function object
 * that has one overload per alternative. Fetch and send results show only the sizes of their lists
 * and zone events only the zone name, so no record contents reach a log.
 */
#include "KorvaneKit/platform/cloud/SyncEvent.h"

namespace korvane::cloud {
namespace {

// Builds one " name=size" piece with a leading space, so pieces append straight after the event's
// kind: count("saved", 3) gives " saved=3".
std::string count(const char* what, size_t n) {
    return std::string(" ") + what + "=" + std::to_string(n);
}

// std::visit needs every alternative of SyncEvent covered, so adding an event kind without an
// overload here fails to compile.
struct Describer {
    std::string operator()(const event::StateUpdate&) const { return "stateUpdate"; }
    std::string operator()(const event::AccountChange& change) const {
        switch (change.type) {
            case event::AccountChange::Type::signIn:
                return "accountChange signIn";
            case event::AccountChange::Type::signOut:
                return "accountChange signOut";
            case event::AccountChange::Type::switchAccounts:
                return "accountChange switchAccounts";
        }
        // Reached only for a type value outside the three enumerators; the text then names the
        // kind without its type.
        return "accountChange";
    }
    std::string operator()(const event::FetchedDatabaseChanges& changes) const {
        return "fetchedDatabaseChanges" + count("modifications", changes.modifications.size()) +
               count("deletions", changes.deletions.size());
    }
    std::string operator()(const event::FetchedRecordZoneChanges& changes) const {
        return "fetchedRecordZoneChanges" + count("modifications", changes.modifications.size()) +
               count("deletions", changes.deletions.size());
    }
    std::string operator()(const event::SentDatabaseChanges& sent) const {
        return "sentDatabaseChanges" + count("savedZones", sent.savedZones.size()) +
               count("failedZoneSaves", sent.failedZoneSaves.size()) +
               count("deletedZones", sent.deletedZoneIDs.size()) +
               count("failedZoneDeletes", sent.failedZoneDeletes.size());
    }
    std::string operator()(const event::SentRecordZoneChanges& sent) const {
        return "sentRecordZoneChanges" + count("saved", sent.savedRecords.size()) +
               count("failedSaves", sent.failedRecordSaves.size()) +
               count("deleted", sent.deletedRecordIDs.size()) +
               count("failedDeletes", sent.failedRecordDeletes.size());
    }
    std::string operator()(const event::WillFetchChanges&) const { return "willFetchChanges"; }
    std::string operator()(const event::WillFetchRecordZoneChanges& e) const {
        return "willFetchRecordZoneChanges " + e.zoneID.zoneName;
    }
    std::string operator()(const event::DidFetchRecordZoneChanges& e) const {
        // The error code is added only when the zone's fetch failed, giving for example "
        // error=6"; a successful fetch ends at the zone name.
        return "didFetchRecordZoneChanges " + e.zoneID.zoneName +
               (e.error ? " error=" + std::to_string(e.error->code()) : "");
    }
    std::string operator()(const event::DidFetchChanges&) const { return "didFetchChanges"; }
    std::string operator()(const event::WillSendChanges&) const { return "willSendChanges"; }
    std::string operator()(const event::DidSendChanges&) const { return "didSendChanges"; }
};

}  // namespace

// Describer holds no state, so a fresh one per call gives the same text for the same event.
std::string describe(const SyncEvent& event) {
    return std::visit(Describer{}, event);
}

}  // namespace korvane::cloud
