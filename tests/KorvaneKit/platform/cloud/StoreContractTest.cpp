#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/platform/cloud/SqliteStore.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresStore.h"
#include "PostgresTestServer.h"
#include "support/ForkedProcess.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

namespace korvane::cloud {
namespace {

using namespace std::chrono_literals;
using testing::ForkedProcess;
using testing::PostgresTestServer;
using testing::TemporaryDirectory;

const RecordZoneID zone{"org.korvane.history.v2"};

RecordSave newSave(const std::string& name, const std::string& sealed = "sealed") {
    return RecordSave{.recordType = "history_encrypted",
                      .recordID = RecordID{name, zone},
                      .sealedValues = sealed};
}

int codeOf(const SaveResult& result) {
    return std::holds_alternative<CloudError>(result) ? std::get<CloudError>(result).code() : 0;
}

// Each store under test: connections to one store, a way to fill it, and two connections
// racing to save the same new record (processes where the store is a file).
class InMemoryFixture {
  public:
    std::unique_ptr<CloudStore> connect() { return cloud.connect("store"); }
    std::unique_ptr<CloudStore> connectFull() {
        cloud.setRecordLimit(0);
        return connect();
    }
    std::vector<int> raceToSave(const RecordSave& save) {
        std::vector<int> codes(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                codes[i] = codeOf(connect()->saveRecords({save}, "device" + std::to_string(i))[0]);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return codes;
    }
    ManualClock clock;
    InMemoryCloud cloud{clock};
};

class SqliteFixture {
  public:
    std::unique_ptr<CloudStore> connect() {
        return std::make_unique<SqliteStore>(file(), SqliteStore::Options{.clock = &clock});
    }
    std::unique_ptr<CloudStore> connectFull() {
        const auto pages = static_cast<int>(std::filesystem::file_size(file()) / 4096) + 2;
        return std::make_unique<SqliteStore>(
            file(), SqliteStore::Options{.clock = &clock, .maxPageCount = pages});
    }
    std::vector<int> raceToSave(const RecordSave& save) {
        std::vector<std::unique_ptr<ForkedProcess>> children;
        for (int i = 0; i < 2; ++i) {
            children.push_back(std::make_unique<ForkedProcess>([&, i](const auto& child) {
                SqliteStore store(file());
                child.waitForStart();
                return codeOf(store.saveRecords({save}, "device" + std::to_string(i))[0]);
            }));
        }
        for (auto& child : children) {
            child->start();
        }
        std::vector<int> codes;
        for (auto& child : children) {
            codes.push_back(child->wait());
        }
        return codes;
    }
    std::filesystem::path file() const { return directory.path() / "cloud.sqlite"; }
    ManualClock clock;
    TemporaryDirectory directory;
};

// A fresh database on this process's test cluster; skipped without one.
class PostgresFixture {
  public:
    PostgresFixture() : server(PostgresTestServer::shared()) {
        if (server) {
            database = server->createDatabase();
        }
    }
    std::optional<std::string> skipReason() const {
        return server ? std::nullopt : std::optional(PostgresTestServer::skipReason());
    }
    std::unique_ptr<CloudStore> connect() {
        return std::make_unique<PostgresStore>(PostgresAddress::parse(server->uri(database)),
                                               PostgresStore::Options{.clock = &clock});
    }
    std::unique_ptr<CloudStore> connectFull() {
        // The server's answer to a full disk, for values beyond 32 KiB.
        connect();
        server->execute(database, R"SQL(
            CREATE FUNCTION disk_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN
                IF octet_length(NEW.sealed) > 32768 THEN
                    RAISE EXCEPTION 'could not extend file' USING ERRCODE = 'disk_full';
                END IF;
                RETURN NEW; END $$;
            CREATE TRIGGER disk_full BEFORE INSERT OR UPDATE ON korvane_records
                FOR EACH ROW EXECUTE FUNCTION disk_full();)SQL");
        return connect();
    }
    std::vector<int> raceToSave(const RecordSave& save) {
        std::vector<std::unique_ptr<ForkedProcess>> children;
        for (int i = 0; i < 2; ++i) {
            children.push_back(std::make_unique<ForkedProcess>([&, i](const auto& child) {
                auto store = connect();
                child.waitForStart();
                return codeOf(store->saveRecords({save}, "device" + std::to_string(i))[0]);
            }));
        }
        for (auto& child : children) {
            child->start();
        }
        std::vector<int> codes;
        for (auto& child : children) {
            codes.push_back(child->wait());
        }
        return codes;
    }
    ManualClock clock;
    PostgresTestServer* server;
    std::string database;
};

template <typename Fixture>
class StoreContractTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if constexpr (std::is_same_v<Fixture, PostgresFixture>) {
            if (const auto reason = fixture.skipReason()) {
                GTEST_SKIP() << *reason;
            }
        }
    }
    Fixture fixture;
};

using Stores = ::testing::Types<InMemoryFixture, SqliteFixture, PostgresFixture>;
class StoreNames {
  public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, InMemoryFixture> ? "InMemory"
               : std::is_same_v<T, SqliteFixture> ? "SqliteFile"
                                                  : "PostgreSQL";
    }
};
TYPED_TEST_SUITE(StoreContractTest, Stores, StoreNames);

