/*
 * Stores accounts, zones and records in PostgreSQL tables and numbers every change with a counter
 * in the single account row. Requests are serialized on one connection owned by Impl.
 * transaction() wraps each body in BEGIN and COMMIT, rolling back on failure and retrying once on
 * a connection that went stale while idle. Writes lock the account row first and then call
 * pg_notify, so the change numbers commit in order and listeners are woken. Reads run in a
 * repeatable-read snapshot, so the changes and the token they return agree. Deleted records stay
 * as tombstone rows so that fetches by change number can report them. knownAccount lets every
 * request notice when the tables were set up again under it.
 */
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"

#include <map>
#include <mutex>
#include <set>

#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresListener.h"

namespace korvane::cloud {
namespace {

using P = PostgresParameter;

// Taken by every first use, so that two processes setting up one database wait for each other.
constexpr int64_t schemaLockKey = 0x4b6f7276616e6531;  // "Korvane1"

// korvane_account holds exactly one row, enforced by one = 1. Its last_change starts at 0 and is
// raised before each use, so the first change is numbered 1. The index serves fetchZoneChanges,
// which reads one zone ordered by change.
constexpr const char* schemaSQL = R"SQL(
CREATE TABLE korvane_schema(version integer NOT NULL);
CREATE TABLE korvane_account(
    one integer PRIMARY KEY CHECK (one = 1), identifier text, key_check text,
    last_change bigint NOT NULL);
INSERT INTO korvane_account(one, last_change) VALUES (1, 0);
CREATE TABLE korvane_zones(
    owner text NOT NULL, name text NOT NULL, present boolean NOT NULL,
    removed_by_user boolean NOT NULL, last_change bigint NOT NULL, PRIMARY KEY (owner, name));
CREATE TABLE korvane_zone_deletions(
    change bigint PRIMARY KEY, owner text NOT NULL, name text NOT NULL,
    reason integer NOT NULL, device text NOT NULL);
CREATE TABLE korvane_records(
    owner text NOT NULL, zone text NOT NULL, name text NOT NULL, type text NOT NULL,
    plain text NOT NULL, sealed bytea NOT NULL, created bigint NOT NULL,
    modified bigint NOT NULL, change bigint NOT NULL, device text NOT NULL,
    deleted boolean NOT NULL, PRIMARY KEY (owner, zone, name));
CREATE INDEX korvane_records_by_change ON korvane_records(owner, zone, change);
)SQL";

// readItem reads these by position 0 to 9, so the order here and there must match.
constexpr const char* recordColumns =
    "owner, zone, name, type, plain, sealed, created, modified, change, deleted";

// Truncates to whole milliseconds, so 1.5009 s becomes 1500.
int64_t toMilliseconds(Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}
Date fromMilliseconds(int64_t value) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(value)));
}

struct StoredItem {
    StoredRecord record;
    bool deleted = false;
};

// The change tag is the change number as text, so change 42 gives the tag "42".
StoredItem readItem(const PostgresResult& rows, int row) {
    StoredItem item;
    item.record.recordID =
        RecordID{rows.text(row, 2),
                 RecordZoneID{.zoneName = rows.text(row, 1), .ownerName = rows.text(row, 0)}};
    item.record.recordType = rows.text(row, 3);
    item.record.plainValues = rows.text(row, 4);
    item.record.sealedValues = rows.bytes(row, 5);
    item.record.creationDate = fromMilliseconds(rows.integer(row, 6));
    item.record.modificationDate = fromMilliseconds(rows.integer(row, 7));
    item.record.changeTag = std::to_string(rows.integer(row, 8));
    item.deleted = rows.boolean(row, 9);
    return item;
}

}  // namespace

struct PostgresStore::Impl {
    PostgresAddress address;
    Options options;
    // Serializes requests; the connection is replaced after it was lost.
    std::mutex mutex;
    // Guards the pointer for cancelRequest(), which comes from another thread.
    std::mutex connectionMutex;
    std::unique_ptr<PostgresConnection> connection;
    // The account this connection found or made; guarded by `mutex`.
    std::optional<std::string> knownAccount;

