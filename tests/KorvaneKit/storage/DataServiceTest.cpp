#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <stop_token>
#include <thread>

#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Transactions.h"
#include "support/ForkedProcess.h"
#include "support/Process.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Counts far enough to run for minutes unless it is interrupted.
constexpr const char* longStatement =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000000000) "
    "SELECT count(*) FROM c";

int64_t firstNumber(const DatabaseResult& result) {
    return result.rows.at(0).at(0).number().value_or(-1);
}

// The permission bits of a file, or -1 when it is missing.
int modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(DataService, QueryCancelledBeforeItStartsRunsNoStatement) {
    TemporaryContainer container;
    DataService service;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(
        service.query("INSERT INTO settings (key, number) VALUES ('k', 1)", {}, stop.get_token()),
        CancellationError);
    EXPECT_FALSE(service.getSettingNumber("k"));
}

TEST(DataService, QueryCancelledWhileItRunsFailsAsCancelledAndTheServiceGoesOn) {
    TemporaryContainer container;
    DataService service;
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    EXPECT_THROW(service.query(longStatement, {}, stop.get_token()), CancellationError);
    canceller.join();

    EXPECT_EQ(firstNumber(service.query("SELECT 2", {}, std::stop_source().get_token())), 2);
    EXPECT_EQ(firstNumber(service.execute("SELECT 3")), 3);
}

TEST(DataService, CancellingAfterTheQueryFinishedChangesNothing) {
    TemporaryContainer container;
    DataService service;
    std::stop_source stop;
    EXPECT_EQ(firstNumber(service.query("SELECT 1", {}, stop.get_token())), 1);
    stop.request_stop();
    EXPECT_EQ(firstNumber(service.query("SELECT 2", {}, std::stop_source().get_token())), 2);
    EXPECT_EQ(firstNumber(service.execute("SELECT 3")), 3);
}

TEST(DataService, ServicesOnOneFileSeeEachOthersCommitsThroughDataVersion) {
    TemporaryContainer container;
    DataService main;
    const auto analytics = DataService::analytics();
    const int64_t mainBefore = main.dataVersion();
    const int64_t analyticsBefore = analytics->dataVersion();

    main.saveSettingNumber("k", 1);
    EXPECT_EQ(main.dataVersion(), mainBefore);
    const int64_t analyticsAfter = analytics->dataVersion();
    EXPECT_NE(analyticsAfter, analyticsBefore);
    EXPECT_EQ(analytics->dataVersion(), analyticsAfter);

    analytics->execute("REPLACE INTO settings (key, number) VALUES ('k', 2)");
    EXPECT_EQ(analytics->dataVersion(), analyticsAfter);
    EXPECT_NE(main.dataVersion(), mainBefore);
}

TEST(DataService, AnalyticsServiceNeverMigrates) {
    TemporaryContainer container;
    const auto analytics = DataService::analytics();
    EXPECT_TRUE(analytics->execute("SELECT name FROM sqlite_master").rows.empty());
}

// The statistics group more rows than SQLite keeps in its cache. Their temporary tables stay
// in memory: a full temporary folder, which fails the same statement on a connection that
// keeps them in files, cannot fail them.
TEST(DataService, AnalyticsKeepsTemporaryTablesOutOfAFullTemporaryFolder) {
    SmallFileSystem temporary(256 * 1024);
    if (!temporary.mounted()) {
        GTEST_SKIP() << *temporary.mountFailure();
    }
    temporary.fill();
    TemporaryContainer container;
    DataService main;
    main.execute("CREATE TABLE runs (cmd TEXT)");
    // About 10 MB of distinct commands, five times the cache.
    main.execute(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
        "INSERT INTO runs SELECT x || hex(zeroblob(250)) FROM c");
    const std::string grouping =
        "SELECT cmd, count(*) FROM runs GROUP BY cmd ORDER BY 2 DESC, 1 LIMIT 3";
    // SQLite reads $SQLITE_TMPDIR once per process: the folder is set for the process here.
    main.execute("PRAGMA temp_store_directory = '" + temporary.path().string() + "'");
    struct Restore {
        DataService& service;
        ~Restore() { service.execute("PRAGMA temp_store_directory = ''"); }
    } restore{main};
    EXPECT_THROW(main.execute(grouping), DatabaseError);
    const auto analytics = DataService::analytics();
    EXPECT_EQ(analytics->execute(grouping).rows.size(), 3u);
}

TEST(DataService, GenericOperationsRunTheirStatements) {
    TemporaryContainer container;
    DataService service;
    const auto count = [&] { return firstNumber(service.execute("SELECT count(*) FROM history")); };
    const std::string insert = "INSERT INTO history (id, cmd) VALUES (?, 'ls')";

    {
        WriteTransaction transaction(service.database());
        service.execute(insert, {DatabaseValue::fromString("a")});
    }
    EXPECT_EQ(count(), 0);
    {
        WriteTransaction transaction(service.database());
        service.execute(insert, {DatabaseValue::fromString("b")});
        transaction.commit();
    }
    EXPECT_EQ(count(), 1);

    service.optimizeFullTextIndex();
    service.truncateWriteAheadLog();
    EXPECT_EQ(fs::file_size(container.databasePath().string() + "-wal"), 0u);
}

