// The record format of history rows in both directions, and the batches the cloud engine
// sends.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"

namespace korvane {
namespace {

using namespace std::chrono;

// Compares without a lowered copy: every column of every row sent asks.
bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    // ranges::equal is false when the lengths differ. Only ASCII A to Z in `text` is lowered, so
    // `lower` must already be lowercase: "STRING" matches "string", but a `lower` of "String"
    // never matches anything.
    return std::ranges::equal(text, lower, [](char c, char l) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
    });
}

// Declared types named string or text in any case count as text, for example TEXT or String.
bool isTextType(const std::string& type) {
    return equalsIgnoringCase(type, "string") || equalsIgnoringCase(type, "text");
}

// Only "number" in any case counts. Any other type is classed unexpected by columnUses and logged
// by historyRow.
bool isNumberType(const std::string& type) {
    return equalsIgnoringCase(type, "number");
}

// Gives "reason: scheduled" or "reason: explicit" for the debug log. Every reason other than
// scheduled reads as explicit.
std::string describe(const cloud::SendChangesContext& context) {
    return std::string("reason: ") + (context.reason == cloud::SendChangesContext::Reason::scheduled
                                          ? "scheduled"
                                          : "explicit");
}

}  // namespace

std::string KorvaneSyncEngine::historyID(const cloud::RecordID& recordID,
                                         std::string_view recordType) {
    return historyIDOfName(recordID.recordName, recordType);
}

// Traced: "-abc-def" skips the leading dash (0 > 0 is false, start becomes 1), then splits at
// index 4 and returns "def". "abc-def-ghi" returns "def-ghi", since only the first split counts.
// "abc-" and "abc" have no second piece, so they are logged and returned whole.
std::string KorvaneSyncEngine::historyIDOfName(const std::string& name,
                                               std::string_view recordType) {
    // A record type without the suffix uses its record name as the history id unchanged.
    if (!recordType.ends_with("_encrypted")) {
        return name;
    }
    // Split at the first "-" into at most two pieces, leaving out empty pieces: dashes before
    // the first piece do not count as the split. Every sent and marked record asks, so the
    // second piece is found without building the first.
    size_t start = 0;
    bool split = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-') {
            split = i > start;
            start = i + 1;
            if (split) {
                break;
            }
        }
    }
    if (split && start < name.size()) {
        return name.substr(start);
    }
    log().error("unexpected recordID {}", Public(name));
    return name;
}

// Missing the deleted key, or holding a value that integerOf gives no integer for, means the
// record is not a deletion. A flag of 0 is not a deletion either.
bool KorvaneSyncEngine::standsForDeletion(const cloud::Record& record) {
    const auto found = record.encryptedValues.find(SyncEngineKeys::deletedKey);
    if (found == record.encryptedValues.end()) {
        return false;
    }
    const auto flag = cloud::integerOf(found->second);
    return flag && *flag >= 1;
}

// Reads one row by the history id under this engine's recordType. A failed query, a missing row or
// a failed schema read all give no record; otherwise only the first row is turned into a record.
std::optional<cloud::Record> KorvaneSyncEngine::record(const cloud::RecordID& recordID) {
    return actor_.run([&]() -> std::optional<cloud::Record> {
        const std::string id = historyID(recordID, recordType);
        DatabaseResult result;
        try {
            result = dataService_->getHistoryRecordToSend(DatabaseValue::fromString(id));
        } catch (const std::exception& error) {
            log().error("failed to query for record. {}", Public(error.what()));
            return std::nullopt;
        }
        if (result.rows.empty()) {
            return std::nullopt;
        }
        std::map<std::string, SchemaColumn> schema;
        try {
            schema = dataService_->getHistoryTableSchema();
        } catch (const std::exception& error) {
            log().error("failed to load table schema. {}", Public(error.what()));
            return std::nullopt;
        }
        return recordFromRow(recordID, columnUses(result.names, schema), result.rows.front());
    });
}

