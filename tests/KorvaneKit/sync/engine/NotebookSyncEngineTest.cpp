// The notebook store's mirror between two machines of one account through an in-memory
// cloud: the record format, sealed names and texts, conflicting edits, deletions, and changes
// that wait in the change table until the cloud confirmed them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/cloud/HeldSaveStore.h"
#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/sync/engine/NotebookSyncEngine.h"
#include "support/TemporaryDirectory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

StoredObject notebook(const std::string& id, const std::string& name,
                      std::optional<std::string> folder = std::nullopt) {
    return {.kind = EntityKind::notebook, .id = id, .seq = 1, .name = name, .parent = folder};
}

StoredObject row(const std::string& id, const std::string& text, int64_t order = 0) {
    return {.kind = EntityKind::notebookRow,
            .id = id,
            .seq = 1,
            .text = text,
            .itemOrder = order,
            .type = 1,
            .parent = "N1"};
}

// Counts the rows that statements reading the change table give, on every SQLite connection
// this process opens while it lives: an extension that SQLite loads into each.
class ChangeTableReads {
  public:
    ChangeTableReads() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
    ~ChangeTableReads() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
    ChangeTableReads(const ChangeTableReads&) = delete;
    ChangeTableReads& operator=(const ChangeTableReads&) = delete;

    // The rows read since the last call.
    static int64_t take() { return rows.exchange(0); }

  private:
    static inline std::atomic<int64_t> rows = 0;

    static int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &onRow, nullptr);
        return SQLITE_OK;
    }
    static int onRow(unsigned, void*, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql != nullptr &&
            std::string_view(sql).find("FROM CloudChange") != std::string_view::npos) {
            ++rows;
        }
        return 0;
    }
};

class NotebookSyncEngineTest : public ::testing::Test {
  protected:
    struct Machine {
        fs::path container;
        fs::path store() const { return container / "data.store"; }
        // This machine's pause of the history's uploads.
        std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
    };

    NotebookSyncEngineTest() {
        fs::create_directories(directory_.path() / "config");
        std::ofstream(directory_.path() / "machine-id") << "machine-1\n";
        std::ofstream(directory_.path() / "config" / "cloud.json")
            << R"({"backend": "memory:shared"})";
        for (auto* machine : {&a, &b}) {
            fs::create_directories(machine->container);
        }
    }

    // An engine of `machine`; with a hold, automatic, its fetches of the zone (`fetchHold`)
    // or its saves of records (`saveHold`) held there.
    std::unique_ptr<NotebookSyncEngine> engineFor(
        const Machine& machine, std::shared_ptr<cloud::testing::SaveHold> fetchHold = nullptr,
        std::shared_ptr<cloud::testing::SaveHold> saveHold = nullptr) {
        const bool held = fetchHold || saveHold;
        NotebookSyncEngineEnvironment environment;
        environment.cloud.configDirectory = directory_.path() / "config";
        environment.cloud.machineIDFile = directory_.path() / "machine-id";
        environment.cloud.containerDirectory = machine.container;
        environment.cloud.openStore =
            [this, held, fetchHold,
             saveHold](const std::string& backend) -> std::unique_ptr<cloud::CloudStore> {
            auto store = cloud.connect(backend.substr(backend.find(':') + 1));
            if (!held) {
                return store;
            }
            return std::make_unique<cloud::testing::HeldSaveStore>(
                std::move(store),
                saveHold ? saveHold : std::make_shared<cloud::testing::SaveHold>(0), fetchHold);
        };
        environment.clock = &clock;
        environment.env = &env;
        environment.uploadsPaused = [this, paused = machine.paused] {
            return uploadsPaused.load() || paused->load();
        };
        environment.pauseUploads = [paused = machine.paused] { *paused = true; };
        return std::make_unique<NotebookSyncEngine>(held, machine.store(), environment);
    }

