#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "EngineTestSupport.h"
#include "KorvaneKit/platform/cloud/AccountKey.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"
#include "PostgresTestServer.h"
#include "support/ForkedProcess.h"
#include "support/TemporaryDirectory.h"

namespace korvane::cloud {
namespace {

using namespace std::chrono_literals;
using korvane::testing::ForkedProcess;
using korvane::testing::PostgresTestServer;
using korvane::testing::ScopedEnvironment;

const RecordZoneID zone{"org.korvane.history.v2"};

RecordSave newSave(const std::string& name, const std::string& sealed = "sealed") {
    return RecordSave{.recordType = "history_encrypted",
                      .recordID = RecordID{name, zone},
                      .sealedValues = sealed};
}

int codeOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const CloudError& error) {
        return error.code();
    }
    return 0;
}

TEST(PostgresAddressTest, AsksForAVerifiedConnectionToAnyOtherHost) {
    ScopedEnvironment noMode("PGSSLMODE", std::nullopt);
    ScopedEnvironment noHost("PGHOST", std::nullopt);
    ScopedEnvironment noService("PGSERVICE", std::nullopt);
    struct Case {
        std::string uri;
        std::string sslmode;  // "" for none added
    };
    const std::vector<Case> cases{
        {"postgresql://db.example.org/korvane", "verify-full"},
        {"postgresql://alice@10.0.0.5:5433/alice", "verify-full"},
        {"postgresql://localhost,db.example.org/k", "verify-full"},
        // A name that only looks like a loopback address reaches whatever it resolves to.
        {"postgresql://127.db.example.org/k", "verify-full"},
        {"postgresql://localhost/k", ""},
        {"postgresql://127.0.0.1/k", ""},
        {"postgresql://[::1]/k", ""},
        {"postgresql:///k", ""},
        {"postgresql:///k?host=/run/postgresql", ""},
        {"postgresql://db.example.org/k?sslmode=require", "require"},
        {"postgres://db.example.org/k?sslmode=disable", "disable"},
    };
    for (const auto& test : cases) {
        const auto options = PostgresAddress::parse(test.uri).options();
        const auto found = options.find("sslmode");
        EXPECT_EQ(found == options.end() ? "" : found->second, test.sslmode) << test.uri;
        EXPECT_EQ(options.at("connect_timeout"), "10") << test.uri;
    }
    ScopedEnvironment mode("PGSSLMODE", "require");
    EXPECT_FALSE(
        PostgresAddress::parse("postgresql://db.example.org/k").options().contains("sslmode"))
        << "PGSSLMODE is libpq's to apply";
}

// A server that falls silent mid-request (a dropped network, a machine gone to sleep) would
// otherwise hold the request for hours: the system's keep-alive waits two hours, and data
// sent to no one is retried for a quarter of an hour.
TEST(PostgresAddressTest, GivesUpOnAServerThatFallsSilent) {
    struct Case {
        std::string uri;
        std::string option;
        std::string value;
    };
    const std::vector<Case> cases{
        {"postgresql://db.example.org/k", "keepalives_idle", "30"},
        {"postgresql://db.example.org/k", "keepalives_interval", "10"},
        {"postgresql://db.example.org/k", "keepalives_count", "3"},
        {"postgresql://db.example.org/k", "tcp_user_timeout", "60000"},
        {"postgresql://db.example.org/k?keepalives_idle=5", "keepalives_idle", "5"},
        {"postgresql://db.example.org/k?tcp_user_timeout=0", "tcp_user_timeout", "0"},
    };
    for (const auto& test : cases) {
        const auto options = PostgresAddress::parse(test.uri).options();
        const auto found = options.find(test.option);
        EXPECT_EQ(found == options.end() ? "(none)" : found->second, test.value)
            << test.uri << " " << test.option;
    }
}

