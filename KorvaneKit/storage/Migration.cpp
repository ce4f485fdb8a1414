// Bringing a shared database file of any older version to the current schema.

#include <algorithm>
#include <set>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/Migration.h"
#include "KorvaneKit/storage/Schema.h"
#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

void run(Database& database, std::string_view sql) {
    database.execute(std::string(sql));
}

void runAll(Database& database, std::initializer_list<std::string_view> statements) {
    for (const auto sql : statements) {
        run(database, sql);
    }
}

// The body of each step that reaches a version (index = version); 0 and 1 have none.
void stepTo2(Database& db) {
    runAll(db, {schema::createCloudKitDelete,
                "ALTER TABLE history ADD COLUMN uploadedTimestamp NUMBER"});
}
void stepTo3(Database& db) {
    runAll(db, {"DROP TABLE cloudKitDelete;", "ALTER TABLE history ADD COLUMN ckRecordId TEXT",
                "ALTER TABLE history ADD COLUMN deleted NUMBER"});
}
void stepTo4(Database& db) {
    runAll(db, {"ALTER TABLE notebook ADD COLUMN uploadedTimestamp NUMBER",
                "ALTER TABLE notebook ADD COLUMN ckRecordId TEXT",
                "ALTER TABLE notebook ADD COLUMN deleted NUMBER",
                "ALTER TABLE notebookRow ADD COLUMN uploadedTimestamp NUMBER",
                "ALTER TABLE notebookRow ADD COLUMN ckRecordId TEXT",
                "ALTER TABLE notebookRow ADD COLUMN deleted NUMBER"});
}
void stepTo5(Database& db) {
    run(db, "ALTER TABLE notebook ADD COLUMN folder TEXT");
}
// Version 6 only records itself: the index upkeep and the trigger repair bring older files
// to its indexes and trigger.
void stepTo6(Database&) {}
// Version 7 adds the full-text prefix indexes. Readers of version 6 keep working: the prefix
// indexes change no query's result, and FTS5 keeps them up to date through the same triggers.
void stepTo7(Database& db) {
    for (const auto sql : schema::rebuildHistoryFtsWithPrefixes) {
        run(db, sql);
    }
}

// Version 8 adds the live-row indexes of the statistics. Readers of version 7 keep working:
// SQLite keeps the indexes up to date on every write, whichever build writes.
void stepTo8(Database& db) {
    Migration::updateIndexes(db);
}

// Version 9 adds the per-quarter-hour run counts of the statistics, filled from the rows
// already there. Readers of version 8 keep working (they never read the table), and writers
// of version 8 keep it exact: the triggers that maintain it live in the file.
void stepTo9(Database& db) {
    for (const auto sql : schema::createHistoryQuarters) {
        run(db, sql);
    }
}

// Version 10 adds the index of the tombstones that the upload queue reads first. Readers and
// writers of version 9 keep working: SQLite keeps the index up to date on every write.
void stepTo10(Database& db) {
    Migration::updateIndexes(db);
}

// Version 11 adds the session-order indexes of the corrections. Readers and writers of
// version 10 keep working: SQLite keeps the indexes up to date on every write.
void stepTo11(Database& db) {
    Migration::updateIndexes(db);
}

std::set<std::string> textsOfFirstColumn(const DatabaseResult& result) {
    std::set<std::string> texts;
    for (const auto& row : result.rows) {
        if (!row.empty()) {
            if (const auto* text = row.front().textPointer()) {
                texts.insert(*text);
            }
        }
    }
    return texts;
}

// Whether `text` holds `part` (in capitals) with its ASCII letters in either case. Searched in
// place: every recorded command checks the triggers' texts, a few kilobytes.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto capital = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return capital(a) == b; }) != text.end();
}

// What the checks on every open need of the schema, read in one statement: a command recorded
// opens the file once and pays for each statement.
struct SchemaObjects {
    std::set<std::string> tables;
    std::set<std::string> indexes;
    std::string historyUpdateTriggerSql;
    // Quarter triggers that test exit codes with IN lists: the same counts, but a table of the
    // list's values built for every row written.
    bool oldQuarterTriggers = false;

    static SchemaObjects read(Database& database) {
        SchemaObjects objects;
        // Every row, views too, and the views left out below: SQLite answers a condition on
        // the type with a temporary table of the listed types, which costs more than the rows.
        const auto result = database.execute(
            "SELECT type, name, CASE type WHEN 'trigger' THEN sql END FROM sqlite_master");
        for (const auto& row : result.rows) {
            if (row.size() < 3 || !row[0].textPointer() || !row[1].textPointer()) {
                continue;
            }
            const std::string& type = *row[0].textPointer();
            const std::string& name = *row[1].textPointer();
            const std::string* sqlText = row[2].textPointer();
            const std::string_view sql = sqlText != nullptr ? std::string_view(*sqlText) : "";
            if (type == "table") {
                objects.tables.insert(name);
            } else if (type == "index") {
                objects.indexes.insert(name);
            } else if (type != "trigger") {
                continue;
            } else if (name == "history_au") {
                objects.historyUpdateTriggerSql = std::string(sql);
            } else if ((name == "history_quarter_ai" || name == "history_quarter_ad" ||
                        name == "history_quarter_au") &&
                       containsIgnoringCase(sql, "IN (130, 141, 146)")) {
                objects.oldQuarterTriggers = true;
            }
        }
        return objects;
    }