    // Builds a new connection when there is none or the old one closed. The connect happens
    // outside connectionMutex, so a slow connect does not block cancelRequest(). Only the pointer
    // swap, which destroys the old connection, is guarded.
    PostgresConnection& db() {
        if (!connection || !connection->isOpen()) {
            auto fresh = std::make_unique<PostgresConnection>(address);
            std::lock_guard lock(connectionMutex);
            connection = std::move(fresh);
        }
        return *connection;
    }

    template <typename Body>
    auto transaction(const char* begin, Body body) {
        std::lock_guard lock(mutex);
        // Read before db(), which may replace the connection.
        const bool reused = connection && connection->isOpen();
        auto* opened = &db();
        try {
            opened->execute(begin);
        } catch (const CloudError&) {
            // A connection left idle since an earlier request may have been ended by the
            // server meanwhile (a restart): its first statement then only brings that old
            // news. Nothing was sent yet, so a new connection tries once more.
            if (!reused || opened->isOpen()) {
                // Retrying is only worth it for a connection that had been idle and is now closed.
                // A fresh connection, or one that is still open, failed for a real reason.
                throw;
            }
            opened = &db();
            opened->execute(begin);
        }
        // From here on this shadows the member `connection`.
        auto& connection = *opened;
        try {
            // The body's result is handed back only after COMMIT succeeds. A failing COMMIT lands
            // in the catch below like any other error.
            auto result = body(connection);
            connection.execute("COMMIT");
            return result;
        } catch (...) {
            // ROLLBACK is skipped on a lost connection, where sending it could only fail again.
            if (connection.isOpen()) {
                try {
                    connection.execute("ROLLBACK");
                } catch (const CloudError&) {
                    // The first error is the one to report.
                }
            }
            // Rethrowing inside a try inspects the current exception. Any notAuthenticated error
            // is replaced by goneError(), so every caller sees the same text naming the address
            // and the account. Everything else propagates unchanged.
            try {
                throw;
            } catch (const CloudError& error) {
                if (error.code() == code::notAuthenticated) {
                    throw goneError();
                }
            }
            throw;
        }
    }

    // A write: locks the account's row first, so that change numbers commit in order, and
    // signals at commit unless told not to.
    template <typename Body>
    auto write(Body body, bool signal, const std::string& device) {
        // FOR UPDATE holds the account row until commit or rollback. Concurrent writers therefore
        // queue here before taking change numbers from that same row.
        return transaction("BEGIN", [&](PostgresConnection& connection) {
            checkAccount(connection.execute(
                "SELECT identifier FROM korvane_account WHERE one = 1 FOR UPDATE", {}));
            auto result = body(connection);
            // pg_notify inside the transaction is delivered only when it commits. Its payload is
            // the writing device.
            if (signal) {
                connection.execute("SELECT pg_notify($1, $2)",
                                   {P::text(changeChannel), P::text(device)});
            }
            return result;
        });
    }

    // Once the store has an account, the account's row must still name it: tables dropped
    // and set up again by another machine meanwhile (after the database was dropped and
    // created again) hold another account, or none yet.
    void checkAccount(const PostgresResult& rows) const {
        // Until account() or createAccount() has recorded an account, there is nothing to compare
        // against.
        if (!knownAccount) {
            return;
        }
        // No row, a null identifier or a different identifier all mean the tables are no longer
        // the ones this store saw.
        if (rows.rows() == 0 || rows.isNull(0, 0) || rows.text(0, 0) != *knownAccount) {
            throw goneError();
        }
    }

    // One text for the store's going, whichever request met it first and how: the account
    // it names tells one going from the next.
    CloudError goneError() const {
        return CloudError(code::notAuthenticated, "the store at " + address.displayText() +
                                                      " no longer holds the account " +
                                                      knownAccount.value_or("it had") +
                                                      ": its tables were dropped, or set up again");
    }

    // A read sees one snapshot: its changes and the token it returns agree.
    template <typename Body>
    auto read(Body body) {
        return transaction("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", body);
    }

