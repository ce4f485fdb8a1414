/*
 * Turns engine records into what a store holds, and back. seal() moves a record's name into its
 * encrypted values and saves the record under a name derived from the account key. open() reverses
 * this, passing the same account, type and stored ID to the key. Deletions are sealed and opened
 * the same way under a fixed type, and a rename leaves a marker deletion that open() drops.
 */
#include "KorvaneKit/platform/cloud/KeyedRecords.h"

namespace korvane::cloud::keyed {
namespace {

// Value names that begin with "~", which no value name of the engine's users does.
constexpr const char* recordNameValue = "~recordName";
constexpr const char* renamedValue = "~renamed";
// The record type a deletion's sealed values are bound to.
const std::string deletionType = "~deletion";

// Gives the name only when it is present as a non-empty string; otherwise it gives null, so that
// callers report the name as missing.
const std::string* nameIn(const RecordValues& values) {
    const auto found = values.find(recordNameValue);
    const auto* text = found == values.end() ? nullptr : std::get_if<std::string>(&found->second);
    return text && !text->empty() ? text : nullptr;
}

}  // namespace

// open() takes a stored name beginning with '~' to be a stored name whose real name lies inside
// the sealed values.
bool isKeyedName(const std::string& name) {
    return name.starts_with('~');
}

RecordID storedID(const AccountKey& key, const RecordID& recordID) {
    return RecordID{key.storedRecordName(recordID), recordID.zoneID};
}

RecordSave seal(const AccountKey& key, const std::string& account, const Record& record) {
    RecordID stored = storedID(key, record.recordID);
    RecordValues values = record.encryptedValues;
    // Overwrites any value of the same name. The stored ID, not the record's own ID, is passed to
    // the key, and open() below passes the stored ID back to it.
    values.insert_or_assign(recordNameValue, record.recordID.recordName);
    std::string sealedValues = key.seal(values, account, record.recordType, stored);
    return RecordSave{
        .recordType = record.recordType,
        .recordID = std::move(stored),
        .plainValues = record.plainValues.empty() ? "" : encodeValues(record.plainValues),
        .sealedValues = std::move(sealedValues),
        .changeTag = record.changeTag,
    };
}

std::optional<Record> open(const AccountKey& key, const std::string& account,
                           const StoredRecord& stored, std::string& problem) {
    Record record{.recordType = stored.recordType,
                  .recordID = stored.recordID,
                  .creationDate = stored.creationDate,
                  .modificationDate = stored.modificationDate,
                  .changeTag = stored.changeTag};
    if (!stored.plainValues.empty()) {
        auto values = decodeValues(stored.plainValues);
        if (!values) {
            problem = "its values cannot be read";
            return std::nullopt;
        }
        record.plainValues = std::move(*values);
    }
    if (!stored.sealedValues.empty()) {
        auto values = key.open(stored.sealedValues, account, stored.recordType, stored.recordID);
        if (!values) {
            problem = "it does not open with this account's key";
            return std::nullopt;
        }
        record.encryptedValues = std::move(*values);
    }
    // Only keyed names are replaced. A record stored under its own name keeps that name, and its
    // values are left as they are.
    if (isKeyedName(stored.recordID.recordName)) {
        const std::string* name = nameIn(record.encryptedValues);
        if (!name) {
            problem = "it does not hold its name";
            return std::nullopt;
        }
        record.recordID.recordName = *name;
        record.encryptedValues.erase(recordNameValue);
    }
    return record;
}

std::string sealedDeletion(const AccountKey& key, const std::string& account,
                           const RecordID& recordID, const RecordValues& values) {
    RecordValues sealed;
    for (const auto& [name, value] : values) {
        // Values whose names begin with '~' are dropped, so that the only name that travels is the
        // one added next.
        if (!name.starts_with('~')) {
            sealed.emplace(name, value);
        }
    }
    sealed.insert_or_assign(recordNameValue, recordID.recordName);
    return key.seal(sealed, account, deletionType, storedID(key, recordID));
}

std::string sealedRename(const AccountKey& key, const std::string& account, const RecordID& oldID) {
    // Sealed for oldID as given. The deletion open() below passes the deletion's own record ID to
    // the key, so the two must be the same ID.
    return key.seal({{renamedValue, int64_t{1}}}, account, deletionType, oldID);
}

std::optional<RecordDeletion> open(const AccountKey& key, const std::string& account,
                                   const RecordDeletion& deletion, std::string& problem) {
    // Without sealed values, a deletion is accepted only under a plain name, which it can then
    // report as it stands.
    if (deletion.sealedValues.empty()) {
        if (isKeyedName(deletion.recordID.recordName)) {
            problem = "it does not hold the record's name";
            return std::nullopt;
        }
        // An earlier version's deletion of a record under its own name.
        return RecordDeletion{deletion.recordID, deletion.recordType, ""};
    }
    auto values = key.open(deletion.sealedValues, account, deletionType, deletion.recordID);
    if (!values) {
        problem = "it does not open with this account's key";
        return std::nullopt;
    }
    // A rename marker gives none and leaves `problem` untouched, so a caller can tell it apart
    // from a failure.
    if (values->contains(renamedValue)) {
        return std::nullopt;
    }
    const std::string* name = nameIn(*values);
    if (!name) {
        problem = "it does not hold the record's name";
        return std::nullopt;
    }
    // The real record ID comes from the sealed name placed in the deletion's zone. The name value
    // is removed, so only the deleter's own values reach the events.
    RecordDeletion opened{RecordID{*name, deletion.recordID.zoneID}, deletion.recordType, ""};
    values->erase(recordNameValue);
    opened.values = std::move(*values);
    return opened;
}

}  // namespace korvane::cloud::keyed
