#pragma once

#include <memory>
#include <string>

#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresAddress.h"

namespace korvane::cloud {

// A store in one database of a PostgreSQL server, reached through libpq. One database holds
// one account, as one file does, so the server's own access rules keep people apart.
//
// The store creates and upgrades its tables on first use, in one transaction under an
// advisory lock, and records their version. Each write transaction first locks the account's
// row (SELECT … FOR UPDATE) and takes its change numbers from the counter in that row, so
// numbers commit in order and a reader never passes a change that commits later. Inside the
// same transaction it sends a NOTIFY on one channel with the writer's device identifier, which
// the server delivers at commit; subscribers keep a LISTEN connection of their own.
//
// The saves of one saveRecords() call commit together, one round trip per record; after a
// full disk they are tried one by one, so that only the records that did not fit fail. Sealed
// values are stored as bytea. Errors carry the codes PostgresConnection describes; after a lost
// connection the next request connects again, and a connection that the server ended while it
// was idle (a restart) is replaced at once, before anything was sent on it.
//
// Once the store found or made its account, every write and every fetch checks that the
// account's row still names it: a database dropped and created again, or tables dropped, give
// 9 (the tables missing, or set up again by another machine with another account or none),
// and opening the store again sets the tables up as on first use.
class PostgresStore final : public CloudStore {
  public:
    struct Options {
        Clock* clock = &Clock::system();
    };

    // Connects and sets up the tables. Throws CloudError: 3 when the server cannot be
    // reached, 24 when the database holds tables of a newer version.
    explicit PostgresStore(const PostgresAddress& address, Options options);
    explicit PostgresStore(const PostgresAddress& address);
    ~PostgresStore() override;

    std::optional<CloudAccount> account() override;
    CloudAccount createAccount(const CloudAccount& account) override;
    void saveZone(const RecordZoneID& zone, const std::string& device) override;
    void deleteZone(const RecordZoneID& zone, const std::string& device) override;
    void removeZone(const RecordZoneID& zone, ZoneDeletionReason reason) override;
    std::vector<SaveResult> saveRecords(const std::vector<RecordSave>& saves,
                                        const std::string& device) override;
    using CloudStore::deleteRecords;
    std::vector<std::optional<CloudError>> deleteRecords(
        const std::vector<RecordID>& ids, const std::string& device,
        const std::vector<std::string>& sealedValues) override;
    DatabaseChanges fetchDatabaseChanges(ChangeToken since, const std::string& device) override;
    ZoneChangesPage fetchZoneChanges(const RecordZoneID& zone, ChangeToken since, size_t limit,
                                     const std::string& device) override;
    // Keeps a LISTEN connection on a thread of its own. When that connection is lost it
    // connects again with back-off (1 s doubling up to 1 minute) and then signals at once,
    // since notifications sent in the gap are lost.
    std::shared_ptr<void> subscribe(std::function<void()> signal) override;
    // Cancels the request running now, from any thread; it fails with code 20.
    void cancelRequest() override;

    // The version of the tables this build writes.
    static constexpr int schemaVersion = 1;
    // The channel of the change signal.
    static constexpr const char* changeChannel = "korvane_changes";

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::cloud