// Builds records for many IDs from one query, keyed by record ID. The flag is set when fewer rows
// come back than distinct ids were asked for, or when a row turns out to be a deletion that is not
// kept.
std::map<cloud::RecordID, cloud::Record> KorvaneSyncEngine::records(
    const std::vector<cloud::RecordID>& recordIDs, bool* noLongerWaiting) {
    return actor_.run([&] {
        std::map<cloud::RecordID, cloud::Record> built;
        std::vector<DatabaseValue> ids;
        ids.reserve(recordIDs.size());
        for (const auto& recordID : recordIDs) {
            ids.push_back(DatabaseValue::fromString(historyID(recordID, recordType)));
        }
        // Keyed by views of the ids above, which outlive it; the first of equal ids counts.
        std::unordered_map<std::string_view, const cloud::RecordID*> byHistoryID;
        byHistoryID.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            // emplace keeps the first of equal history ids, so the map counts distinct ids.
            // Encrypted IDs "a-x" and "b-x" both give "x", only "a-x" gets the record, and the
            // size compared with the rows is 1.
            byHistoryID.emplace(*ids[i].textPointer(), &recordIDs[i]);
        }
        DatabaseResult result;
        try {
            result = dataService_->getHistoryRecordsToSend(ids);
        } catch (const std::exception& error) {
            log().error("failed to query for record. {}", Public(error.what()));
            return built;
        }
        // The query gives each waiting row once.
        if (noLongerWaiting && result.rows.size() < byHistoryID.size()) {
            *noLongerWaiting = true;
        }
        if (result.rows.empty()) {
            return built;
        }
        std::map<std::string, SchemaColumn> schema;
        try {
            schema = dataService_->getHistoryTableSchema();
        } catch (const std::exception& error) {
            log().error("failed to load table schema. {}", Public(error.what()));
            return built;
        }
        // Rows are matched back to the requested IDs by their id column. Without that column
        // nothing can be matched, so nothing is built.
        const auto idColumn = std::ranges::find(result.names, "id");
        if (idColumn == result.names.end()) {
            return built;
        }
        const auto idIndex = static_cast<size_t>(idColumn - result.names.begin());
        const std::vector<ColumnUse> columns = columnUses(result.names, schema);
        for (auto& row : result.rows) {
            // A row too short to hold the id, or whose id is not text, matches nothing and is
            // skipped.
            const std::string* id = idIndex < row.size() ? row[idIndex].textPointer() : nullptr;
            const auto found = id ? byHistoryID.find(*id) : byHistoryID.end();
            if (found == byHistoryID.end()) {
                continue;
            }
            // recordFromRow gives no record only for a row flagged deleted whose id is not in
            // deletionsToKeep_.
            if (auto record = recordFromRow(*found->second, columns, row)) {
                built.emplace(*found->second, std::move(*record));
            } else if (noLongerWaiting) {
                // A tombstone now: it waits as a deletion, which the next queueing takes.
                *noLongerWaiting = true;
            }
        }
        return built;
    });
}

// Classifies each result column once per query, so the per-row loop only switches on kind. The
// entries point into `names` and into `schema`'s types, so both must outlive the returned vector;
// both callers keep them alive until every row is built.
std::vector<KorvaneSyncEngine::ColumnUse> KorvaneSyncEngine::columnUses(
    const std::vector<std::string>& names, const std::map<std::string, SchemaColumn>& schema) {
    using Kind = ColumnUse::Kind;
    std::vector<ColumnUse> columns;
    columns.reserve(names.size());
    for (const std::string& name : names) {
        const auto column = schema.find(name);
        if (column == schema.end()) {
            columns.push_back({Kind::unknown, &name, nullptr});
            continue;
        }
        const std::string& type = column->second.type;
        // The id and ckRecordId columns never go into a record. "deleted" is chosen by name before
        // any type test, and text is tested before number.
        const Kind kind = name == "id" || name == "ckRecordId" ? Kind::skipped
                          : name == "deleted"                  ? Kind::deletedFlag
                          : isTextType(type)                   ? Kind::text
                          : isNumberType(type)                 ? Kind::number
                                                               : Kind::unexpected;
        columns.push_back({kind, &name, &type});
    }
    return columns;
}