TYPED_TEST(StoreContractTest, AccountAndKeyCheckAreCreatedOnce) {
    auto first = this->fixture.connect();
    auto second = this->fixture.connect();
    EXPECT_FALSE(first->account());
    const CloudAccount mine{"A", "check-a"};
    EXPECT_EQ(first->createAccount(mine), mine);
    EXPECT_EQ(second->createAccount(CloudAccount{"B", "check-b"}), mine);
    EXPECT_EQ(second->account(), mine);
}

TYPED_TEST(StoreContractTest, KeepsTheStoreRules) {
    auto store = this->fixture.connect();
    const RecordID missingZoneRecord{"r", RecordZoneID{"missing"}};
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), code::zoneNotFound);
    EXPECT_EQ(store->deleteRecords({missingZoneRecord}, "me")[0]->code(), code::zoneNotFound);
    store->saveZone(zone, "me");

    const auto saved = store->saveRecords({newSave("r")}, "me")[0];
    ASSERT_EQ(codeOf(saved), 0);
    const auto& record = std::get<StoredRecord>(saved);
    EXPECT_EQ(record.modificationDate, this->fixture.clock.now());
    EXPECT_FALSE(record.changeTag.empty());
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), code::serverRecordChanged);
    auto withTag = newSave("r", "second");
    withTag.changeTag = record.changeTag;
    const auto resaved = store->saveRecords({withTag}, "me")[0];
    ASSERT_EQ(codeOf(resaved), 0);
    EXPECT_NE(std::get<StoredRecord>(resaved).changeTag, record.changeTag);
    EXPECT_EQ(codeOf(store->saveRecords({withTag}, "me")[0]), code::serverRecordChanged);

    EXPECT_EQ(store->deleteRecords({RecordID{"none", zone}}, "me")[0]->code(), code::unknownItem);
    auto latest = newSave("r", "third");
    latest.changeTag = std::get<StoredRecord>(resaved).changeTag;
    EXPECT_FALSE(store->deleteRecords({RecordID{"r", zone}}, "me")[0]);
    EXPECT_EQ(store->deleteRecords({RecordID{"r", zone}}, "me")[0]->code(), code::unknownItem);
    EXPECT_EQ(codeOf(store->saveRecords({latest}, "me")[0]), code::unknownItem)
        << "a version of a deleted record does not bring it back";
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), 0) << "a deleted name is new";

    store->removeZone(zone, ZoneDeletionReason::deleted);
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), code::userDeletedZone);
    store->saveZone(zone, "me");
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), 0);

    store->deleteZone(zone, "me");
    EXPECT_EQ(codeOf(store->saveRecords({newSave("r")}, "me")[0]), code::zoneNotFound);
    try {
        store->deleteZone(zone, "me");
        ADD_FAILURE() << "deleting a missing zone succeeded";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), code::zoneNotFound);
    }
}

TYPED_TEST(StoreContractTest, AFullStoreRefusesNewRecords) {
    this->fixture.connect()->saveZone(zone, "me");
    auto store = this->fixture.connectFull();
    const auto results =
        store->saveRecords({newSave("big", std::string(64 * 1024, 'x')), newSave("big2")}, "me");
    EXPECT_EQ(codeOf(results[0]), code::quotaExceeded);
}