    // The advisory lock lasts until the transaction ends. A second process waits here, then finds
    // the table already created.
    void setUpSchema() {
        transaction("BEGIN", [&](PostgresConnection& connection) {
            connection.execute("SELECT pg_advisory_xact_lock($1)", {P::integer(schemaLockKey)});
            const auto exists =
                connection.execute("SELECT to_regclass('korvane_schema') IS NOT NULL", {});
            // to_regclass yields null for a missing table, so the comparison is false on a fresh
            // database.
            if (!exists.boolean(0, 0)) {
                connection.execute(schemaSQL);
                connection.execute("INSERT INTO korvane_schema(version) VALUES ($1)",
                                   {P::integer(schemaVersion)});
                // A value is returned because transaction() stores the body's result before
                // COMMIT, which a void body could not give.
                return 0;
            }
            const auto version = connection.execute("SELECT max(version) FROM korvane_schema", {});
            // Only a higher recorded version is refused; an equal version passes.
            if (version.integer(0, 0) > schemaVersion) {
                throw CloudError(code::badDatabase,
                                 "the database " + address.displayText() +
                                     " was set up by a newer version of Korvane");
            }
            // Upgrades from earlier versions go here, each raising the recorded version.
            return 0;
        });
    }

    // Takes the next number: a row at 41 becomes 42 and 42 is returned. In writes the row lock is
    // already held.
    static ChangeToken nextChange(PostgresConnection& connection) {
        return connection
            .execute(
                "UPDATE korvane_account SET last_change = last_change + 1 WHERE one = 1 "
                "RETURNING last_change",
                {})
            .integer(0, 0);
    }

    static ChangeToken lastChange(PostgresConnection& connection) {
        return connection.execute("SELECT last_change FROM korvane_account WHERE one = 1", {})
            .integer(0, 0);
    }

    // The zone's state: none when it never existed, else (present, removed by the user).
    static std::optional<std::pair<bool, bool>> zoneState(PostgresConnection& connection,
                                                          const RecordZoneID& zone) {
        const auto rows = connection.execute(
            "SELECT present, removed_by_user FROM korvane_zones WHERE owner = $1 AND name = $2",
            {P::text(zone.ownerName), P::text(zone.zoneName)});
        // No row means the zone was never saved or removed.
        if (rows.rows() == 0) {
            return std::nullopt;
        }
        return std::make_pair(rows.boolean(0, 0), rows.boolean(0, 1));
    }

    // Raising the zone's last_change is what makes fetchDatabaseChanges list the zone after a
    // given token.
    static void touchZone(PostgresConnection& connection, const RecordZoneID& zone,
                          ChangeToken change) {
        connection.execute(
            "UPDATE korvane_zones SET last_change = $1 WHERE owner = $2 AND name = $3",
            {P::integer(change), P::text(zone.ownerName), P::text(zone.zoneName)});
    }

    // One change number covers both the zone row and its deletion entry. The zone's records are
    // removed outright, with no tombstones. The upsert also records a zone never seen before. The
    // int8 parameter is compared with 0 because parameters can only be text, bytes or int8, not
    // boolean.
    static void dropZone(PostgresConnection& connection, const RecordZoneID& zone,
                         ZoneDeletionReason reason, const std::string& device, bool byUser) {
        const ChangeToken change = nextChange(connection);
        connection.execute("DELETE FROM korvane_records WHERE owner = $1 AND zone = $2",
                           {P::text(zone.ownerName), P::text(zone.zoneName)});
        connection.execute(
            "INSERT INTO korvane_zones(owner, name, present, removed_by_user, last_change) "
            "VALUES ($1, $2, false, $3::int8 <> 0, $4) ON CONFLICT (owner, name) DO UPDATE SET "
            "present = false, removed_by_user = excluded.removed_by_user, "
            "last_change = excluded.last_change",
            {P::text(zone.ownerName), P::text(zone.zoneName), P::integer(byUser ? 1 : 0),
             P::integer(change)});
        connection.execute(
            "INSERT INTO korvane_zone_deletions(change, owner, name, reason, device) "
            "VALUES ($1, $2, $3, $4, $5)",
            {P::integer(change), P::text(zone.ownerName), P::text(zone.zoneName),
             P::integer(static_cast<int64_t>(reason)), P::text(device)});
    }