TEST(PostgresAddressTest, RefusesPasswordsWithoutRepeatingThem) {
    for (const std::string uri :
         {"postgresql://alice:hunter2secret@db.example.org/alice",
          "postgresql://db.example.org/alice?password=hunter2secret",
          "postgresql://alice:hunter2secret@db.example.org:notaport/alice", "sqlite:/tmp/x"}) {
        try {
            PostgresAddress::parse(uri);
            ADD_FAILURE() << "accepted " << uri;
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), code::invalidArguments);
            EXPECT_EQ(std::string(error.what()).find("hunter2secret"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(
        PostgresAddress::parse("postgresql://alice@db.example.org:5433/history").displayText(),
        "postgresql://alice@db.example.org:5433/history");
}

TEST(PostgresConnectionTest, AnUnreachableServersMessageIsOneLine) {
    korvane::testing::TemporaryContainer container;
    uint16_t port = 0;
    {
        // A port that was free a moment ago: nothing listens there.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::close(probe);
    }
    try {
        PostgresConnection connection(PostgresAddress::parse(
            "postgresql://alice@127.0.0.1:" + std::to_string(port) + "/alice?sslmode=disable"));
        ADD_FAILURE() << "connected to a closed port";
    } catch (const CloudError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("Connection refused"), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos) << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << text;
    }
}

class PostgresStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = PostgresTestServer::shared();
        if (!server) {
            GTEST_SKIP() << PostgresTestServer::skipReason();
        }
        database = server->createDatabase();
    }
    PostgresAddress address() const { return PostgresAddress::parse(server->uri(database)); }
    std::unique_ptr<PostgresStore> connect() const {
        return std::make_unique<PostgresStore>(address());
    }

    // The failures these tests provoke are logged here, not in the user's own logs.
    korvane::testing::TemporaryContainer container;
    PostgresTestServer* server = nullptr;
    std::string database;
};

TEST_F(PostgresStoreTest, AnUnreachableServerIsATransientFailure) {
    EXPECT_EQ(
        codeOf([] { PostgresStore(PostgresAddress::parse("postgresql:///x?host=/nonexistent")); }),
        code::networkUnavailable);
    EXPECT_EQ(
        codeOf([&] { PostgresStore(PostgresAddress::parse(server->uri("no_such_database"))); }),
        code::networkUnavailable);
}

TEST_F(PostgresStoreTest, SetsUpItsTablesOnceAndRefusesANewerVersion) {
    std::vector<std::unique_ptr<ForkedProcess>> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(std::make_unique<ForkedProcess>([&](const auto& child) {
            child.waitForStart();
            connect()->saveZone(zone, "me");
            return 0;
        }));
    }
    for (auto& child : children) {
        child->start();
    }
    for (auto& child : children) {
        EXPECT_EQ(child->wait(), 0) << "first uses at once collided";
    }
    EXPECT_EQ(connect()->fetchDatabaseChanges(0, "other").token, 3);

    server->execute(database, "UPDATE korvane_schema SET version = version + 1");
    EXPECT_EQ(codeOf([&] { connect(); }), code::badDatabase);
}

TEST_F(PostgresStoreTest, EveryChangeOfFourWritersArrivesExactlyOnce) {
    connect()->saveZone(zone, "setup");
    constexpr int writers = 4, recordsEach = 60;
    std::vector<std::unique_ptr<ForkedProcess>> children;
    for (int writer = 0; writer < writers; ++writer) {
        children.push_back(std::make_unique<ForkedProcess>([&, writer](const auto& child) {
            auto store = connect();
            child.waitForStart();
            const std::string device = "writer" + std::to_string(writer);
            for (int i = 0; i < recordsEach; i += 3) {
                std::vector<RecordSave> saves;
                for (int j = i; j < i + 3; ++j) {
                    saves.push_back(newSave(device + "-" + std::to_string(j)));
                }
                for (const auto& result : store->saveRecords(saves, device)) {
                    if (!std::holds_alternative<StoredRecord>(result)) {
                        return 1;
                    }
                }
            }
            return 0;
        }));
    }
    for (auto& child : children) {
        child->start();
    }
    std::map<std::string, int> seen;
    ChangeToken token = 0;
    auto reader = connect();
    const auto fetchAll = [&] {
        for (bool more = true; more;) {
            const auto page = reader->fetchZoneChanges(zone, token, 7, "reader");
            for (const auto& record : page.modifications) {
                ++seen[record.recordID.recordName];
            }
            token = page.token;
            more = page.moreComing;
        }
    };
    std::atomic<bool> writing = true;
    std::thread fetcher([&] {
        while (writing) {
            fetchAll();
        }
    });
    for (auto& child : children) {
        EXPECT_EQ(child->wait(), 0);
    }
    writing = false;
    fetcher.join();
    fetchAll();
    EXPECT_EQ(seen.size(), static_cast<size_t>(writers * recordsEach));
    for (const auto& [name, count] : seen) {
        EXPECT_EQ(count, 1) << name;
    }
}