    // Both machines start empty, against a cloud database of their own named `cloud`: one
    // case of a table does not meet what the one before left.
    void startAfresh(const std::string& cloud) const {
        for (const auto* machine : {&a, &b}) {
            fs::remove_all(machine->container);
            fs::create_directories(machine->container);
        }
        std::ofstream(directory_.path() / "config" / "cloud.json")
            << R"({"backend": "memory:)" << cloud << R"("})";
    }

    // One sync of a machine: send what waits, then fetch.
    void sync(const Machine& machine) {
        auto engine = engineFor(machine);
        engine->syncEngine().sendChanges();
        engine->syncEngine().fetchChanges();
    }

    // A save made on `machine` at `modified`.
    static void save(const Machine& machine, double modified, std::vector<StoredObject> objects,
                     std::vector<std::pair<EntityKind, std::string>> deletions = {}) {
        NotebookStoreFile file(machine.store());
        file.open();
        file.save(StoreSnapshot{std::move(objects), std::move(deletions), modified});
    }

    // A sync of `machine` killed once the cloud stored its changes, before it wrote their
    // confirmation: its store file is left as it was before.
    void syncKilledBeforeTheConfirmation(const Machine& machine) {
        const fs::path copy = directory_.path() / "before";
        fs::remove_all(copy);
        fs::create_directories(copy);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const fs::path file = machine.store().string() + suffix;
            if (fs::exists(file)) {
                fs::copy_file(file, copy / file.filename());
            }
        }
        sync(machine);
        for (const char* suffix : {"-wal", "-shm"}) {
            fs::remove(machine.store().string() + suffix);
        }
        for (const auto& entry : fs::directory_iterator(copy)) {
            fs::copy_file(entry.path(), machine.container / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }

    static StoreContents contents(const Machine& machine) {
        NotebookStoreFile file(machine.store());
        return file.open();
    }

    static std::optional<StoredObject> find(const Machine& machine, const std::string& id) {
        for (auto& object : contents(machine).objects) {
            if (object.id == id) {
                return object;
            }
        }
        return std::nullopt;
    }

    // None while the zone is missing.
    std::vector<cloud::StoredRecord> cloudRecords() {
        try {
            return cloud.connect("shared")
                ->fetchZoneChanges(NotebookSyncEngine::zoneID(), 0, 100, "observer")
                .modifications;
        } catch (const cloud::CloudError& error) {
            if (error.code() != cloud::code::zoneNotFound) {
                throw;
            }
        }
        return {};
    }

    TemporaryDirectory directory_;
    cloud::ManualClock clock;
    cloud::InMemoryCloud cloud{clock};
    InMemoryEnv env;
    Machine a{directory_.path() / "a"};
    Machine b{directory_.path() / "b"};
    // What the history's pause says to the engines made afterwards.
    std::atomic<bool> uploadsPaused = false;
};

TEST_F(NotebookSyncEngineTest, EveryKindOfObjectReachesTheOtherMachineWithItsLinks) {
    StoredObject placeholder{.kind = EntityKind::placeholder,
                             .id = "P1",
                             .seq = 1,
                             .name = "host",
                             .text = "db.internal",
                             .trashed = true,
                             .created = 1'700'000'000.25,
                             .parent = "N1"};
    StoredObject folder{.kind = EntityKind::folder, .id = "F1", .seq = 1, .name = "Ops"};
    save(a, 100,
         {folder, notebook("N1", "Deploy", "F1"), row("R1", "ssh {{host}}", 3), placeholder});

    sync(a);
    sync(b);

    const auto records = cloudRecords();
    ASSERT_EQ(records.size(), 4u);
    for (const auto& record : records) {
        SCOPED_TRACE(record.recordType);
        for (const char* secret : {"Ops", "Deploy", "ssh", "host", "db.internal"}) {
            EXPECT_EQ(record.plainValues.find(secret), std::string::npos);
            EXPECT_EQ(record.sealedValues.find(secret), std::string::npos);
        }
    }
    std::set<std::string> types;
    for (const auto& record : records) {
        types.insert(record.recordType);
    }
    EXPECT_EQ(types, (std::set<std::string>{"Folder", "Notebook", "NotebookRow", "Placeholder"}));

    EXPECT_EQ(find(b, "F1")->name, "Ops");
    EXPECT_EQ(find(b, "N1")->name, "Deploy");
    EXPECT_EQ(find(b, "N1")->parent, "F1");
    const auto fetchedRow = find(b, "R1");
    EXPECT_EQ(fetchedRow->text, "ssh {{host}}");
    EXPECT_EQ(fetchedRow->itemOrder, 3);
    EXPECT_EQ(fetchedRow->type, 1);
    EXPECT_EQ(fetchedRow->parent, "N1");
    const auto fetchedPlaceholder = find(b, "P1");
    EXPECT_EQ(fetchedPlaceholder->name, "host");
    EXPECT_EQ(fetchedPlaceholder->text, "db.internal");
    EXPECT_TRUE(fetchedPlaceholder->trashed);
    EXPECT_DOUBLE_EQ(fetchedPlaceholder->created, 1'700'000'000.25);
    // Nothing fetched goes back up, and B tells its application.
    EXPECT_TRUE(NotebookMirrorFile(b.store()).pendingChanges().empty());
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    const auto posts = env.posts();
    EXPECT_NE(std::find(posts.begin(), posts.end(), ProcessNotification::notebooksFetched()),
              posts.end());
}

TEST_F(NotebookSyncEngineTest, EditsMadeApartEndWithTheLaterTextOnBothMachines) {
    struct Case {
        const char* name;
        double aModified;
        double bModified;
        const char* expected;
    };
    const Case cases[] = {
        {"the later edit syncs last", 200, 300, "from B"},
        {"the later edit syncs first", 300, 200, "from A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(c.name);
        const std::string id = "R1";
        save(a, 100, {notebook("N1", "Deploy"), row(id, "first")});
        sync(a);
        sync(b);
        ASSERT_EQ(find(b, id)->text, "first");

        save(a, c.aModified, {row(id, "from A")});
        save(b, c.bModified, {row(id, "from B")});
        // A later local edit that met the other one in the cloud goes out at the next send.
        for (int round = 0; round < 3; ++round) {
            sync(a);
            sync(b);
        }

        EXPECT_EQ(find(a, id)->text, c.expected);
        EXPECT_EQ(find(b, id)->text, c.expected);
        EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
        EXPECT_TRUE(NotebookMirrorFile(b.store()).pendingChanges().empty());
    }
}

TEST_F(NotebookSyncEngineTest, ADeletionTravelsAndUnconfirmedChangesWaitForTheNextEngine) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    ASSERT_TRUE(find(b, "R1"));

    save(a, 200, {notebook("N1", "Renamed")}, {{EntityKind::notebookRow, "R1"}});
    {
        // The cloud is out of reach for this engine: nothing is confirmed, nothing is lost.
        cloud.setReachable(false);
        auto engine = engineFor(a);
        try {
            engine->syncEngine().sendChanges();
        } catch (const cloud::CloudError&) {
        }
    }
    cloud.setReachable(true);
    EXPECT_EQ(NotebookMirrorFile(a.store()).pendingChanges().size(), 2u);

    sync(a);
    sync(b);

    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_FALSE(find(b, "R1"));
    EXPECT_EQ(find(b, "N1")->name, "Renamed");
}

TEST_F(NotebookSyncEngineTest, AnEditOfAnOlderCopySentAfterTheDeletionDoesNotBringTheRowBack) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    // A edits the row before B deletes it; B's deletion reaches the cloud first.
    save(a, 200, {row("R1", "make all")});
    save(b, 300, {}, {{EntityKind::notebookRow, "R1"}});
    sync(b);
    for (int round = 0; round < 3; ++round) {
        sync(a);
        sync(b);
    }

    EXPECT_FALSE(find(a, "R1"));
    EXPECT_FALSE(find(b, "R1"));
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_TRUE(NotebookMirrorFile(b.store()).pendingChanges().empty());
}

// An edit and a deletion of one row made apart: the later one wins on both machines,
// whichever reached the cloud first; an edit that wins brings the row back.
TEST_F(NotebookSyncEngineTest, AnEditAndADeletionMadeApartEndWithTheLaterOneOnBothMachines) {
    struct Case {
        const char* name;
        double editedAt;
        double deletedAt;
        bool editReachesTheCloudFirst;
        bool rowStays;
    };
    const Case cases[] = {
        {"edit later, deletion in the cloud first", 300, 200, false, true},
        {"edit later, edit in the cloud first", 300, 200, true, true},
        {"deletion later, deletion in the cloud first", 200, 300, false, false},
        {"deletion later, edit in the cloud first", 200, 300, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(c.name);
        save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
        sync(a);
        sync(b);
        ASSERT_TRUE(find(b, "R1"));

        save(a, c.deletedAt, {}, {{EntityKind::notebookRow, "R1"}});
        save(b, c.editedAt, {row("R1", "make all")});
        // The first to sync sends its change before it fetches the other one.
        if (c.editReachesTheCloudFirst) {
            sync(b);
        }
        for (int round = 0; round < 3; ++round) {
            sync(a);
            sync(b);
        }

        for (const auto* machine : {&a, &b}) {
            const auto found = find(*machine, "R1");
            EXPECT_EQ(found.has_value(), c.rowStays);
            if (found && c.rowStays) {
                EXPECT_EQ(found->text, "make all");
            }
            EXPECT_TRUE(NotebookMirrorFile(machine->store()).pendingChanges().empty());
        }
    }
}

// A deletion made after seeing an edit wins over it even from a machine whose clock is behind.
TEST_F(NotebookSyncEngineTest, ADeletionOfAnEditSeenFirstWinsWhateverTheDeletingClockSays) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    save(a, 300, {row("R1", "make all")});
    sync(a);
    sync(b);
    ASSERT_EQ(find(b, "R1")->text, "make all");

    save(b, 250, {}, {{EntityKind::notebookRow, "R1"}});
    for (int round = 0; round < 3; ++round) {
        sync(b);
        sync(a);
    }

    for (const auto* machine : {&a, &b}) {
        EXPECT_FALSE(find(*machine, "R1"));
        EXPECT_TRUE(NotebookMirrorFile(machine->store()).pendingChanges().empty());
    }
}

TEST_F(NotebookSyncEngineTest, ARunThatEndedBeforeItsConfirmationIsFinishedByTheNextOne) {
    save(a, 50, {{.kind = EntityKind::folder, .id = "F1", .seq = 1, .name = "Ops"}});
    sync(a);
    save(a, 100, {notebook("N1", "Deploy")});
    syncKilledBeforeTheConfirmation(a);
    ASSERT_EQ(NotebookMirrorFile(a.store()).pendingChanges().size(), 1u);

    save(a, 200, {notebook("N1", "Renamed")});
    for (int round = 0; round < 3; ++round) {
        sync(a);
        sync(b);
    }

    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_EQ(find(b, "N1")->name, "Renamed");
}

// The deletion of a row reached the cloud, the agent was killed before it noted that, and the
// user undid the deletion: the row comes back on every machine.
TEST_F(NotebookSyncEngineTest, ADeletionUndoneAfterAKillBeforeItsConfirmationBringsTheRowBack) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    save(a, 200, {}, {{EntityKind::notebookRow, "R1"}});
    syncKilledBeforeTheConfirmation(a);
    ASSERT_EQ(NotebookMirrorFile(a.store()).pendingChanges().size(), 1u);

