// Runs one sync of the container that KORVANE_CONTAINER names with the cloud set-up of
// XDG_CONFIG_HOME, as the agent would without its schedule: the engine without automatic
// sync, one fetch, one scan, then sends until nothing is pending. Prints only failures;
// exits with 0 when everything pending was sent, else 1. For the tests and benchmarks.

#include <exception>
#include <iostream>
#include <memory>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace {

bool nothingPending(korvane::cloud::SyncEngine& engine) {
    return engine.state().pendingRecordZoneChanges().empty() &&
           engine.state().pendingDatabaseChanges().empty();
}

int syncOnce() {
    auto dataService = std::make_shared<korvane::DataService>();
    korvane::KorvaneSyncEngine syncEngine(false, dataService);
    auto& engine = syncEngine.syncEngine();
    engine.fetchChanges();
    syncEngine.scanForLocalChanges();
    while (!nothingPending(engine)) {
        const auto records = engine.state().pendingRecordZoneChanges();
        const auto zones = engine.state().pendingDatabaseChanges();
        engine.sendChanges();
        // Each send goes on while it makes progress; one that changed nothing ends the run.
        if (engine.state().pendingRecordZoneChanges() == records &&
            engine.state().pendingDatabaseChanges() == zones) {
            std::cerr << "sync failed: " << records.size() + zones.size()
                      << " changes could not be sent\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main() {
    korvane::Logger::setProgram("KorvaneSyncDriver", korvane::configuration::agentBundleIdentifier);
    try {
        return syncOnce();
    } catch (const std::exception& error) {
        std::cerr << "sync failed: " << error.what() << "\n";
        return 1;
    }
}