    bool needsIndexUpkeep() const {
        const bool missing =
            std::any_of(schema::expectedIndexNames.begin(), schema::expectedIndexNames.end(),
                        [&](auto name) { return !indexes.contains(std::string(name)); });
        const bool obsolete =
            std::any_of(schema::obsoleteIndexNames.begin(), schema::obsoleteIndexNames.end(),
                        [&](auto name) { return indexes.contains(std::string(name)); });
        return missing || obsolete;
    }

    // The old full-text update trigger fires on every update.
    bool needsHistoryUpdateTriggerRepair() const {
        return !historyUpdateTriggerSql.empty() &&
               !containsIgnoringCase(historyUpdateTriggerSql, "AFTER UPDATE OF");
    }

    bool needsAnyRepair() const {
        return needsIndexUpkeep() || needsHistoryUpdateTriggerRepair() || oldQuarterTriggers;
    }
};

int64_t readVersionNumber(Database& database) {
    const auto result = database.execute("SELECT number FROM settings WHERE key = ? LIMIT 1;",
                                         {DatabaseValue::fromString("db_version")});
    if (!result.rows.empty() && !result.rows.front().empty()) {
        if (const auto version = result.rows.front().front().number()) {
            return *version;
        }
    }
    throw ApplicationError::internalError(
        localized("Cannot get the database version.",
                  "Error message when the stored database schema version cannot be read"));
}

}  // namespace

int64_t Migration::readSchemaVersion(Database& database) {
    const auto tables = textsOfFirstColumn(database.execute(R"sql(SELECT name FROM sqlite_master
WHERE type='table'
ORDER BY name;)sql"));
    return tables.contains("settings") ? readVersionNumber(database) : 0;
}

void Migration::runMigrationStep(Database& database, int64_t targetVersion,
                                 const std::function<void(Database&)>& body) {
    WriteTransaction transaction(database);
    // Read again under the write lock: a process that opened the file at the same moment
    // may have run this step already.
    if (readSchemaVersion(database) < targetVersion) {
        body(database);
        database.execute(
            "REPLACE INTO settings (key, number) VALUES (?, ?);",
            {DatabaseValue::fromString("db_version"), DatabaseValue::fromInt64(targetVersion)});
    }
    transaction.commit();
}

void Migration::createSchema(Database& database) {
    runAll(database, {schema::createSettings, schema::createNotebook, schema::createNotebookRow,
                      schema::createHistory, schema::createHistoryFts,
                      schema::createHistoryInsertTrigger, schema::createHistoryDeleteTrigger,
                      schema::createHistoryUpdateTrigger, schema::createHistoryFtsVocab});
    updateIndexes(database);
    stepTo9(database);
}

bool Migration::needsIndexUpkeep(Database& database) {
    return SchemaObjects::read(database).needsIndexUpkeep();
}

void Migration::updateIndexes(Database& database) {
    for (const auto sql : schema::indexUpdateStatements) {
        run(database, sql);
    }
}

void Migration::repairHistoryUpdateTrigger(Database& database) {
    run(database, "DROP TRIGGER IF EXISTS history_au;");
    run(database, schema::createHistoryUpdateTrigger);
}

void Migration::repairHistoryQuarterTriggers(Database& database) {
    runAll(
        database,
        {"DROP TRIGGER IF EXISTS history_quarter_ai;", "DROP TRIGGER IF EXISTS history_quarter_ad;",
         "DROP TRIGGER IF EXISTS history_quarter_au;", schema::createHistoryQuarterInsertTrigger,
         schema::createHistoryQuarterDeleteTrigger, schema::createHistoryQuarterUpdateTrigger});
}

void Migration::migrate(Database& database) {
    SchemaObjects objects = SchemaObjects::read(database);
    const int64_t version = objects.tables.contains("settings") ? readVersionNumber(database) : 0;
    if (version == 0) {
        runMigrationStep(database, currentVersion, createSchema);
    } else if (version >= 1 && version < currentVersion) {
        static const std::function<void(Database&)> steps[] = {stepTo2,  stepTo3, stepTo4, stepTo5,
                                                               stepTo6,  stepTo7, stepTo8, stepTo9,
                                                               stepTo10, stepTo11};
        for (int64_t target = version + 1; target <= currentVersion; ++target) {
            runMigrationStep(database, target, steps[target - 2]);
        }
    } else if (version > currentVersion) {
        Logger::application().error(
            "database version {} is newer than this build supports ({}); continuing "
            "read-compatible",
            version, currentVersion);
    }
    if (version < currentVersion) {
        objects = SchemaObjects::read(database);
    }
    // Checked first without the write lock, so that opening an up-to-date file (every
    // recorded command does) never waits for another process's write.
    if (!objects.needsAnyRepair()) {
        return;
    }
    // One transaction: a row changed between dropping the full-text trigger and creating it
    // again would leave the index behind the table.
    WriteTransaction transaction(database);
    // Read again under the lock: another process may have made the repairs meanwhile.
    const SchemaObjects locked = SchemaObjects::read(database);
    if (locked.needsIndexUpkeep()) {
        updateIndexes(database);
    }
    if (locked.needsHistoryUpdateTriggerRepair()) {
        repairHistoryUpdateTrigger(database);
    }
    if (locked.oldQuarterTriggers) {
        repairHistoryQuarterTriggers(database);
    }
    transaction.commit();
}

}  // namespace korvane