TEST_F(PostgresStoreTest, TheServerKeepsTwoPeoplesDatabasesApart) {
    server->execute("postgres", "CREATE ROLE alice_" + database + " LOGIN");
    server->execute("postgres", "CREATE ROLE bob_" + database + " LOGIN");
    const std::string alice = "alice_" + database, bob = "bob_" + database;
    const auto aliceDatabase = server->createDatabase(alice);
    const auto bobDatabase = server->createDatabase(bob);
    for (const auto& name : {aliceDatabase, bobDatabase}) {
        server->execute("postgres",
                        "REVOKE CONNECT, TEMPORARY ON DATABASE " + name + " FROM PUBLIC");
    }
    PostgresStore aliceStore(PostgresAddress::parse(server->uri(aliceDatabase, alice)));
    PostgresStore bobStore(PostgresAddress::parse(server->uri(bobDatabase, bob)));
    aliceStore.saveZone(zone, "alice-laptop");
    EXPECT_EQ(
        codeOf([&] { PostgresStore(PostgresAddress::parse(server->uri(bobDatabase, alice))); }),
        code::networkUnavailable);
    EXPECT_EQ(
        codeOf([&] { PostgresStore(PostgresAddress::parse(server->uri(aliceDatabase, bob))); }),
        code::networkUnavailable);
    // Within the server too: bob's own database holds nothing of alice's.
    EXPECT_TRUE(bobStore.fetchDatabaseChanges(0, "bob-laptop").modifications.empty());
}

TEST_F(PostgresStoreTest, NoTableHoldsACommandInTheClear) {
    const std::string command = "ssh deploy@prod.example.org restart-billing";
    const auto key = AccountKey::generate();
    auto store = connect();
    const auto account = store->createAccount(CloudAccount{"ACCOUNT", key.keyCheck()});
    store->saveZone(zone, "me");
    auto save = newSave("record");
    save.sealedValues =
        key.seal({{"command", command}}, account.identifier, save.recordType, save.recordID);
    store->saveRecords({save}, "me");

    PostgresConnection admin(PostgresAddress::parse(server->uri(database)));
    const auto tables = admin.execute(
        "SELECT quote_ident(table_name) FROM information_schema.tables "
        "WHERE table_schema = 'public'",
        {});
    ASSERT_GE(tables.rows(), 4);
    for (int row = 0; row < tables.rows(); ++row) {
        const std::string table = tables.text(row, 0);
        const auto found =
            admin.execute("SELECT count(*) FROM " + table +
                              " t WHERE t::text LIKE '%' || $1 || '%' OR "
                              "encode(convert_to(t::text, 'UTF8'), 'escape') LIKE '%' || $1 || '%'",
                          {PostgresParameter::text("restart-billing")});
        EXPECT_EQ(found.integer(0, 0), 0) << table;
    }
    const auto fetched = store->fetchZoneChanges(zone, 0, 10, "other");
    ASSERT_EQ(fetched.modifications.size(), 1u);
    EXPECT_EQ(key.open(fetched.modifications[0].sealedValues, account.identifier, save.recordType,
                       save.recordID),
              (RecordValues{{"command", command}}));
}