// A batch is written in one go; when it does not fit, the records that fit are still saved,
// and exactly the records reported saved are in the store.
TYPED_TEST(StoreContractTest, ABatchThatOverfillsTheStoreKeepsExactlyTheRecordsReportedSaved) {
    this->fixture.connect()->saveZone(zone, "me");
    auto store = this->fixture.connectFull();
    const auto results = store->saveRecords(
        {newSave("small1"), newSave("big", std::string(64 * 1024, 'x')), newSave("small2")}, "me");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(codeOf(results[1]), code::quotaExceeded);
    std::vector<std::string> reported;
    for (size_t i = 0; i < results.size(); ++i) {
        if (codeOf(results[i]) == 0) {
            reported.push_back(std::get<StoredRecord>(results[i]).recordID.recordName);
        } else {
            EXPECT_EQ(codeOf(results[i]), code::quotaExceeded);
        }
    }
    if constexpr (!std::is_same_v<TypeParam, InMemoryFixture>) {
        // These two measure fullness in bytes, so the small records fit.
        EXPECT_EQ(reported, (std::vector<std::string>{"small1", "small2"}));
    }
    std::vector<std::string> stored;
    for (const auto& record :
         this->fixture.connect()->fetchZoneChanges(zone, 0, 10, "other").modifications) {
        stored.push_back(record.recordID.recordName);
    }
    EXPECT_EQ(stored, reported);
}

// What a deletion carries sealed (the record's own name) comes back with it, in place of the
// record's values, which the store forgets.
TYPED_TEST(StoreContractTest, ADeletionKeepsWhatItCarriesInPlaceOfTheRecordsValues) {
    auto store = this->fixture.connect();
    store->saveZone(zone, "me");
    auto save = newSave("r");
    save.sealedValues = std::string("sealed\0command", 14);
    store->saveRecords({save, newSave("plain")}, "me");
    const std::string carried("sealed\0name", 11);
    const auto results =
        store->deleteRecords({RecordID{"r", zone}, RecordID{"plain", zone}}, "me", {carried});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);

    const auto page = this->fixture.connect()->fetchZoneChanges(zone, 0, 10, "other");
    EXPECT_TRUE(page.modifications.empty());
    ASSERT_EQ(page.deletions.size(), 2u);
    EXPECT_EQ(page.deletions[0].recordID.recordName, "r");
    EXPECT_EQ(page.deletions[0].sealedValues, carried);
    EXPECT_EQ(page.deletions[1].sealedValues, "");
}

TYPED_TEST(StoreContractTest, PagesSkipOwnChangesAndTokensResume) {
    auto mine = this->fixture.connect();
    auto other = this->fixture.connect();
    mine->saveZone(zone, "me");
    for (int i = 0; i < 3; ++i) {
        other->saveRecords({newSave("theirs" + std::to_string(i))}, "other");
        mine->saveRecords({newSave("mine" + std::to_string(i))}, "me");
    }
    other->deleteRecords({RecordID{"theirs0", zone}}, "other");

    const auto database = mine->fetchDatabaseChanges(0, "me");
    ASSERT_EQ(database.modifications, std::vector<RecordZoneID>{zone});
    std::vector<std::string> seen;
    ChangeToken token = 0;
    std::vector<bool> more;
    do {
        const auto page = mine->fetchZoneChanges(zone, token, 2, "me");
        EXPECT_LE(page.modifications.size() + page.deletions.size(), 2u);
        EXPECT_GT(page.token, token);
        for (const auto& record : page.modifications) {
            seen.push_back(record.recordID.recordName);
        }
        for (const auto& deletion : page.deletions) {
            seen.push_back("-" + deletion.recordID.recordName + ":" + deletion.recordType);
        }
        more.push_back(page.moreComing);
        token = page.token;
    } while (more.back());
    // theirs0 was saved and later deleted: only its latest change is left.
    EXPECT_EQ(seen, (std::vector<std::string>{"theirs1", "theirs2", "-theirs0:history_encrypted"}));
    EXPECT_EQ(more, (std::vector<bool>{true, false}));
    EXPECT_EQ(token, database.token);
    const auto after = mine->fetchZoneChanges(zone, token, 2, "me");
    EXPECT_TRUE(after.modifications.empty() && after.deletions.empty());
    EXPECT_TRUE(mine->fetchDatabaseChanges(token, "me").modifications.empty());
}