    save(a, 300, {row("R1", "make")});
    for (int round = 0; round < 3; ++round) {
        sync(a);
        sync(b);
    }

    for (const auto* machine : {&a, &b}) {
        ASSERT_TRUE(find(*machine, "R1"));
        EXPECT_EQ(find(*machine, "R1")->text, "make");
        EXPECT_TRUE(NotebookMirrorFile(machine->store()).pendingChanges().empty());
    }
}

// Undoing "New Notebook" deletes the notebook alone; rows another machine added to it
// meanwhile keep it on every machine. A notebook deleted with its rows is gone everywhere,
// however many pages its deletion takes.
TEST_F(NotebookSyncEngineTest, ANotebookThatStillHoldsRowsAddedElsewhereStaysOnEveryMachine) {
    struct Case {
        const char* name;
        bool rowsFetchedBeforeTheDeletion;
        bool rowsDeletedWithIt;
        int rows;
    };
    const Case cases[] = {
        {"creation undone after the rows arrived", true, false, 1},
        {"creation undone before the rows arrived", false, false, 1},
        {"deleted with its rows", true, true, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh(c.name);
        save(a, 100, {notebook("N1", "Untitled")});
        sync(a);
        sync(b);
        std::vector<StoredObject> added;
        std::vector<std::pair<EntityKind, std::string>> deleted{{EntityKind::notebook, "N1"}};
        for (int i = 0; i < c.rows; ++i) {
            added.push_back(row("R" + std::to_string(i), "typed on B", i));
            deleted.emplace_back(EntityKind::notebookRow, "R" + std::to_string(i));
        }
        save(b, 200, added);
        sync(b);
        if (c.rowsFetchedBeforeTheDeletion) {
            sync(a);
        }
        if (c.rowsDeletedWithIt) {
            save(a, 300, {}, deleted);
        } else {
            save(a, 300, {}, {{EntityKind::notebook, "N1"}});
        }
        for (int round = 0; round < 3; ++round) {
            sync(a);
            sync(b);
        }

        for (const auto* machine : {&a, &b}) {
            EXPECT_EQ(find(*machine, "N1").has_value(), !c.rowsDeletedWithIt);
            EXPECT_EQ(contents(*machine).objects.size(), c.rowsDeletedWithIt ? 0u : 2u);
            if (!c.rowsDeletedWithIt && find(*machine, "N1")) {
                EXPECT_EQ(find(*machine, "N1")->name, "Untitled");
                EXPECT_EQ(find(*machine, "R0")->parent, "N1");
            }
            EXPECT_TRUE(NotebookMirrorFile(machine->store()).pendingChanges().empty());
        }
    }
}

TEST_F(NotebookSyncEngineTest, ChangesFetchedWhileTheEngineStopsAreFetchedAgainByTheNextRun) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    save(a, 200, {notebook("N1", "Renamed")}, {{EntityKind::notebookRow, "R1"}});
    sync(a);
    {
        // B's agent is told to stop while the cloud answers its fetch of these changes.
        auto hold = std::make_shared<cloud::testing::SaveHold>(1);
        auto engine = engineFor(b, hold);
        ASSERT_TRUE(hold->waitUntilHeld());
    }

    sync(b);

    EXPECT_EQ(find(b, "N1")->name, "Renamed");
    EXPECT_FALSE(find(b, "R1"));
}