TEST_F(PostgresStoreTest, ServerErrorsMapToTheLayersCodes) {
    auto store = connect();
    store->saveZone(zone, "me");
    // Another session holds the account's row, so that writes wait for it.
    PostgresConnection holder(address());
    holder.execute("BEGIN");
    holder.execute("SELECT 1 FROM korvane_account FOR UPDATE", {});

    // An administrator ends the waiting session: the server is going away for it (57P01).
    std::atomic<int> result = -1;
    std::thread writer([&] { result = codeOf([&] { store->saveZone(zone, "me"); }); });
    while (result == -1) {
        server->execute("postgres",
                        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                            database + "' AND wait_event_type = 'Lock'");
        std::this_thread::sleep_for(20ms);
    }
    writer.join();
    EXPECT_EQ(result, code::serviceUnavailable);

    // The lock time-out (55P03).
    server->execute("postgres", "ALTER DATABASE " + database + " SET lock_timeout = '200ms'");
    EXPECT_EQ(codeOf([&] { connect()->saveZone(zone, "me"); }), code::zoneBusy);
    holder.execute("ROLLBACK");
    EXPECT_EQ(codeOf([&] { store->saveZone(zone, "me"); }), 0) << "connects again";

    // The statement time-out (57014).
    server->execute(database,
                    "CREATE FUNCTION slowly() RETURNS trigger LANGUAGE plpgsql AS "
                    "$$ BEGIN PERFORM pg_sleep(2); RETURN NEW; END $$; "
                    "CREATE TRIGGER slowly BEFORE INSERT OR UPDATE ON korvane_zones "
                    "FOR EACH ROW EXECUTE FUNCTION slowly()");
    server->execute("postgres", "ALTER DATABASE " + database + " SET statement_timeout = '200ms'");
    EXPECT_EQ(codeOf([&] { connect()->saveZone(zone, "me"); }), code::zoneBusy);
}

// A connection that the server ended while it sat idle (a restart, the drop of its database)
// only brings that old news with its next statement: the store connects again at once, and
// the request goes through. Tables that are gone, or that another machine set up again with
// another account, fail every request with 9.
TEST_F(PostgresStoreTest, AnIdleConnectionEndedByTheServerIsReplacedAndLostTablesGiveNine) {
    auto store = connect();
    store->createAccount({"A", "check"});
    store->saveZone(zone, "me");
    PostgresConnection admin(PostgresAddress::parse(server->uri("postgres")));
    const auto sessions = [&] {
        return admin
            .execute("SELECT count(*) FROM pg_stat_activity WHERE datname = $1",
                     {PostgresParameter::text(database)})
            .integer(0, 0);
    };
    admin.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1",
                  {PostgresParameter::text(database)});
    while (sessions() > 0) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(codeOf([&] { EXPECT_EQ(store->account(), (CloudAccount{"A", "check"})); }), 0);

    server->execute(database,
                    "DROP TABLE korvane_records, korvane_zones, korvane_zone_deletions, "
                    "korvane_account, korvane_schema");
    EXPECT_EQ(codeOf([&] { store->saveZone(zone, "me"); }), code::notAuthenticated);
    connect()->createAccount({"B", "check"});
    EXPECT_EQ(codeOf([&] { store->fetchDatabaseChanges(0, "me"); }), code::notAuthenticated);
    EXPECT_EQ(codeOf([&] { store->saveZone(zone, "me"); }), code::notAuthenticated);
}

TEST_F(PostgresStoreTest, AMalformedValueFromTheServerIsAStoreFailure) {
    auto store = connect();
    store->saveZone(zone, "me");
    store->saveRecords({newSave("r")}, "me");
    server->execute(database, "ALTER TABLE korvane_records ALTER COLUMN created TYPE text");
    for (const std::string value : {"soon", "99999999999999999999", "12abc", ""}) {
        server->execute(database, "UPDATE korvane_records SET created = '" + value + "'");
        EXPECT_EQ(codeOf([&] { store->fetchZoneChanges(zone, 0, 10, "other"); }),
                  code::internalError)
            << value;
    }
}