// Takes the row by non-const reference because text values are moved out of it, so the row must
// not be read again afterwards.
std::optional<cloud::Record> KorvaneSyncEngine::recordFromRow(const cloud::RecordID& recordID,
                                                              const std::vector<ColumnUse>& columns,
                                                              std::vector<DatabaseValue>& row) {
    using Kind = ColumnUse::Kind;
    // Every column value goes into encryptedValues. plainValues stays empty.
    cloud::Record record{.recordType = recordType, .recordID = recordID};
    auto& values = record.encryptedValues;
    // Values beyond the known columns are logged and left out.
    for (size_t i = 0; i < row.size(); ++i) {
        if (i >= columns.size()) {
            log().error("failed to get a column name with index {}", static_cast<long>(i));
            continue;
        }
        const ColumnUse& column = columns[i];
        DatabaseValue& value = row[i];
        // The read's columns come in name order, so each value goes in at the map's end.
        switch (column.kind) {
            case Kind::unknown:
                log().error("failed to get a column information {}", Public(*column.name));
                break;
            case Kind::skipped:
                break;
            case Kind::deletedFlag:
                // A null or non-numeric flag counts as 0. A kept deletion returns a record holding
                // only deleted = 1, which replaces whatever columns were inserted before it.
                if (value.number().value_or(0) > 0) {
                    if (deletionsToKeep_.contains(historyID(recordID, recordType))) {
                        // Nothing of what the row held goes with its deletion.
                        values = {{SyncEngineKeys::deletedKey, int64_t{1}}};
                        return record;
                    }
                    log().error("record {} should be deleted", Public(recordID.recordName));
                    return std::nullopt;
                }
                break;
            case Kind::text:
                // A null column is left out of the record rather than stored as an empty value.
                if (auto text = std::move(value).text()) {
                    values.insert_or_assign(values.end(), *column.name, std::move(*text));
                }
                break;
            case Kind::number:
                if (auto number = value.number()) {
                    values.insert_or_assign(values.end(), *column.name, *number);
                }
                break;
            case Kind::unexpected:
                log().error("unexpected type {}", Public(*column.type));
                break;
        }
    }
    return record;
}

// Walks the schema's columns in name order and gives each one a value. id, uploadedTimestamp,
// deleted and ckRecordId get fixed or derived values; every other column is read from the record.
std::optional<FetchedHistoryRecord> KorvaneSyncEngine::historyRow(const cloud::Record& record) {
    return actor_.run([&]() -> std::optional<FetchedHistoryRecord> {
        const bool encrypted = record.recordType.ends_with("_encrypted");
        const std::string& recordName = record.recordID.recordName;
        // If the existence check throws, the error is logged and the row is still built.
        if (!encrypted) {
            try {
                // A legacy record never overwrites or revives a row of this database.
                if (dataService_->recordExists(recordName)) {
                    return std::nullopt;
                }
            } catch (const std::exception& error) {
                Logger::application().error("failed to check if record exists. {}",
                                            Public(error.what()));
            }
        }
        std::map<std::string, SchemaColumn> schema;
        try {
            schema = dataService_->getHistoryTableSchema();
        } catch (const std::exception& error) {
            log().error("failed to read a record {}. {}", Public(recordName), Public(error.what()));
            return std::nullopt;
        }
        // For legacy records, a plain value takes precedence over an encrypted one under the same
        // key. Encrypted records are read only from their encrypted values.
        auto valueOf = [&](const std::string& key) -> const cloud::RecordValue* {
            if (!encrypted) {
                if (auto plain = record.plainValues.find(key); plain != record.plainValues.end()) {
                    return &plain->second;
                }
            }
            const auto found = record.encryptedValues.find(key);
            return found == record.encryptedValues.end() ? nullptr : &found->second;
        };
        FetchedHistoryRecord row;
        for (const auto& [name, column] : schema) {
            DatabaseValue value;
            // Derived through historyID, so an encrypted record named "dev-123" is stored under
            // "123".
            if (name == "id") {
                value = DatabaseValue::fromString(historyID(record.recordID, record.recordType));
            } else if (name == "uploadedTimestamp") {
                // Legacy records leave the timestamp null. Encrypted ones take the modification
                // date, or now() when it is missing, cut to whole seconds: 1.9 seconds becomes 1.
                if (encrypted) {
                    const TimePoint modified = record.modificationDate.value_or(now());
                    value = DatabaseValue::fromInt(
                        duration_cast<seconds>(modified.time_since_epoch()).count());
                }
            } else if (name == "deleted") {
                // Fetched rows are always written as not deleted. Deletions travel in their own
                // list.
                value = DatabaseValue::fromInt(0);
            } else if (name == "ckRecordId") {
                // Null.
            } else if (const cloud::RecordValue* found = valueOf(name)) {
                // A schema column missing from the record, or holding a value of the wrong kind,
                // still goes into the row, as null.
                if (isTextType(column.type)) {
                    if (const auto* text = std::get_if<std::string>(found)) {
                        value = DatabaseValue::fromString(*text);
                    } else {
                        log().error("failed to get String from key {} in record type {}, id {}",
                                    Public(name), Public(record.recordType), Private(recordName));
                    }
                } else if (isNumberType(column.type)) {
                    if (auto integer = cloud::integerOf(*found)) {
                        value = DatabaseValue::fromInt(*integer);
                    } else {
                        log().error("failed to get Number from key {} in record type {}, id {}",
                                    Public(name), Public(record.recordType), Private(recordName));
                    }
                } else {
                    log().error("unexpected type {} in table {}", Public(column.type),
                                Public(record.recordType));
                    // A column of unexpected type is left out of the row entirely, unlike missing
                    // or mismatched values.
                    continue;
                }
            }
            row.columns.push_back(name);
            row.values.push_back(std::move(value));
        }
        return row;
    });
}

