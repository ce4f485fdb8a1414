// Two machines in step through one store file: commands recorded by the real tool, each
// machine synced by a run of the sync driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "KorvaneKit/platform/cloud/KeyedRecords.h"
#include "KorvaneKit/platform/cloud/SqliteStore.h"
#include "KorvaneKit/storage/HistoryStoreTestSupport.h"
#include "KorvaneKit/sync/engine/KorvaneSyncEngine.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TemporaryDirectory;

struct Machine {
    TemporaryDirectory container;
    // XDG_CONFIG_HOME: the cloud set-up is its korvane/ folder.
    TemporaryDirectory config;

    fs::path cloudFolder() const { return config.path() / "korvane"; }
    // Tests read rows straight from this path, while the tool and the driver find the same
    // database through KORVANE_CONTAINER, which options() sets to container.
    fs::path database() const { return container.path() / "Korvane" / "db.sqlite"; }
};

// Both machines start out naming the same store file, so whatever one machine's driver run puts in
// the store, the other's next run can fetch.
class TwoMachinesTest : public ::testing::Test {
  protected:
    TwoMachinesTest() {
        useStore(a, store);
        useStore(b, store);
    }

    // Writes a one-line cloud.json whose backend is "sqlite:" followed by the file path; ofstream
    // truncates, so a second call repoints a machine that was already set up.
    static void useStore(Machine& machine, const fs::path& file) {
        fs::create_directories(machine.cloudFolder());
        std::ofstream(machine.cloudFolder() / "cloud.json")
            << R"({"backend": "sqlite:)" << file.string() << R"("})";
    }

    // Each child process finds its machine only through these variables. KORVANE_LOG_STDERR is
    // given "1" only when the log is wanted and no value otherwise, and the working directory and
    // login name are fixed for every run.
    static testing::ProcessOptions options(const Machine& machine, bool logToStandardError) {
        testing::ProcessOptions options;
        options.environment = {
            {"KORVANE_CONTAINER", machine.container.path().string()},
            {"XDG_CONFIG_HOME", machine.config.path().string()},
            {"KORVANE_LOG_STDERR",
             logToStandardError ? std::optional<std::string>("1") : std::nullopt},
            {"PWD", "/home/ann/src"},
            {"LOGNAME", "ann"},
        };
        return options;
    }

    // Runs the record subcommand with the command text on standard input. All other metadata is
    // fixed, so only the text and the number vary between calls. A failed ASSERT here returns from
    // this helper only, and the calling test goes on.
    static void record(const Machine& machine, const std::string& command, int number) {
        auto run = options(machine, false);
        run.standardInput = command;
        const auto result = testing::runKovo({"record",
                                              "--shell",
                                              "zsh",
                                              "--session",
                                              "S1",
                                              "--number",
                                              std::to_string(number),
                                              "--start",
                                              "1700000000",
                                              "--duration-ms",
                                              "2500",
                                              "--exit-code",
                                              "1",
                                              "--pwd",
                                              "/a",
                                              "--to-pwd",
                                              "/b",
                                              "--username",
                                              "ann",
                                              "--hostname",
                                              "box"},
                                             run);
        ASSERT_EQ(result.status, 0) << result.standardError;
    }

    // One run of the driver; it prints nothing unless asked for its log.
    static ProcessResult sync(const Machine& machine, bool logToStandardError = false) {
        // Starts the built KorvaneSyncDriver once with the machine's environment. A run must exit
        // 0 and print nothing to standard output; standard error must be empty unless the log was
        // asked for. The result is returned so log tests can search standard error.
        auto result = testing::runProcess({testing::builtProgram("KorvaneSyncDriver").string()},
                                          options(machine, logToStandardError));
        EXPECT_EQ(result.status, 0) << result.standardError;
        if (!logToStandardError) {
            EXPECT_EQ(result.standardError, "");
        }
        EXPECT_EQ(result.standardOutput, "");
        return result;
    }