    static std::optional<StoredItem> findItem(PostgresConnection& connection, const RecordID& id) {
        const auto rows = connection.execute(
            std::string("SELECT ") + recordColumns +
                " FROM korvane_records WHERE owner = $1 AND zone = $2 AND name = $3",
            {P::text(id.zoneID.ownerName), P::text(id.zoneID.zoneName), P::text(id.recordName)});
        if (rows.rows() == 0) {
            return std::nullopt;
        }
        return readItem(rows, 0);
    }

    // Zone states and touched zones of one write transaction: nothing else changes them
    // meanwhile, since every writer holds the account's row.
    struct BatchZones {
        // A zone found missing stores nullopt too, so it is not looked up again within the batch.
        std::map<RecordZoneID, std::optional<std::pair<bool, bool>>> states;
        std::set<RecordZoneID> touched;
    };

    // Saves one record in one round trip: the counter's next number and the row together. An
    // existing record is replaced only when the change tags match, a deleted one only by a
    // save without a change tag; otherwise no row comes back (the number taken is left unused,
    // which tokens do not mind), and a second look tells which of the two it was.
    SaveResult saveOne(PostgresConnection& connection, const RecordSave& save,
                       const std::string& device, BatchZones& zones) {
        const auto& zoneID = save.recordID.zoneID;
        // contains() is needed because a stored nullopt is a valid, cached answer.
        if (!zones.states.contains(zoneID)) {
            zones.states[zoneID] = zoneState(connection, zoneID);
        }
        const auto& zone = zones.states[zoneID];
        // Never existed gives zoneNotFound. Removed with removed_by_user set gives
        // userDeletedZone. Deleted by a device gives zoneNotFound.
        if (!zone || !zone->first) {
            if (zone && zone->second) {
                return CloudError(code::userDeletedZone, "the user deleted the zone");
            }
            return CloudError(code::zoneNotFound, "zone not found");
        }
        // Change numbers start at 1, so -1 matches no stored row. A malformed tag therefore ends
        // as serverRecordChanged.
        int64_t tag = -1;
        if (save.changeTag) {
            try {
                tag = std::stoll(*save.changeTag);
            } catch (const std::exception&) {
                // Not one of ours: it matches no record.
            }
        }
        // Rounded through milliseconds so the returned modificationDate equals what readItem later
        // reads back.
        const Date now = fromMilliseconds(toMilliseconds(options.clock->now()));
        // A new name is inserted with created and modified both set to $7. On conflict, a
        // tombstone is replaced only when the save had no tag ($10 = 0), keeping the new creation
        // date. A live row is replaced only when its change equals the tag: stored change 17 with
        // tag "17" updates to, say, 23 and returns "23", while tag "16" returns no row.
        const auto rows = connection.execute(
            "WITH counter AS (UPDATE korvane_account SET last_change = last_change + 1 "
            "WHERE one = 1 RETURNING last_change) "
            "INSERT INTO korvane_records(owner, zone, name, type, plain, sealed, created, "
            "modified, change, device, deleted) "
            "SELECT $1, $2, $3, $4, $5, $6, $7, $7, last_change, $8, false FROM counter "
            "ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, "
            "plain = excluded.plain, sealed = excluded.sealed, created = CASE WHEN "
            "korvane_records.deleted THEN excluded.created ELSE korvane_records.created END, "
            "modified = excluded.modified, change = excluded.change, device = excluded.device, "
            "deleted = false WHERE CASE WHEN korvane_records.deleted THEN $10 = 0 "
            "ELSE korvane_records.change = $9 END "
            "RETURNING change, created",
            {P::text(zoneID.ownerName), P::text(zoneID.zoneName), P::text(save.recordID.recordName),
             P::text(save.recordType), P::text(save.plainValues), P::bytes(save.sealedValues),
             P::integer(toMilliseconds(now)), P::text(device), P::integer(tag),
             P::integer(save.changeTag ? 1 : 0)});
        // With no row returned, a tagged save that met a tombstone reports unknownItem. A tag that
        // did not match, or a save without a tag that met a live row, reports serverRecordChanged.
        if (rows.rows() == 0) {
            if (save.changeTag) {
                const auto deleted = connection.execute(
                    "SELECT deleted FROM korvane_records WHERE owner = $1 AND zone = $2 AND "
                    "name = $3",
                    {P::text(zoneID.ownerName), P::text(zoneID.zoneName),
                     P::text(save.recordID.recordName)});
                if (deleted.rows() > 0 && deleted.boolean(0, 0)) {
                    return CloudError(code::unknownItem, "the record was deleted on the server");
                }
            }
            return CloudError(code::serverRecordChanged, "the record was changed on the server");
        }
        // Only successful saves mark their zone as changed.
        zones.touched.insert(zoneID);
        return StoredRecord{
            .recordType = save.recordType,
            .recordID = save.recordID,
            .plainValues = save.plainValues,
            .sealedValues = save.sealedValues,
            .creationDate = fromMilliseconds(rows.integer(0, 1)),
            .modificationDate = now,
            .changeTag = std::to_string(rows.integer(0, 0)),
        };
    }

