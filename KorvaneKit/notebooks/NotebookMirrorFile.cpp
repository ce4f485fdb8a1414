/*
 * Reads and writes the mirror database that tracks cloud sync. CloudChange queues local changes
 * waiting to go up, CloudRecord keeps each record's change tag and version date, and CloudZone
 * keeps per-zone state. Pending changes are read in seq order and removed by confirm. Fetched
 * batches are merged against the pending changes: the later modification wins, and a values key
 * breaks ties. Writes that touch several rows run in one WriteTransaction that commits only at the
 * end. Every query reaches the database through openUnlocked.
 */
#include "KorvaneKit/notebooks/NotebookMirrorFile.h"

#include <algorithm>
#include <cstdio>

#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {
namespace {

// Maps a stored entity name back to its kind by trying each kind in turn. An unknown name gives
// none, and callers skip such rows.
std::optional<EntityKind> kindNamed(const std::string& name) {
    for (const EntityKind kind : {EntityKind::folder, EntityKind::notebook, EntityKind::notebookRow,
                                  EntityKind::placeholder}) {
        if (name == entityName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// The columns of each entity in the order read below.
const char* selectOne(EntityKind kind) {
    switch (kind) {
        case EntityKind::folder:
            return "SELECT id, seq, name FROM Folder WHERE id = ?";
        case EntityKind::notebook:
            return "SELECT id, seq, name, trashed, folder FROM Notebook WHERE id = ?";
        case EntityKind::notebookRow:
            return "SELECT id, seq, itemOrder, text, type, trashed, notebook FROM NotebookRow "
                   "WHERE id = ?";
        case EntityKind::placeholder:
            return "SELECT id, seq, name, value, created, trashed, notebook FROM Placeholder "
                   "WHERE id = ?";
    }
    return "";
}

// The indexes follow selectOne's column order for the kind, so the two must change together. A
// null column takes the default given here, and parent stays empty when its column is null.
StoredObject objectFromRow(EntityKind kind, const std::vector<DatabaseValue>& row) {
    StoredObject object{
        .kind = kind, .id = row[0].text().value_or(""), .seq = row[1].number().value_or(0)};
    switch (kind) {
        case EntityKind::folder:
            object.name = row[2].text().value_or("");
            break;
        case EntityKind::notebook:
            object.name = row[2].text().value_or("");
            object.trashed = row[3].boolean(false);
            object.parent = row[4].text();
            break;
        case EntityKind::notebookRow:
            object.itemOrder = row[2].number().value_or(0);
            object.text = row[3].text().value_or("");
            object.type = row[4].number().value_or(0);
            object.trashed = row[5].boolean(false);
            object.parent = row[6].text();
            break;
        case EntityKind::placeholder:
            object.name = row[2].text().value_or("");
            object.text = row[3].text().value_or("");
            object.created = row[4].real().value_or(0);
            object.trashed = row[5].boolean(false);
            object.parent = row[6].text();
            break;
    }
    return object;
}

// The cloud's change tag of a record, with the date of the version it tags.
void keepRecord(Database& database, const std::string& id, const std::string& changeTag,
                double modified) {
    // INSERT OR REPLACE leaves one row per id, holding the latest tag and date.
    database.execute(
        "INSERT OR REPLACE INTO CloudRecord (id, changeTag, modified) VALUES (?, ?, ?)",
        {DatabaseValue::fromString(id), DatabaseValue::fromString(changeTag),
         DatabaseValue::fromFloat(modified)});
}

// The date of the version the cloud holds of a record; none when it holds none, or when an
// earlier version wrote its change tag without the date.
std::optional<double> cloudVersionModified(Database& database, const std::string& id) {
    const auto result = database.execute("SELECT modified FROM CloudRecord WHERE id = ?",
                                         {DatabaseValue::fromString(id)});
    if (result.rows.empty()) {
        return std::nullopt;
    }
    return result.rows[0][0].real();
}

// Whether rows or placeholders, trashed or not, still belong to the notebook `id`.
bool holdsChildren(Database& database, const std::string& id) {
    const auto notebook = DatabaseValue::fromString(id);
    // LIMIT 1 stops at the first match in either table; any row means the notebook still holds
    // something.
    return !database
                .execute(
                    "SELECT 1 FROM NotebookRow WHERE notebook = ? UNION ALL SELECT 1 FROM "
                    "Placeholder WHERE notebook = ? LIMIT 1",
                    {notebook, notebook})
                .rows.empty();
}

// Rows and placeholders before notebooks, notebooks before folders: an object's deletion is
// weighed once the deletions of what it held are written.
int deletionRank(EntityKind kind) {
    switch (kind) {
        case EntityKind::placeholder:
        case EntityKind::notebookRow:
            return 0;
        case EntityKind::notebook:
            return 1;
        case EntityKind::folder:
            return 2;
    }
    return 0;
}

std::optional<StoredObject> readObject(Database& database, EntityKind kind, const std::string& id) {
    const auto result = database.execute(selectOne(kind), {DatabaseValue::fromString(id)});
    // None when the object is not in its table.
    if (result.rows.empty()) {
        return std::nullopt;
    }
    return objectFromRow(kind, result.rows.front());
}

}  // namespace

NotebookMirrorFile::NotebookMirrorFile(std::filesystem::path path, Env& env)
    : file_(std::move(path), env) {}

Database& NotebookMirrorFile::database() {
    // Every accessor below reaches the database through this.
    return file_.openUnlocked();
}

// Only changes with a seq above `after` come back, oldest first; rows with an unknown entity name
// are dropped.
std::vector<MirrorChange> NotebookMirrorFile::pendingChanges(int64_t after) {
    std::vector<MirrorChange> changes;
    for (const auto& row :
         database()
             .execute("SELECT seq, id, entity, deleted, modified FROM CloudChange "
                      "WHERE seq > ? ORDER BY seq",
                      {DatabaseValue::fromInt64(after)})
             .rows) {
        const auto kind = kindNamed(row[2].text().value_or(""));
        if (!kind) {
            continue;
        }
        changes.push_back({.kind = *kind,
                           .id = row[1].text().value_or(""),
                           .deleted = row[3].boolean(false),
                           .modified = row[4].real().value_or(0),
                           .seq = row[0].number().value_or(0)});
    }
    return changes;
}

std::optional<StoredObject> NotebookMirrorFile::object(EntityKind kind, const std::string& id) {
    return readObject(database(), kind, id);
}

std::optional<std::string> NotebookMirrorFile::changeTag(const std::string& id) {
    const auto result = database().execute("SELECT changeTag FROM CloudRecord WHERE id = ?",
                                           {DatabaseValue::fromString(id)});
    // None when no tag was kept; a null tag column also reads as none.
    if (result.rows.empty()) {
        return std::nullopt;
    }
    return result.rows[0][0].text();
}

std::optional<double> NotebookMirrorFile::recordModified(const std::string& id) {
    return cloudVersionModified(database(), id);
}

void NotebookMirrorFile::forgetChangeTag(const std::string& id) {
    database().execute("DELETE FROM CloudRecord WHERE id = ?", {DatabaseValue::fromString(id)});
}

// Looks up by id alone and takes the first row returned. An unknown entity name reads as no
// change.
std::optional<MirrorChange> NotebookMirrorFile::pendingChange(const std::string& id) {
    const auto result =
        database().execute("SELECT seq, entity, deleted, modified FROM CloudChange WHERE id = ?",
                           {DatabaseValue::fromString(id)});
    if (result.rows.empty()) {
        return std::nullopt;
    }
    const auto& row = result.rows.front();
    const auto kind = kindNamed(row[1].text().value_or(""));
    if (!kind) {
        return std::nullopt;
    }
    return MirrorChange{.kind = *kind,
                        .id = id,
                        .deleted = row[2].boolean(false),
                        .modified = row[3].real().value_or(0),
                        .seq = row[0].number().value_or(0)};
}

// Runs in one transaction. Each confirmation deletes the change only if its seq still matches, so
// a change for that id stored under a different seq stays queued. With a tag the record is kept;
// without one it is forgotten.
void NotebookMirrorFile::confirm(const std::vector<Confirmation>& confirmations) {
    if (confirmations.empty()) {
        return;
    }
    Database& db = database();
    WriteTransaction transaction(db);
    for (const auto& [id, seq, changeTag, modified] : confirmations) {
        db.execute("DELETE FROM CloudChange WHERE id = ? AND seq = ?",
                   {DatabaseValue::fromString(id), DatabaseValue::fromInt64(seq)});
        if (changeTag) {
            keepRecord(db, id, *changeTag, modified);
        } else {
            db.execute("DELETE FROM CloudRecord WHERE id = ?", {DatabaseValue::fromString(id)});
        }
    }
    transaction.commit();
}

// Merges a fetched batch in one transaction, saves first and then deletions. It reports the ids
// whose local state was kept and whether any stored object changed.
AppliedBatch NotebookMirrorFile::apply(const FetchedBatch& batch) {
    AppliedBatch applied;
    Database& db = database();
    WriteTransaction transaction(db);
    const auto localChange = [this](const std::string& id) { return pendingChange(id); };
    const auto dropChange = [&](const std::string& id) {
        db.execute("DELETE FROM CloudChange WHERE id = ?", {DatabaseValue::fromString(id)});
    };
    for (const FetchedObject& fetched : batch.saves) {
        const StoredObject& incoming = fetched.object;
        // The fetched tag and date are stored even when the local change wins below, so
        // CloudRecord always holds the latest fetched version.
        keepRecord(db, incoming.id, fetched.changeTag, fetched.modified);
        const auto existing = readObject(db, incoming.kind, incoming.id);
        if (const auto local = localChange(incoming.id)) {
            // A local deletion keeps a tie, as a fetched deletion always wins on the other side.
            const bool wins = local->deleted || !existing
                                  ? fetched.modified > local->modified
                                  : fetchedWins(local->modified, valuesKey(*existing),
                                                fetched.modified, valuesKey(incoming));
            // Worked case: a local edit at 100 against a fetched save at 100 falls to fetchedWins
            // and its values keys. A local deletion at 100 against a fetched save at 100 keeps the
            // deletion, since only a strictly later fetched date wins.
            if (!wins) {
                applied.keptLocal.push_back(incoming.id);
                continue;
            }
            // The fetched version replaces the local change, so that change is no longer queued.
            dropChange(incoming.id);
        }
        StoredObject object = incoming;
        // An existing object keeps its seq, so its load order is unchanged. A new one takes the
        // table's highest seq plus one, or 1 in an empty table.
        if (existing) {
            object.seq = existing->seq;
        } else {
            const auto next = db.execute(std::string("SELECT coalesce(max(seq), 0) + 1 FROM ") +
                                         entityName(object.kind));
            object.seq = next.rows.at(0).at(0).number().value_or(1);
        }
        NotebookStoreFile::writeObject(db, object);
        applied.changed = true;
    }
    auto deletions = batch.deletions;
    // stable_sort keeps the batch order within each rank.
    std::stable_sort(deletions.begin(), deletions.end(),
                     [](const FetchedDeletion& left, const FetchedDeletion& right) {
                         return deletionRank(left.kind) < deletionRank(right.kind);
                     });
    for (const FetchedDeletion& deletion : deletions) {
        const auto& id = deletion.id;
        const auto existing = readObject(db, deletion.kind, id);
        const auto local = localChange(id);
        // When what is here was modified: its waiting change, or else the version the cloud
        // held, which a deletion sent without having fetched it may have removed.
        const auto here = local ? std::optional(local->modified) : cloudVersionModified(db, id);
        // The cloud record is dropped in every case; an object kept below goes up again as a new
        // record.
        db.execute("DELETE FROM CloudRecord WHERE id = ?", {DatabaseValue::fromString(id)});
        // Example: deleted at 100 on another machine and edited here at 120; since 120 > 100, the
        // object stays. With no deletion date or no date here, it does not count as edited later.
        const bool editedLater =
            existing && deletion.modified && here && *here > *deletion.modified;
        // A notebook is deleted with everything it holds, so rows still here are ones its
        // deleting machine did not know (added on another machine, or edited after the
        // deletion, or the notebook's creation undone there): it stays, by a change made now.
        const bool stillHolds =
            existing && deletion.kind == EntityKind::notebook && holdsChildren(db, id);
        if (editedLater || stillHolds) {
            // The object stays and goes up again, as a new record.
            const double modified =
                editedLater ? *here : std::max(here.value_or(0), secondsSince1970(dateNow()));
            // Skips a queued change that already carries this date. Otherwise INSERT OR REPLACE
            // queues the object as a non-deletion with this date.
            if (!local || local->modified != modified) {
                db.execute(
                    "INSERT OR REPLACE INTO CloudChange (id, entity, deleted, modified) VALUES "
                    "(?, ?, 0, ?)",
                    {DatabaseValue::fromString(id),
                     DatabaseValue::fromString(entityName(deletion.kind)),
                     DatabaseValue::fromFloat(modified)});
            }
            applied.keptLocal.push_back(id);
            continue;
        }
        // The deletion wins: any local change is dropped, and the object is removed only if it is
        // present.
        dropChange(id);
        if (existing) {
            NotebookStoreFile::deleteObject(db, deletion.kind, id);
            applied.changed = true;
        }
    }
    transaction.commit();
    return applied;
}

// Queues every stored object for upload and then forgets all cloud records, so each object goes up
// again without a change tag.
void NotebookMirrorFile::requeueAll() {
    Database& db = database();
    WriteTransaction transaction(db);
    // Per kind, the table name doubles as the entity value stored. coalesce gives date 0 to an
    // object the cloud holds no date for, OR IGNORE skips ids already queued, and rows are
    // inserted in seq order.
    for (const EntityKind kind : {EntityKind::folder, EntityKind::notebook, EntityKind::notebookRow,
                                  EntityKind::placeholder}) {
        // A change still waiting keeps its own date.
        db.execute(std::string("INSERT OR IGNORE INTO CloudChange (id, entity, modified) SELECT "
                               "o.id, ?, coalesce(r.modified, 0) FROM ") +
                       entityName(kind) +
                       " AS o LEFT JOIN CloudRecord AS r ON r.id = o.id ORDER BY o.seq",
                   {DatabaseValue::fromString(entityName(kind))});
    }
    // Cleared only after the inserts above, because they read the dates from this table.
    db.execute("DELETE FROM CloudRecord");
    transaction.commit();
}

// None when the zone has no saved state.
std::optional<std::string> NotebookMirrorFile::zoneState(const std::string& zone) {
    const auto result = database().execute("SELECT state FROM CloudZone WHERE zone = ?",
                                           {DatabaseValue::fromString(zone)});
    if (result.rows.empty()) {
        return std::nullopt;
    }
    return result.rows[0][0].text();
}

void NotebookMirrorFile::saveZoneState(const std::string& zone, const std::string& state) {
    database().execute("INSERT OR REPLACE INTO CloudZone (zone, state) VALUES (?, ?)",
                       {DatabaseValue::fromString(zone), DatabaseValue::fromString(state)});
}

void NotebookMirrorFile::forgetZoneState(const std::string& zone) {
    database().execute("DELETE FROM CloudZone WHERE zone = ?", {DatabaseValue::fromString(zone)});
}

// A later date wins outright; on a tie the larger values key wins, judged the same way whichever
// side compares. For example, 5 against 7 means the fetched side wins, while 7 against 7 compares
// the keys.
bool NotebookMirrorFile::fetchedWins(double localModified, const std::string& localValues,
                                     double fetchedModified, const std::string& fetchedValues) {
    if (fetchedModified != localModified) {
        return fetchedModified > localModified;
    }
    return fetchedValues > localValues;
}

std::string NotebookMirrorFile::valuesKey(const StoredObject& object) {
    // Every attribute, each with its length, so that no two versions share a key.
    std::string key;
    const auto add = [&key](const std::string& part) {
        // For example, a name "ab" adds "2:ab", and empty text adds "0:".
        key += std::to_string(part.size());
        key += ':';
        key += part;
    };
    add(object.name);
    add(object.text);
    add(object.trashed ? "1" : "0");
    add(std::to_string(object.itemOrder));
    add(std::to_string(object.type));
    char created[32];
    // Six decimals fix the text of created, so equal dates give equal keys.
    std::snprintf(created, sizeof created, "%.6f", object.created);
    add(created);
    add(object.parent.value_or(""));
    return key;
}

}  // namespace korvane