TEST_F(NotebookSyncEngineTest, ChangesSentWhileTheEngineStopsAreConfirmed) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    save(a, 200, {notebook("N1", "Renamed")}, {{EntityKind::notebookRow, "R1"}});
    {
        // A's agent is told to stop while the cloud stores the rename and the deletion.
        auto hold = std::make_shared<cloud::testing::SaveHold>(1);
        auto engine = engineFor(a, nullptr, hold);
        ASSERT_TRUE(hold->waitUntilHeld());
    }
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());

    // The deletion undone here afterwards brings the row back everywhere.
    save(a, 300, {row("R1", "make")});
    for (int round = 0; round < 3; ++round) {
        sync(a);
        sync(b);
    }

    EXPECT_EQ(find(b, "N1")->name, "Renamed");
    ASSERT_TRUE(find(a, "R1"));
    ASSERT_TRUE(find(b, "R1"));
    EXPECT_EQ(find(b, "R1")->text, "make");
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
}

TEST_F(NotebookSyncEngineTest, AfterAResetOfTheEncryptedDataEveryObjectGoesUpAgain) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    cloud.connect("shared")->removeZone(NotebookSyncEngine::zoneID(),
                                        cloud::ZoneDeletionReason::encryptedDataReset);

    sync(a);
    sync(a);
    sync(b);

    EXPECT_EQ(cloudRecords().size(), 2u);
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_EQ(find(b, "R1")->text, "make");
}