// Works in two stages. On the actor, it takes at most one batch of pending changes within scope,
// reads all their saves in one query and records what is handed out. Off the actor, the batch is
// made, and its provider pulls records from that prepared map.
std::optional<cloud::RecordZoneChangeBatch> KorvaneSyncEngine::nextRecordZoneChangeBatch(
    const cloud::SendChangesContext& context, cloud::SyncEngine& engine) {
    auto [changes, prepared] = actor_.run([&] {
        log().debug("Returning next record change batch for context: {}",
                    Private(describe(context)));
        // Only as many as one batch takes: the queue may hold every row of the history.
        auto inScope = engine.state().pendingRecordZoneChanges(
            cloud::RecordZoneChangeBatch::maximumSize,
            [&](const cloud::PendingRecordZoneChange& change) {
                return context.options.scope.contains(change);
            });
        // The rows of the saves the batch will hold, read now in one query: the content they
        // have as the batch is built, as one query per record would give.
        std::vector<cloud::RecordID> saves;
        // The bound also holds if more changes come back than a batch takes.
        for (size_t i = 0; i < inScope.size() && i < cloud::RecordZoneChangeBatch::maximumSize;
             ++i) {
            if (inScope[i].kind == cloud::PendingRecordZoneChange::Kind::saveRecord) {
                saves.push_back(inScope[i].recordID);
            }
        }
        // When rows left the queue or became deletions, the DidSendChanges handler runs
        // populateChanges once the send ends.
        bool noLongerWaiting = false;
        auto prepared = records(saves, &noLongerWaiting);
        if (noLongerWaiting) {
            queueAtEndOfSend_ = true;
        }
        // What goes to the store: every deletion, and each save that gives a record.
        for (const auto& change : inScope) {
            // A save whose row gave no record is not counted as handed out. handedOut_ is cleared
            // when a send starts and again when it ends.
            if (change.kind == cloud::PendingRecordZoneChange::Kind::deleteRecord ||
                prepared.contains(change.recordID)) {
                handedOut_.insert(change.recordID);
            }
        }
        return std::make_pair(std::move(inScope), std::move(prepared));
    });
    // The provider runs here, off the executor; a save whose row gave no record leaves the
    // pending changes.
    return cloud::RecordZoneChangeBatch::make(
        changes, [&](const cloud::RecordID& recordID) -> std::optional<cloud::Record> {
            // The prepared record is moved into the batch, not copied.
            const auto found = prepared.find(recordID);
            if (found == prepared.end()) {
                // Dropping the pending save stops the engine from asking for a row that no longer
                // gives a record.
                engine.state().remove({cloud::PendingRecordZoneChange::save(recordID)});
                return std::nullopt;
            }
            return std::move(found->second);
        });
}

}  // namespace korvane