    std::vector<SaveResult> saveBatch(const std::vector<RecordSave>& saves,
                                      const std::string& device) {
        return write(
            [&](PostgresConnection& connection) {
                BatchZones zones;
                std::vector<SaveResult> results;
                for (const auto& save : saves) {
                    results.push_back(saveOne(connection, save, device, zones));
                }
                // After the saves this is the highest number the batch took, including unused
                // ones. Each touched zone is updated once instead of once per record.
                const ChangeToken last = lastChange(connection);
                for (const auto& zone : zones.touched) {
                    touchZone(connection, zone, last);
                }
                return results;
            },
            true, device);
    }

    static std::optional<CloudError> deleteOne(PostgresConnection& connection, const RecordID& id,
                                               const std::string& device,
                                               const std::string& sealed) {
        // Unlike saveOne, a zone removed by the user also reports zoneNotFound here.
        const auto zone = zoneState(connection, id.zoneID);
        if (!zone || !zone->first) {
            return CloudError(code::zoneNotFound, "zone not found");
        }
        const auto existing = findItem(connection, id);
        if (!existing || existing->deleted) {
            return CloudError(code::unknownItem, "record not found");
        }
        const ChangeToken change = nextChange(connection);
        // The row stays as a tombstone: plain text is emptied, sealed is replaced by the caller's
        // value, and a new change number lets fetches report the deletion.
        connection.execute(
            "UPDATE korvane_records SET plain = '', sealed = $6, change = $1, "
            "device = $2, deleted = true WHERE owner = $3 AND zone = $4 AND name = $5",
            {P::integer(change), P::text(device), P::text(id.zoneID.ownerName),
             P::text(id.zoneID.zoneName), P::text(id.recordName), P::bytes(sealed)});
        touchZone(connection, id.zoneID, change);
        return std::nullopt;
    }
};

PostgresStore::PostgresStore(const PostgresAddress& address) : PostgresStore(address, Options{}) {}

PostgresStore::PostgresStore(const PostgresAddress& address, Options options)
    : impl_(std::make_unique<Impl>()) {
    impl_->address = address;
    impl_->options = options;
    // Construction fails with CloudError when the server cannot be reached or holds a newer
    // schema.
    impl_->setUpSchema();
}

PostgresStore::~PostgresStore() = default;

void PostgresStore::cancelRequest() {
    // Takes only connectionMutex, not the request mutex, so it can run while another thread's
    // request holds that mutex.
    std::lock_guard lock(impl_->connectionMutex);
    if (impl_->connection) {
        impl_->connection->cancel();
    }
}