// The objects that go up again after a reset keep their dates: an older edit that waited on
// another machine meanwhile does not win over them.
TEST_F(NotebookSyncEngineTest, AfterAResetOfTheEncryptedDataTheLaterEditStillWins) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "first")});
    sync(a);
    sync(b);
    save(b, 200, {row("R1", "from B")});
    save(a, 300, {row("R1", "from A")});
    sync(a);
    cloud.connect("shared")->removeZone(NotebookSyncEngine::zoneID(),
                                        cloud::ZoneDeletionReason::encryptedDataReset);
    sync(a);
    sync(a);
    std::map<std::string, std::string> plainByType;
    for (const auto& record : cloudRecords()) {
        plainByType[record.recordType] = record.plainValues;
    }
    EXPECT_NE(plainByType["Notebook"].find(R"("modified":100.0)"), std::string::npos);
    EXPECT_NE(plainByType["NotebookRow"].find(R"("modified":300.0)"), std::string::npos);

    for (int round = 0; round < 3; ++round) {
        sync(b);
        sync(a);
    }

    EXPECT_EQ(find(a, "R1")->text, "from A");
    EXPECT_EQ(find(b, "R1")->text, "from A");
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_TRUE(NotebookMirrorFile(b.store()).pendingChanges().empty());
}