TYPED_TEST(StoreContractTest, ZoneDeletionsReachOtherDevicesWithTheirReason) {
    auto store = this->fixture.connect();
    const RecordZoneID old{"history"};
    store->saveZone(zone, "me");
    store->saveZone(old, "me");
    const ChangeToken start = store->fetchDatabaseChanges(0, "me").token;
    store->deleteZone(old, "me");
    store->removeZone(zone, ZoneDeletionReason::encryptedDataReset);

    const auto forMe = store->fetchDatabaseChanges(start, "me");
    ASSERT_EQ(forMe.deletions.size(), 1u);
    EXPECT_EQ(forMe.deletions[0].zoneID, zone);
    EXPECT_EQ(forMe.deletions[0].reason, ZoneDeletionReason::encryptedDataReset);
    EXPECT_TRUE(forMe.modifications.empty());
    EXPECT_EQ(store->fetchDatabaseChanges(start, "other").deletions.size(), 2u);
    try {
        store->fetchZoneChanges(zone, 0, 10, "me");
        ADD_FAILURE() << "a removed zone was fetched";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), code::zoneNotFound);
    }
}

TYPED_TEST(StoreContractTest, TheChangeSignalReachesAnotherConnection) {
    auto writer = this->fixture.connect();
    auto reader = this->fixture.connect();
    writer->saveZone(zone, "me");
    std::mutex mutex;
    std::condition_variable signalled;
    int signals = 0;
    auto subscription = reader->subscribe([&] {
        std::lock_guard lock(mutex);
        ++signals;
        signalled.notify_all();
    });
    writer->saveRecords({newSave("r")}, "other");
    std::unique_lock lock(mutex);
    EXPECT_TRUE(signalled.wait_for(lock, 10s, [&] { return signals > 0; }));
}

TYPED_TEST(StoreContractTest, ExactlyOneOfTwoRacingSavesOfANewRecordWins) {
    this->fixture.connect()->saveZone(zone, "me");
    auto codes = this->fixture.raceToSave(newSave("contested"));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, code::serverRecordChanged}));
}