std::optional<CloudAccount> PostgresStore::account() {
    return impl_->read([&](PostgresConnection& connection) -> std::optional<CloudAccount> {
        const auto rows = connection.execute(
            "SELECT identifier, key_check FROM korvane_account WHERE identifier IS NOT NULL", {});
        if (rows.rows() == 0) {
            return std::nullopt;
        }
        // From here on every write and database fetch checks the account row against this
        // identifier.
        impl_->knownAccount = rows.text(0, 0);
        return CloudAccount{rows.text(0, 0), rows.text(0, 1)};
    });
}

CloudAccount PostgresStore::createAccount(const CloudAccount& account) {
    return impl_->write(
        [&](PostgresConnection& connection) {
            // coalesce keeps an identifier already stored. A second machine creating an account
            // gets the first one's account back, and RETURNING reports the stored values.
            const auto rows = connection.execute(
                "UPDATE korvane_account SET identifier = coalesce(identifier, $1), "
                "key_check = coalesce(key_check, $2) WHERE one = 1 "
                "RETURNING identifier, key_check",
                {P::text(account.identifier), P::text(account.keyCheck)});
            impl_->knownAccount = rows.text(0, 0);
            return CloudAccount{rows.text(0, 0), rows.text(0, 1)};
        },
        false, "");
}

void PostgresStore::saveZone(const RecordZoneID& zone, const std::string& device) {
    impl_->write(
        [&](PostgresConnection& connection) {
            const ChangeToken change = Impl::nextChange(connection);
            // Also revives a zone that was deleted or removed, clearing removed_by_user so saves
            // are accepted again.
            connection.execute(
                "INSERT INTO korvane_zones(owner, name, present, removed_by_user, last_change) "
                "VALUES ($1, $2, true, false, $3) ON CONFLICT (owner, name) DO UPDATE SET "
                "present = true, removed_by_user = false, last_change = excluded.last_change",
                {P::text(zone.ownerName), P::text(zone.zoneName), P::integer(change)});
            return 0;
        },
        true, device);
}

void PostgresStore::deleteZone(const RecordZoneID& zone, const std::string& device) {
    impl_->write(
        [&](PostgresConnection& connection) {
            const auto state = Impl::zoneState(connection, zone);
            if (!state || !state->first) {
                throw CloudError(code::zoneNotFound, "zone not found");
            }
            // byUser is false here, so later saves into this zone report zoneNotFound rather than
            // userDeletedZone.
            Impl::dropZone(connection, zone, ZoneDeletionReason::deleted, device, false);
            return 0;
        },
        true, device);
}

void PostgresStore::removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) {
    impl_->write(
        [&](PostgresConnection& connection) {
            // byUser is true, so later saves into the zone report userDeletedZone. The empty
            // device means every device's fetch reports the deletion.
            Impl::dropZone(connection, zone, reason, "", true);
            return 0;
        },
        true, "");
}

std::vector<SaveResult> PostgresStore::saveRecords(const std::vector<RecordSave>& saves,
                                                   const std::string& device) {
    // One transaction for the whole batch: one commit, and a record costs one round trip.
    try {
        return impl_->saveBatch(saves, device);
    } catch (const CloudError& error) {
        // Only a full disk gets the record-by-record retry; every other error ends the call.
        if (error.code() != code::quotaExceeded) {
            throw;
        }
    }
    // A full disk rolled the batch back: record by record, the ones that fit are kept.
    std::vector<SaveResult> results;
    for (const auto& save : saves) {
        try {
            // Each record gets its own transaction and commit, so a record that does not fit fails
            // alone.
            results.push_back(impl_->saveBatch({save}, device)[0]);
        } catch (const CloudError& error) {
            if (error.code() != code::quotaExceeded) {
                throw;
            }
            // The quota error becomes this record's result, and the loop goes on with the next
            // record.
            results.emplace_back(error);
        }
    }
    return results;
}