// Pointing the machine at another account's store uploads every notebook there, not only the
// changes still waiting.
TEST_F(NotebookSyncEngineTest, AnAccountSwitchUploadsEveryNotebookToTheNewAccount) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    ASSERT_EQ(cloudRecords().size(), 2u);
    std::ofstream(directory_.path() / "config" / "cloud.json") << R"({"backend": "memory:other"})";

    sync(a);
    sync(a);

    EXPECT_EQ(cloud.connect("other")
                  ->fetchZoneChanges(NotebookSyncEngine::zoneID(), 0, 100, "observer")
                  .modifications.size(),
              2u);
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
}

// While the history's uploads are paused (another account, the cloud data deleted, a full
// store), notebook saves wait too; deletions still go, and the saves follow the resume.
TEST_F(NotebookSyncEngineTest, NotebookSavesPauseAndResumeWithTheHistorysUploads) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    ASSERT_EQ(cloudRecords().size(), 2u);

    uploadsPaused = true;
    save(a, 200, {notebook("N2", "Backup")}, {{EntityKind::notebookRow, "R1"}});
    sync(a);
    EXPECT_EQ(cloudRecords().size(), 1u) << "the deletion went, the new notebook waits";
    EXPECT_EQ(NotebookMirrorFile(a.store()).pendingChanges().size(), 1u);

    uploadsPaused = false;
    sync(a);
    EXPECT_EQ(cloudRecords().size(), 2u);
    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
}

// A deletion of the cloud data pauses uploads as the history's does; once the user resumes,
// every notebook goes up again, not only what changed meanwhile, and a new machine gets it all.
TEST_F(NotebookSyncEngineTest, AfterTheCloudDataWasDeletedEverythingGoesUpOnceUploadsResume) {
    save(a, 100, {notebook("N1", "Deploy"), row("R1", "make")});
    sync(a);
    sync(b);
    cloud.connect("shared")->removeZone(NotebookSyncEngine::zoneID(),
                                        cloud::ZoneDeletionReason::deleted);

    // A's save meets the deletion before A fetched it.
    save(a, 200, {row("R2", "make all", 1)});
    sync(a);
    sync(a);
    sync(b);
    EXPECT_TRUE(*a.paused);
    EXPECT_TRUE(*b.paused);
    EXPECT_TRUE(cloudRecords().empty()) << "nothing goes into the emptied cloud";

    *a.paused = false;
    *b.paused = false;
    for (int round = 0; round < 3; ++round) {
        sync(a);
        sync(b);
    }

    EXPECT_EQ(cloudRecords().size(), 3u);
    Machine c{directory_.path() / "c"};
    fs::create_directories(c.container);
    sync(c);
    for (const Machine* machine : {&a, &b, &c}) {
        EXPECT_EQ(contents(*machine).objects.size(), 3u);
        EXPECT_EQ(find(*machine, "R1")->text, "make");
        EXPECT_EQ(find(*machine, "R2")->text, "make all");
        EXPECT_TRUE(NotebookMirrorFile(machine->store()).pendingChanges().empty());
    }
}