TEST(SqliteStoreTest, RefusesARelativePathAndKeepsTheFilePrivate) {
    try {
        SqliteStore store("relative/cloud.sqlite");
        ADD_FAILURE() << "a relative path was accepted";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), code::invalidArguments);
    }
    TemporaryDirectory directory;
    SqliteStore store(directory.path() / "cloud.sqlite");
    EXPECT_EQ(std::filesystem::status(directory.path() / "cloud.sqlite").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Whoever owns the file, or the folder where SQLite keeps its log and index beside it, holds
// every machine's records: another user could read them, or write changes that delete the
// history of each machine that fetches them.
TEST(SqliteStoreTest, RefusesAFileOrFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a file of another user needs root";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Case {
        const char* name;
        bool made;
        bool foreignFolder;
        bool foreignFile;
    };
    for (const Case& c :
         {Case{"file of another user", true, false, true},
          Case{"file in a shared folder of another user", true, true, false},
          Case{"new file in a shared folder of another user", false, true, false}}) {
        TemporaryDirectory directory;
        const auto file = directory.path() / "cloud.sqlite";
        if (c.made) {
            SqliteStore(file).saveZone(zone, "me");
        }
        if (c.foreignFile) {
            ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        }
        if (c.foreignFolder) {
            ASSERT_EQ(::chown(directory.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(::chmod(directory.path().c_str(), 01777), 0);
        }
        try {
            SqliteStore store(file);
            ADD_FAILURE() << c.name << " was used";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), code::invalidArguments) << c.name;
            EXPECT_NE(std::string(error.what()).find("another user"), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

// SQLite's locks belong to the process and go when any descriptor of the file closes. Were
// they lost by opening a second connection, another program closing its connection would take
// the store for its own and delete the write-ahead log the first connection still writes to.
TEST(SqliteStoreTest, ASecondConnectionInTheProcessKeepsTheFirstOnesRecordsReachable) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "cloud.sqlite";
    SqliteStore kept(file);
    kept.saveZone(zone, "me");
    SqliteStore(file).account();
    const auto records = [&] {
        return testing::runProcess(
            {"/usr/bin/sqlite3", file.string(), "SELECT count(*) FROM records"});
    };
    ASSERT_EQ(records().standardOutput, "0\n");
    EXPECT_TRUE(std::filesystem::exists(file.string() + "-wal"));

    ASSERT_EQ(codeOf(kept.saveRecords({newSave("after")}, "me")[0]), 0);
    EXPECT_EQ(records().standardOutput, "1\n");
}

// A connection goes on using the file it opened after that file was removed, or replaced by
// a copy moved over it: whatever it saved then would reach no other machine. It notices, fails
// with 9 and leaves the path to the next store, which reads neither the old file's log nor its
// index, and whose log the old connection's close does not delete.
TEST(SqliteStoreTest, AFileRemovedOrReplacedUnderTheStoreFailsItsRequestsWithNine) {
    const auto count = [](const std::filesystem::path& file) {
        return testing::runProcess(
                   {"/usr/bin/sqlite3", file.string(), "SELECT count(*) FROM records"})
            .standardOutput;
    };
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a copy" : "removed");
        TemporaryDirectory directory;
        const auto file = directory.path() / "cloud.sqlite";
        const auto copy = directory.path() / "copy.sqlite";
        auto first = std::make_unique<SqliteStore>(file);
        first->createAccount({"A", "check"});
        first->saveZone(zone, "me");
        ASSERT_EQ(codeOf(first->saveRecords({newSave("before")}, "me")[0]), 0);
        ASSERT_EQ(testing::runProcess(
                      {"/usr/bin/sqlite3", file.string(), "VACUUM INTO '" + copy.string() + "'"})
                      .status,
                  0);
        ASSERT_EQ(codeOf(first->saveRecords({newSave("later")}, "me")[0]), 0);

        if (replaced) {
            std::filesystem::rename(copy, file);
        } else {
            std::filesystem::remove(file);
        }
        try {
            first->saveRecords({newSave("after")}, "me");
            ADD_FAILURE() << "saved into a file that is no longer the store";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), code::notAuthenticated);
            EXPECT_NE(std::string(error.what()).find("was removed or replaced"), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(first->account(), CloudError);

        SqliteStore second(file);
        EXPECT_EQ(second.account(),
                  replaced ? std::optional(CloudAccount{"A", "check"}) : std::nullopt);
        second.saveZone(zone, "me");
        ASSERT_EQ(codeOf(second.saveRecords({newSave("new")}, "me")[0]), 0);
        first.reset();
        EXPECT_EQ(count(file), replaced ? "2\n" : "1\n");
    }
}

// Runs `open` on a thread of its own and waits a minute at most for it: an opening that waits
// for itself never ends, and is left behind. Its failure, if any.
struct Opening {
    bool ended = false;
    std::optional<CloudError> failure;
};
Opening openBounded(std::function<void()> open) {
    auto result = std::make_shared<std::promise<std::optional<CloudError>>>();
    auto future = result->get_future();
    std::thread([result, open = std::move(open)] {
        try {
            open();
            result->set_value(std::nullopt);
        } catch (const CloudError& error) {
            result->set_value(error);
        } catch (...) {
            result->set_exception(std::current_exception());
        }
    }).detach();
    if (future.wait_for(60s) != std::future_status::ready) {
        return {};
    }
    return {true, future.get()};
}

// What the SQLite connection of the next store opened at `file` meets once it has opened the
// file: the file removed, or replaced by a new empty one, as another machine re-creating the
// store (or the user deleting the cloud data) does. An extension that SQLite loads into each
// connection it opens.
struct OpeningInterference {
    static inline std::mutex mutex;
    static inline std::filesystem::path file;
    static inline bool replace = false;
    static inline bool done = true;

    OpeningInterference(const std::filesystem::path& target, bool replaceIt) {
        std::lock_guard lock(mutex);
        file = target;
        replace = replaceIt;
        done = false;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen));
    }
    ~OpeningInterference() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
    static bool happened() {
        std::lock_guard lock(mutex);
        return done;
    }

    static int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
        std::lock_guard lock(mutex);
        const char* opened = sqlite3_db_filename(db, "main");
        if (done || opened == nullptr ||
            std::filesystem::weakly_canonical(opened) != std::filesystem::weakly_canonical(file)) {
            return SQLITE_OK;
        }
        done = true;
        if (replace) {
            const auto fresh = file.parent_path() / "fresh.sqlite";
            std::ofstream{fresh};
            std::filesystem::rename(fresh, file);
        } else {
            std::filesystem::remove(file);
        }
        return SQLITE_OK;
    }
};