std::vector<std::optional<CloudError>> PostgresStore::deleteRecords(
    const std::vector<RecordID>& ids, const std::string& device,
    const std::vector<std::string>& sealedValues) {
    return impl_->write(
        [&](PostgresConnection& connection) {
            std::vector<std::optional<CloudError>> results;
            for (size_t i = 0; i < ids.size(); ++i) {
                results.push_back(
                    Impl::deleteOne(connection, ids[i], device,
                                    i < sealedValues.size() ? sealedValues[i] : std::string()));
            }
            return results;
        },
        true, device);
}

DatabaseChanges PostgresStore::fetchDatabaseChanges(ChangeToken since, const std::string& device) {
    return impl_->read([&](PostgresConnection& connection) {
        // Each fetch starts here: it is where a store set up again meanwhile is noticed.
        impl_->checkAccount(
            connection.execute("SELECT identifier FROM korvane_account WHERE one = 1", {}));
        DatabaseChanges changes;
        const auto deletions = connection.execute(
            "SELECT owner, name, reason FROM korvane_zone_deletions "
            "WHERE change > $1 AND device <> $2 ORDER BY change",
            {P::integer(since), P::text(device)});
        for (int row = 0; row < deletions.rows(); ++row) {
            changes.deletions.push_back(
                {RecordZoneID{.zoneName = deletions.text(row, 1),
                              .ownerName = deletions.text(row, 0)},
                 static_cast<ZoneDeletionReason>(deletions.integer(row, 2))});
        }
        const auto zones = connection.execute(
            "SELECT owner, name FROM korvane_zones WHERE present AND last_change > $1 "
            "ORDER BY owner COLLATE \"C\", name COLLATE \"C\"",
            {P::integer(since)});
        for (int row = 0; row < zones.rows(); ++row) {
            changes.modifications.push_back(
                RecordZoneID{.zoneName = zones.text(row, 1), .ownerName = zones.text(row, 0)});
        }
        // The snapshot's last change number; the next fetch passes it back as since.
        changes.token = Impl::lastChange(connection);
        return changes;
    });
}

ZoneChangesPage PostgresStore::fetchZoneChanges(const RecordZoneID& zone, ChangeToken since,
                                                size_t limit, const std::string& device) {
    return impl_->read([&](PostgresConnection& connection) {
        const auto state = Impl::zoneState(connection, zone);
        if (!state || !state->first) {
            throw CloudError(code::zoneNotFound, "zone not found");
        }
        // Asking for limit + 1 rows shows whether another page follows. With limit 100, a 101st
        // row sets moreComing.
        const auto rows = connection.execute(
            std::string("SELECT ") + recordColumns +
                " FROM korvane_records WHERE owner = $1 AND zone = $2 AND change > $3 "
                "AND device <> $4 ORDER BY change LIMIT $5",
            {P::text(zone.ownerName), P::text(zone.zoneName), P::integer(since), P::text(device),
             P::integer(static_cast<int64_t>(limit) + 1)});
        ZoneChangesPage page;
        ChangeToken lastDelivered = since;
        for (int row = 0; row < rows.rows(); ++row) {
            if (static_cast<size_t>(row) == limit) {
                page.moreComing = true;
                break;
            }
            auto item = readItem(rows, row);
            lastDelivered = rows.integer(row, 8);
            if (item.deleted) {
                page.deletions.push_back({item.record.recordID, item.record.recordType,
                                          std::move(item.record.sealedValues)});
            } else {
                page.modifications.push_back(std::move(item.record));
            }
        }
        // With more to come, the token is the last change delivered, so the next page starts right
        // after it. Otherwise it is the snapshot's last number, which skips numbers that were not
        // used in this zone. With limit 0, moreComing is set at once and the token stays since.
        page.token = page.moreComing ? lastDelivered : Impl::lastChange(connection);
        return page;
    });
}

std::shared_ptr<void> PostgresStore::subscribe(std::function<void()> signal) {
    // The returned pointer owns the listener. Creating it waits for the first attempt to listen,
    // and releasing it stops and joins the listener's thread.
    return std::make_shared<PostgresListener>(impl_->address, changeChannel, std::move(signal));
}

}  // namespace korvane::cloud