TEST_F(NotebookSyncEngineTest, ManyChangesGoUpInBatchesPastChangesConfirmedEarlier) {
    std::vector<StoredObject> objects{notebook("N1", "Deploy")};
    for (int i = 0; i < 1000; ++i) {
        objects.push_back(row("R" + std::to_string(i), "echo " + std::to_string(i), i));
    }
    save(a, 100, objects);
    {
        // Ahead of them in the queue, more than a batch of changes the table no longer lists,
        // as a run that ended before saving its state leaves them.
        auto engine = engineFor(a);
        std::vector<cloud::PendingRecordZoneChange> confirmedEarlier;
        for (int i = 0; i < 900; ++i) {
            confirmedEarlier.push_back(cloud::PendingRecordZoneChange::save(
                {"GONE" + std::to_string(i), NotebookSyncEngine::zoneID()}));
        }
        auto& state = engine->syncEngine().state();
        const auto queued = state.pendingRecordZoneChanges();
        state.remove(queued);
        state.add(confirmedEarlier);
        state.add(queued);
        engine->syncEngine().sendChanges();
        EXPECT_EQ(engine->syncEngine().state().pendingRecordZoneChangeCount(), 0u);
    }

    sync(b);

    EXPECT_TRUE(NotebookMirrorFile(a.store()).pendingChanges().empty());
    EXPECT_EQ(contents(b).objects.size(), 1001u);
}

// The agent scans for local changes again and again while a long queue goes up, and the
// cloud engine's calls wait for each scan: a scan reads what was saved since the one before,
// not the whole change table. The end of a pause still lists again what waited through it.
TEST_F(NotebookSyncEngineTest, AScanReadsOnlyWhatWasSavedSinceTheLastOne) {
    constexpr int waiting = 2000;
    std::vector<StoredObject> objects{notebook("N1", "Deploy")};
    for (int i = 0; i < waiting; ++i) {
        objects.push_back(row("R" + std::to_string(i), "echo " + std::to_string(i), i));
    }
    save(a, 100, objects);
    const ChangeTableReads reads;
    auto engine = engineFor(a);
    auto& state = engine->syncEngine().state();
    ASSERT_EQ(state.pendingRecordZoneChangeCount(), waiting + 1u);
    EXPECT_GE(ChangeTableReads::take(), waiting + 1) << "the first queueing reads them all";

    for (int scan = 0; scan < 3; ++scan) {
        engine->scanForLocalChanges();
    }
    EXPECT_EQ(ChangeTableReads::take(), 0);
    save(a, 200, {row("NEW", "make", waiting)});
    engine->scanForLocalChanges();
    // Read by this scan, or by the engine's own queueing at its sign-in if that came later.
    EXPECT_LE(ChangeTableReads::take(), 1);
    EXPECT_EQ(state.pendingRecordZoneChangeCount(), waiting + 2u);

    uploadsPaused = true;
    save(a, 300, {row("PAUSED", "make test", waiting + 1)});
    engine->scanForLocalChanges();
    EXPECT_EQ(state.pendingRecordZoneChangeCount(), 0u) << "saves wait through the pause";
    uploadsPaused = false;
    engine->scanForLocalChanges();
    EXPECT_EQ(state.pendingRecordZoneChangeCount(), waiting + 3u);
}

}  // namespace
}  // namespace korvane