// One thread's transaction holds the service: another thread's write waits for it to end
// instead of running inside it, so rolling the transaction back never takes that write along.
TEST(DataService, WriteOfAnotherThreadIsNeverPartOfARolledBackTransaction) {
    TemporaryContainer container;
    DataService service;
    std::future<void> write;
    {
        WriteTransaction transaction(service.database());
        service.execute("INSERT INTO history (id, cmd) VALUES ('abandoned', 'ls')");
        write = std::async(std::launch::async, [&] { service.saveSettingText("k", "v"); });
        // Were the write let in, it would finish now, inside the transaction.
        EXPECT_EQ(write.wait_for(300ms), std::future_status::timeout);
        // The transaction ends uncommitted here; only then does the write run.
    }
    write.get();
    EXPECT_EQ(service.getSettingText("k"), "v");
    EXPECT_EQ(firstNumber(service.execute("SELECT count(*) FROM history")), 0);

    // Many rounds without any waiting between the two threads.
    auto writes = std::async(std::launch::async, [&] {
        for (int n = 0; n < 200; ++n) {
            service.saveSettingNumber("n" + std::to_string(n), n);
        }
    });
    for (int n = 0; n < 200; ++n) {
        WriteTransaction transaction(service.database());
        service.execute("INSERT INTO history (id, cmd) VALUES (?, 'ls')",
                        {DatabaseValue::fromString("abandoned" + std::to_string(n))});
    }
    writes.get();
    EXPECT_EQ(firstNumber(service.execute("SELECT count(*) FROM settings WHERE key LIKE 'n%'")),
              200);
    EXPECT_EQ(firstNumber(service.execute("SELECT count(*) FROM history")), 0);
}

// Two processes open a file that does not exist yet at the same moment: each migrates under
// the write lock after reading the version again, so both succeed on one schema.
TEST(DataService, ConcurrentFirstOpensByTwoProcessesBothSucceed) {
    for (int round = 0; round < 5; ++round) {
        TemporaryContainer container;
        const auto opener = [](const ForkedProcess::Child& child) {
            child.waitForStart();
            DataService service;
            return 0;
        };
        ForkedProcess first(opener);
        ForkedProcess second(opener);
        first.start();
        second.start();
        EXPECT_EQ(first.wait(), 0) << "round " << round;
        EXPECT_EQ(second.wait(), 0) << "round " << round;

        Database database(container.databasePath(), false);
        database.openDatabase();
        EXPECT_EQ(DataService::readSchemaVersion(database), DataService::currentVersion);
        EXPECT_EQ(firstNumber(database.execute("SELECT count(*) FROM settings")), 1);
        EXPECT_FALSE(Migration::needsIndexUpkeep(database));
        EXPECT_EQ(firstNumber(database.execute(
                      "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")),
                  6);
    }
}

TEST(DataServiceFiles, DatabaseFolderAndFilesAreForTheUserAlone) {
    TemporaryContainer container;
    // Whatever the user's umask, the history holds secrets.
    const mode_t umask = ::umask(0);
    {
        DataService service;
        service.saveSettingNumber("k", 1);
        const fs::path folder = container.path() / "Korvane";
        EXPECT_EQ(modeOf(folder), 0700);
        for (const char* name : {"db.sqlite", "db.sqlite-wal", "db.sqlite-shm"}) {
            EXPECT_EQ(modeOf(folder / name), 0600) << name;
        }
    }
    ::umask(umask);
}

// SQLite's locks belong to the process and go when any descriptor of the file closes. Were
// they lost by opening a second service, the next program to close its connection (a shell's
// kovo) would delete the write-ahead log the first service still writes to.
TEST(DataServiceFiles, ASecondServiceInTheProcessKeepsTheFirstOnesWritesReachable) {
    TemporaryContainer container;
    DataService kept;
    kept.saveSettingNumber("before", 1);
    DataService second;
    const auto settings = [&] {
        return runProcess({"/usr/bin/sqlite3", container.databasePath().string(),
                           "SELECT count(*) FROM settings WHERE key IN ('before', 'after')"})
            .standardOutput;
    };
    ASSERT_EQ(settings(), "1\n");
    EXPECT_TRUE(fs::exists(container.databasePath().string() + "-wal"));

    kept.saveSettingNumber("after", 2);
    EXPECT_EQ(settings(), "2\n");
}

TEST(DataServiceFiles, DatabaseFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    // The container is nobody's; the database folder in it is root's and writable by all,
    // so only the ownership rule stands between nobody and a database there.
    TemporaryContainer container;
    ASSERT_EQ(::chown(container.path().c_str(), uid, gid), 0);
    const fs::path folder = container.path() / "Korvane";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);

    const auto openAsNobody = [&](const ForkedProcess::Child&) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            return 3;
        }
        try {
            DataService service;
            return 0;
        } catch (const FileSystemError& error) {
            return std::string_view(error.what()).find("belongs to another user") !=
                           std::string_view::npos
                       ? 2
                       : 4;
        }
    };
    EXPECT_EQ(ForkedProcess(openAsNobody).wait(), 2);
    EXPECT_FALSE(fs::exists(folder / "db.sqlite"));

    // The same user with a folder of its own has its database.
    fs::remove(folder);
    EXPECT_EQ(ForkedProcess(openAsNobody).wait(), 0);
    struct stat info {};
    ASSERT_EQ(::stat((folder / "db.sqlite").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid);
}

TEST(DataService, ApplicationErrorDescribesItselfWithItsText) {
    EXPECT_STREQ(ApplicationError::internalError("Cannot get the database version.").what(),
                 "Cannot get the database version.");
    EXPECT_STREQ(ApplicationError::userError("x").what(), "x");
    EXPECT_TRUE(ApplicationError::empty().isEmpty());
    EXPECT_STREQ(ApplicationError::empty().what(), "Not an error");
    EXPECT_FALSE(ApplicationError::internalError("x").isEmpty());
}

}  // namespace
