#pragma once

#include <optional>
#include <string>

#include "KorvaneKit/platform/cloud/AccountKey.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"
#include "KorvaneKit/platform/cloud/Record.h"

namespace korvane::cloud {

// How records look in a store. A store sees every record under a keyed name
// (AccountKey::storedRecordName()); the name the engine's users give it travels sealed, inside
// its values and inside its deletion, so that a deletion reaches the right record on every
// machine while the store learns nothing of what names it. Records that earlier versions
// stored under their own names are read as they are.
namespace keyed {

// Whether a store's record name is a keyed one.
bool isKeyedName(const std::string& name);

// The record as the store gets it: under its keyed name, its values sealed with its name.
RecordSave seal(const AccountKey& key, const std::string& account, const Record& record);

// A fetched record under the name its users give it: the sealed name of a keyed one, the
// store's name of an earlier version's. None when its values do not open with the key or a
// keyed record lacks its name; `problem` then says which.
std::optional<Record> open(const AccountKey& key, const std::string& account,
                           const StoredRecord& stored, std::string& problem);

// The store's name of `recordID` and what its deletion carries: the record's own name and
// `values`, sealed.
RecordID storedID(const AccountKey& key, const RecordID& recordID);
std::string sealedDeletion(const AccountKey& key, const std::string& account,
                           const RecordID& recordID, const RecordValues& values = {});
// What the deletion of an earlier version's record under its own name carries once the record
// is stored under its keyed name: a note that keeps other machines from applying it.
std::string sealedRename(const AccountKey& key, const std::string& account, const RecordID& oldID);

// A fetched deletion under the name its users give the record, with the values it carries.
// None for the deletion of an earlier version's record that was moved to its keyed name (the
// record lives on), or when its name cannot be read (`problem` then says why).
std::optional<RecordDeletion> open(const AccountKey& key, const std::string& account,
                                   const RecordDeletion& deletion, std::string& problem);

}  // namespace keyed
}  // namespace korvane::cloud