// The file taken away between the opening's own open and its set-up: the opening fails with 6,
// which is tried again, and the next one opens what is at the path. The set-up clears the path
// as any connection whose file went does, under the lock the opening already holds; asking
// for it again through another descriptor waited for itself, with every other opening at the
// path waiting behind.
TEST(SqliteStoreTest, AStoreReplacedWhileOpeningFailsThatOpeningForNow) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by a new file" : "removed");
        TemporaryDirectory directory;
        const auto file = directory.path() / "cloud.sqlite";
        Opening opening;
        {
            const OpeningInterference interference(file, replace);
            opening = openBounded([&] { SqliteStore store(file); });
            ASSERT_TRUE(opening.ended) << "the opening waits for itself";
            ASSERT_TRUE(OpeningInterference::happened());
        }
        ASSERT_TRUE(opening.failure) << "opened a file that is no longer at the path";
        // SQLite itself finds a removed file gone before the set-up.
        EXPECT_EQ(opening.failure->code(), code::serviceUnavailable) << opening.failure->what();
        if (replace) {
            EXPECT_NE(std::string(opening.failure->what()).find("replaced meanwhile"),
                      std::string::npos)
                << opening.failure->what();
        }

        const auto next = openBounded([&] {
            SqliteStore store(file);
            store.saveZone(zone, "me");
            if (codeOf(store.saveRecords({newSave("after")}, "me")[0]) != 0) {
                throw CloudError(code::internalError, "the record was not saved");
            }
        });
        ASSERT_TRUE(next.ended) << "the next opening waits for the one that failed";
        EXPECT_FALSE(next.failure) << next.failure->what();
        EXPECT_EQ(
            testing::runProcess({"/usr/bin/sqlite3", file.string(), "SELECT count(*) FROM records"})
                .standardOutput,
            "1\n");
    }
}

// Another process holds the lock under which a store at the path is opened (its opening has
// stalled): an opening waits for it no longer than its limit and fails with 6, which is tried
// again; once the lock is free it opens.
TEST(SqliteStoreTest, AnOpeningWaitsForAnotherProcesssOpeningNoLongerThanItsLimit) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "cloud.sqlite";
    const auto marker = directory.path() / "cloud.sqlite.changed";
    const auto locked = directory.path() / "locked";
    ForkedProcess holder([&](const ForkedProcess::Child& child) {
        const int descriptor = ::open(marker.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) {
            return 1;
        }
        std::ofstream{locked};
        child.waitForStart();
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(locked) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(std::filesystem::exists(locked));
    const SqliteStore::Options options{.lockWaitLimit = 200ms};

    const auto stalled = openBounded([&] { SqliteStore store(file, options); });
    ASSERT_TRUE(stalled.ended) << "the opening waits for the other process as long as it holds";
    ASSERT_TRUE(stalled.failure);
    EXPECT_EQ(stalled.failure->code(), code::serviceUnavailable);
    EXPECT_NE(std::string(stalled.failure->what()).find("for longer than 200 ms"),
              std::string::npos)
        << stalled.failure->what();

    holder.start();
    ASSERT_EQ(holder.wait(), 0);
    const auto free = openBounded([&] { SqliteStore(file, options).saveZone(zone, "me"); });
    ASSERT_TRUE(free.ended);
    EXPECT_FALSE(free.failure) << free.failure->what();
}

// Records under keyed names dirty a page of the name index each, so a long upload fills the
// write-ahead log quickly. The store copies it back into the file on a thread of its own while
// its writer goes on; nothing written meanwhile is lost.
TEST(SqliteStoreTest, ItsLogIsCopiedBackIntoTheFileWhileItsWriterGoesOn) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "cloud.sqlite";
    SqliteStore store(file, SqliteStore::Options{.backgroundCheckpointPages = 16});
    store.saveZone(zone, "me");
    const auto emptySize = std::filesystem::file_size(file);
    for (int batch = 0; batch < 20; ++batch) {
        std::vector<RecordSave> saves;
        for (int i = 0; i < 50; ++i) {
            saves.push_back(newSave("r" + std::to_string(batch * 50 + i), std::string(1000, 'x')));
        }
        for (const auto& result : store.saveRecords(saves, "me")) {
            ASSERT_EQ(codeOf(result), 0);
        }
    }
    // About 1 MB of records: far below SQLite's own checkpoint (1,000 pages) and the writer's.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::filesystem::file_size(file) < emptySize + 500'000 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GE(std::filesystem::file_size(file), emptySize + 500'000);
    EXPECT_EQ(testing::runProcess({"/usr/bin/sqlite3", file.string(),
                                   "SELECT count(*), sum(length(sealed)) FROM records"})
                  .standardOutput,
              "1000|1000000\n");
}

}  // namespace
}  // namespace korvane::cloud
