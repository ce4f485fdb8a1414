#pragma once

#include <cstdint>
#include <functional>

#include "KorvaneKit/storage/Database.h"

namespace korvane {

// Bringing a shared database file of any older version to the current schema. Each function
// throws the error of the first statement that fails.
class Migration {
  public:
    // The schema version of this build.
    static constexpr int64_t currentVersion = 11;

    // Every step, the index upkeep and the trigger repairs, each in an immediate transaction
    // of its own, so that another process never sees (or writes into) a schema half changed.
    static void migrate(Database& database);
    static int64_t readSchemaVersion(Database& database);
    // Runs `body` and records `targetVersion` in one immediate transaction, unless another
    // process got there first.
    static void runMigrationStep(Database& database, int64_t targetVersion,
                                 const std::function<void(Database&)>& body);
    static void createSchema(Database& database);
    static bool needsIndexUpkeep(Database& database);
    static void updateIndexes(Database& database);
    static void repairHistoryUpdateTrigger(Database& database);
    static void repairHistoryQuarterTriggers(Database& database);
};

}  // namespace korvane