TEST_F(PostgresStoreTest, ARequestCancelledWhileStoppingFailsWith20) {
    auto store = connect();
    store->saveZone(zone, "me");
    // Another session holds the account's row, so the next write waits for it.
    PostgresConnection holder(address());
    holder.execute("BEGIN");
    holder.execute("SELECT 1 FROM korvane_account FOR UPDATE", {});
    std::atomic<int> result = -1;
    std::thread writer([&] { result = codeOf([&] { store->saveRecords({newSave("r")}, "me"); }); });
    while (result == -1) {
        store->cancelRequest();
        std::this_thread::sleep_for(20ms);
    }
    writer.join();
    EXPECT_EQ(result, code::accountTemporarilyUnavailable);
    holder.execute("ROLLBACK");
    EXPECT_TRUE(std::holds_alternative<StoredRecord>(store->saveRecords({newSave("r")}, "me")[0]));
}

TEST_F(PostgresStoreTest, ARestartedServerIsReachedAgainAndListenersFetchAtOnce) {
    auto store = connect();
    store->saveZone(zone, "me");
    std::mutex mutex;
    std::condition_variable signalled;
    int signals = 0;
    auto subscription = store->subscribe([&] {
        std::lock_guard lock(mutex);
        ++signals;
        signalled.notify_all();
    });
    server->stop();
    const int failed = codeOf([&] { store->saveRecords({newSave("while-down")}, "me"); });
    EXPECT_TRUE(CloudError::isTransient(failed)) << failed;
    server->start();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(signalled.wait_for(lock, 20s, [&] { return signals > 0; }))
        << "no signal after the listener connected again";
    lock.unlock();
    ASSERT_TRUE(
        std::holds_alternative<StoredRecord>(store->saveRecords({newSave("after")}, "me")[0]));
    lock.lock();
    const int before = signals;
    lock.unlock();
    connect()->saveRecords({newSave("from-another")}, "other");
    lock.lock();
    EXPECT_TRUE(signalled.wait_for(lock, 10s, [&] { return signals > before; }));
}

TEST_F(PostgresStoreTest, TwoMachinesSyncThroughTheServerWithTheCopiedKeyAlone) {
    ManualClock clock;
    InMemoryCloud unused(clock);
    const std::string command = "mysql --password=hunter2-known-text";
    testing::Machine first(unused, clock, "machine-1");
    first.delegate.provide = [&](const RecordID& id) {
        return Record{.recordType = "history_encrypted",
                      .recordID = id,
                      .encryptedValues = {{"cmd", command}}};
    };
    first.useBackend(server->uri(database));
    auto firstEngine = first.start(true);
    ASSERT_TRUE(first.delegate.waitFor("accountChange signIn"));
    const auto account = *connect()->account();

    testing::Machine second(unused, clock, "machine-2");
    second.useBackend(server->uri(database));
    // A key of its own is refused through the account's key check.
    createKeyFile(second.configDirectory(), account.identifier, AccountKey::generate());
    std::string problem;
    EXPECT_FALSE(
        loadAccountKey(second.configDirectory(), account.identifier, account.keyCheck, problem));
    EXPECT_NE(problem.find("is not the cloud account's key"), std::string::npos) << problem;
    std::filesystem::remove(keyFilePath(second.configDirectory(), account.identifier));
    std::filesystem::copy_file(keyFilePath(first.configDirectory(), account.identifier),
                               keyFilePath(second.configDirectory(), account.identifier));
    auto secondEngine = second.start(true);
    ASSERT_TRUE(second.delegate.waitFor("accountChange signIn"));

    // Sent by the first machine, fetched by the second on the server's change signal.
    firstEngine->state().add({PendingDatabaseChange::save(testing::historyZone)});
    firstEngine->state().add(
        {PendingRecordZoneChange::save(RecordID{"history-1", testing::historyZone})});
    ASSERT_TRUE(first.delegate.waitFor("didSendChanges"));
    EXPECT_TRUE(second.delegate.waitFor("fetchedRecordZoneChanges modifications=1 deletions=0"));
}

}  // namespace
}  // namespace korvane::cloud