    // The user copies the account's key file from the first machine to the second.
    void shareKey() {
        // The keys folder exists only after A's first driver run has written it; fs::copy throws
        // if it is missing, so this must follow sync(a). overwrite_existing lets it replace a keys
        // folder B already has.
        fs::copy(a.cloudFolder() / "keys", b.cloudFolder() / "keys",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    // Returns the history row with this id, one value per column in table order (the tests index
    // it by position, as historyColumnNames lists them), or an empty vector when no row has the
    // id.
    std::vector<DatabaseValue> row(const Machine& machine, const std::string& id) {
        testing::TestDataService service(machine.database(), env);
        const auto rows =
            service.execute("SELECT * FROM history WHERE id = ?", {DatabaseValue::fromString(id)})
                .rows;
        return rows.empty() ? std::vector<DatabaseValue>{} : rows.front();
    }

    // The ids of the machine's rows; only those of live rows when `live`.
    std::vector<std::string> ids(const Machine& machine, bool live = false) {
        // Ordered by id. With `live`, rows whose deleted is NULL count as live too, because `IS
        // NOT 1` is true for NULL.
        testing::TestDataService service(machine.database(), env);
        std::vector<std::string> found;
        for (const auto& cells :
             service
                 .execute(live ? "SELECT id FROM history WHERE deleted IS NOT 1 ORDER BY id"
                               : "SELECT id FROM history ORDER BY id")
                 .rows) {
            found.push_back(*cells[0].text());
        }
        return found;
    }

    // Opens the store file directly, apart from either machine, and reads up to 100 modifications
    // of the sync zone from the start of its history. A CloudError is taken to mean the zone was
    // never created, as in a store that no machine has synced to.
    static std::vector<cloud::StoredRecord> storedRecords(const fs::path& file) {
        cloud::SqliteStore reader(file);
        try {
            return reader.fetchZoneChanges(KorvaneSyncEngine::zoneID(), 0, 100, "observer")
                .modifications;
        } catch (const cloud::CloudError&) {
            return {};  // no such zone
        }
    }

    // Records A's command and brings it to B: returns its id.
    std::string commandInBoth() {
        // The order matters: A's sync uploads the row and writes the key, the key is copied, and
        // only then can B's sync fetch and read the record. If A does not hold exactly one row, ""
        // is returned after the failed expectation.
        record(a, "make test", 7);
        sync(a);
        shareKey();
        sync(b);
        const auto recorded = ids(a);
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.empty() ? "" : recorded.front();
    }

    TemporaryDirectory shared;
    // Initialized from shared.path(), so `shared` must stay declared above it.
    fs::path store = shared.path() / "store.sqlite";
    Machine a;
    Machine b;
    // The one InMemoryEnv given to every TestDataService these helpers open on either machine's
    // database.
    InMemoryEnv env;
};

TEST_F(TwoMachinesTest, ACommandRecordedInAReachesBColumnByColumn) {
    const std::string id = commandInBoth();

    const auto records = storedRecords(store);
    ASSERT_EQ(records.size(), 1u);
    // The store knows the record only by its keyed name.
    EXPECT_TRUE(cloud::keyed::isKeyedName(records[0].recordID.recordName));
    // The row's id must not appear in the record name, so the store cannot tell which row a record
    // belongs to.
    EXPECT_EQ(records[0].recordID.recordName.find(id), std::string::npos);
    // The store's modification date, cut to whole seconds, is the value both machines must hold as
    // uploadedTimestamp.
    const int64_t modified = std::chrono::duration_cast<std::chrono::seconds>(
                                 records[0].modificationDate.time_since_epoch())
                                 .count();
    const auto inA = row(a, id);
    const auto inB = row(b, id);
    ASSERT_EQ(inB.size(), historyColumnNames.size());
    ASSERT_EQ(inA.size(), inB.size());
    for (size_t i = 0; i < historyColumnNames.size(); ++i) {
        const std::string column(historyColumnNames[i]);
        SCOPED_TRACE(column);
        // The only column allowed to differ from a plain copy: both machines take it from the
        // store's modification date. Every other column must match A's exactly.
        if (column == "uploadedTimestamp") {
            EXPECT_EQ(inA[i].number(), modified);
            EXPECT_EQ(inB[i].number(), modified);
        } else {
            EXPECT_EQ(inB[i], inA[i]);
        }
    }
    // Column 2 holds the command text.
    EXPECT_EQ(*inB[2].text(), "make test");
}

TEST_F(TwoMachinesTest, DeletingInARemovesBsRowAndMarksAsTombstone) {
    const std::string id = commandInBoth();
    {
        testing::TestDataService service(a.database(), env);
        service.deleteHistory(id);
    }
    // A's run uploads the deletion; B's run then fetches it.
    sync(a);
    sync(b);

    const auto tombstone = row(a, id);
    ASSERT_FALSE(tombstone.empty());
    // A's row stays as a tombstone: column 14 is 1 and column 12 is nonzero.
    EXPECT_EQ(tombstone[14].number(), 1);
    EXPECT_TRUE(tombstone[12].number());
    // B keeps a tombstone too, already uploaded.
    EXPECT_TRUE(ids(b, true).empty());
    const auto fetched = row(b, id);
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched[14].number(), 1);
    // The fetched tombstone no longer carries the command text.
    EXPECT_TRUE(fetched[2].isNull());
    EXPECT_TRUE(fetched[12].number());
    // After the deletion reaches the store, the record is gone from the sync zone.
    EXPECT_TRUE(storedRecords(store).empty());
}

// Each sync leaves one line of what it sent and fetched, with counts and nothing of the
// commands, at a level the log files keep.
TEST_F(TwoMachinesTest, EachSyncLogsWhatItSentAndFetchedAsCounts) {
    // Two commands in A give a first run of 2 commands; deleting one later gives runs of 1
    // deletion, with the singular noun.
    record(a, "make test", 7);
    record(a, "make install", 8);
    const std::string sentByA = sync(a, true).standardError;
    shareKey();
    const std::string fetchedByB = sync(b, true).standardError;
    {
        testing::TestDataService service(a.database(), env);
        service.deleteHistory(ids(a).front());
    }
    const std::string deletedByA = sync(a, true).standardError;
    const std::string deletionFetchedByB = sync(b, true).standardError;

    // True when the log has a notice-level line somewhere and also holds the exact phrase,
    // preceded by a space and ending a line.
    const auto logged = [](const std::string& log, const std::string& line) {
        return log.find(" notice [") != std::string::npos &&
               log.find(" " + line + "\n") != std::string::npos;
    };
    EXPECT_TRUE(logged(sentByA, "sent 2 commands and 0 deletions to the cloud store")) << sentByA;
    EXPECT_TRUE(logged(fetchedByB, "fetched 2 commands and 0 deletions from the cloud store"))
        << fetchedByB;
    EXPECT_TRUE(logged(deletedByA, "sent 0 commands and 1 deletion to the cloud store"))
        << deletedByA;
    EXPECT_TRUE(
        logged(deletionFetchedByB, "fetched 0 commands and 1 deletion from the cloud store"))
        << deletionFetchedByB;
    // No log may hold the command text "make test" or "make install".
    for (const auto& log : {sentByA, fetchedByB, deletedByA, deletionFetchedByB}) {
        EXPECT_EQ(log.find("make "), std::string::npos) << log;
    }
}

TEST_F(TwoMachinesTest, ATombstoneInBIsNotRevivedByTheRecordFetchedAgain) {
    const std::string id = commandInBoth();
    {
        testing::TestDataService service(b.database(), env);
        service.deleteHistory(id);
        // B starts over without its sync state, and so fetches the record once more.
        service.execute("DELETE FROM settings WHERE key = 'icloud.stateSerializations'");
    }
    sync(b);

    const auto tombstone = row(b, id);
    ASSERT_FALSE(tombstone.empty());
    // The refetched record did not revive the row: column 14 is still 1 and the command text is
    // still null.
    EXPECT_EQ(tombstone[14].number(), 1);
    EXPECT_TRUE(tombstone[2].isNull());
    // Its deletion was uploaded, and reaches A.
    EXPECT_TRUE(tombstone[12].number());
    // The deletion B uploaded reaches A, which is left with no live rows.
    sync(a);
    EXPECT_TRUE(ids(a, true).empty());
}

TEST_F(TwoMachinesTest, PointingBAtAnotherStorePausesUploads) {
    commandInBoth();
    const fs::path otherStore = shared.path() / "other.sqlite";
    // B now names a store that nobody has synced to, after having synced with the shared one.
    useStore(b, otherStore);
    record(b, "ls -l", 8);

    const auto result = sync(b, true);

    EXPECT_NE(result.standardError.find("switched to a different account of the cloud store"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find(
                  "uploads are paused after the change of account (deletions still go) until you "
                  "resume them: “Upload History to This Account” in Korvane's Preferences\n"),
              std::string::npos)
        << result.standardError;
    // The store it now names is logged, as the first was.
    EXPECT_NE(result.standardError.find(" notice [org.korvane.KorvaneBackground:Cloud] "),
              std::string::npos);
    EXPECT_NE(result.standardError.find(
                  " syncing through the cloud store sqlite:" + otherStore.string() + "\n"),
              std::string::npos)
        << result.standardError;
    testing::TestDataService service(b.database(), env);
    // The pause is kept as a setting in B's database, and the command recorded after the switch
    // stays waiting.
    EXPECT_EQ(service.getSettingNumber("icloud.uploadsPausedByAccountChange"), 1);
    EXPECT_EQ(service.getTotalNotUploadedHistoryCount(false), 1);
    // Nothing reached the new store: the zone read fails or is empty.
    EXPECT_TRUE(storedRecords(otherStore).empty());
}

}  // namespace
}  // namespace korvane
