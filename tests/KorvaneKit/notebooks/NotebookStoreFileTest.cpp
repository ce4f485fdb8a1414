// The notebook store's file: saving and loading it again, and the files it must leave alone.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/Database.h"
#include "NotebookTestSupport.h"
#include "support/ForkedProcess.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// The user and group id that the forked child switches to when the tests run as root.
constexpr uid_t nobody = 65534;

// In a child process, as an unprivileged user when this process runs as root.
int asUnprivilegedUser(const std::function<int()>& body) {
    ForkedProcess child([&body](const ForkedProcess::Child&) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
             ::setresuid(nobody, nobody, nobody) != 0)) {
            return 90;
        }
        return body();
    });
    child.start();
    return child.wait();
}

class NotebookStoreFileTest : public ::testing::Test {
  protected:
    // The store file that every test in this fixture opens, inside the temporary directory.
    std::filesystem::path path() const { return directory_ / "data.store"; }

    TemporaryContainer container_;
    TemporaryDirectory directory_;
    OwnerQueue queue_;
};

TEST_F(NotebookStoreFileTest, ASavedStoreReopensWithIdsAttributesLinksAndOrder) {
    NotebookFixture saved;
    std::string storeIdentifier;
    {
        auto store = openStore(path(), queue_);
        // Opening a store does not create its file. The file only appears with the first save that
        // has something to write.
        EXPECT_FALSE(std::filesystem::exists(path()));  // nothing to write yet
        saved = NotebookFixture::insert(*store);
        // saveAndWait returns nullopt when the save succeeded.
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
        EXPECT_FALSE(store->hasChanges());
        storeIdentifier = store->storeIdentifier();
    }
    struct stat status {};
    ASSERT_EQ(::stat(path().c_str(), &status), 0);
    // The saved file is readable and writable only by its owner.
    EXPECT_EQ(status.st_mode & 0777, 0600);
    // The schema version is kept in SQLite's user_version, and the file uses write-ahead logging.
    EXPECT_EQ(runSql(path(), "PRAGMA user_version").rows[0][0].number(),
              NotebookStoreFile::schemaVersion);
    EXPECT_EQ(runSql(path(), "PRAGMA journal_mode").rows[0][0].text(), "wal");
    // Writes a row type that no enum value covers straight into the file, to check that the raw
    // value survives loading and saving.
    runSql(path(), "UPDATE NotebookRow SET type = 7 WHERE id = '" + saved.link->id() + "'");
    // Reads the SQLite rowid of Deploy's record. If the rowid is the same after a later save, the
    // record was updated in place rather than deleted and inserted again.
    const auto rowid = [&] {
        return runSql(path(), "SELECT rowid FROM Notebook WHERE id = '" + saved.deploy->id() + "'")
            .rows.at(0)
            .at(0);
    };
    const auto deployRowid = rowid();

    auto store = openStore(path(), queue_);
    ASSERT_EQ(store->state(), NotebookStore::State::available);
    EXPECT_EQ(store->storeIdentifier(), storeIdentifier);
    const auto ops = store->object<Folder>(saved.ops->id());
    const auto deploy = store->object<Notebook>(saved.deploy->id());
    ASSERT_TRUE(ops && deploy);
    EXPECT_EQ(names(ops->notebooks()), (std::vector<std::string>{"Deploy", "Backups"}));
    EXPECT_EQ(deploy->folder(), ops);
    EXPECT_TRUE(store->object<Notebook>(saved.oldStuff->id())->trashed());
    EXPECT_EQ(store->object<Notebook>(saved.alpha->id())->folder(), nullptr);

    std::vector<std::string> rowIds;
    for (const auto& row : deploy->rows()) {
        rowIds.push_back(row->id());
        EXPECT_EQ(row->notebook(), deploy);
    }
    // The rows list keeps insertion order and includes the trashed row. visibleRows leaves that
    // row out.
    EXPECT_EQ(rowIds, (std::vector<std::string>{saved.link->id(), saved.note->id(),
                                                saved.command->id(), saved.trashedRow->id()}));
    EXPECT_EQ(orders(deploy->visibleRows()), (std::vector<int64_t>{0, 1, 2}));
    const auto link = store->object<NotebookRow>(saved.link->id());
    // The unknown raw type 7 is kept as loaded, and type() reports no enum value for it.
    EXPECT_EQ(link->rawType(), 7);
    EXPECT_EQ(link->type(), std::nullopt);
    EXPECT_EQ(link->text(), "https://example.com/docs");
    EXPECT_EQ(store->object<NotebookRow>(saved.command->id())->type(), NotebookRowType::command);
    EXPECT_TRUE(store->object<NotebookRow>(saved.trashedRow->id())->trashed());

    ASSERT_EQ(deploy->placeholders().size(), 2u);
    // Placeholder names are stored as they are, including leading and trailing spaces.
    EXPECT_EQ(deploy->placeholders()[0]->name(), " host ");
    EXPECT_EQ(deploy->placeholders()[0]->value(), "example");
    // Creation times come back exactly equal after the round trip through the file.
    EXPECT_EQ(deploy->placeholders()[0]->created(), saved.spacedHost->created());
    EXPECT_EQ(deploy->placeholders()[1]->created(), saved.host->created());

    // An update is written in place, and a row of an unknown type keeps it.
    link->setText("https://example.com/changed");
    deploy->setName("Deploy!");
    EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    store.reset();
    // The same rowid means the save updated Deploy's record rather than replacing it.
    EXPECT_EQ(rowid(), deployRowid);
    const auto stored =
        runSql(path(), "SELECT type, text FROM NotebookRow WHERE id = '" + saved.link->id() + "'");
    // The save keeps the unknown raw type 7 while it writes the new text.
    EXPECT_EQ(stored.rows.at(0).at(0).number(), 7);
    EXPECT_EQ(stored.rows.at(0).at(1).text(), "https://example.com/changed");
}

// A table's own order in the file is not insertion order (a save writes its objects in no
// particular order, the agent adds what it fetches): every list loads in insertion order all
// the same, and of two rows with one number the one stored later goes after all the others.
TEST_F(NotebookStoreFileTest, ListsLoadInInsertionOrderWhateverTheOrderOfTheFile) {
    // Builds an empty store in the first schema, then inserts records whose physical order differs
    // from their seq order.
    writeFirstVersionStore(path());
    for (const char* sql : {
             "INSERT INTO Metadata VALUES ('storeIdentifier', 'S')",
             "INSERT INTO Folder (id, seq, name) VALUES ('F', 1, 'Ops')",
             "INSERT INTO Notebook (id, seq, name, folder) VALUES ('N2', 3, 'Second', 'F')",
             "INSERT INTO Notebook (id, seq, name, folder) VALUES ('N1', 2, 'First', 'F')",
             "INSERT INTO NotebookRow (id, seq, notebook) VALUES ('R3', 7, 'N1')",
             "INSERT INTO NotebookRow (id, seq, notebook) VALUES ('R1', 5, 'N1')",
             "INSERT INTO NotebookRow (id, seq, notebook) VALUES ('R2', 6, 'N1')",
             "INSERT INTO NotebookRow (id, seq, notebook) VALUES ('R4', 6, 'N1')",
             "INSERT INTO Placeholder (id, seq, name, created, notebook) VALUES ('P2', 9, 'b', 1, "
             "'N1')",
             "INSERT INTO Placeholder (id, seq, name, created, notebook) VALUES ('P1', 8, 'a', 1, "
             "'N1')",
         }) {
        runSql(path(), sql);
    }
    // Collects the ids of a list of objects, in the order the list gives them.
    const auto ids = [](const auto& objects) {
        std::vector<std::string> found;
        for (const auto& object : objects) {
            found.push_back(object->id());
        }
        return found;
    };
    {
        auto store = openStore(path(), queue_);
        ASSERT_EQ(store->state(), NotebookStore::State::available);
        const auto folder = store->object<Folder>("F");
        const auto notebook = store->object<Notebook>("N1");
        ASSERT_TRUE(folder && notebook);
        EXPECT_EQ(ids(folder->notebooks()), (std::vector<std::string>{"N1", "N2"}));
        EXPECT_EQ(ids(store->fetch<Notebook>()), (std::vector<std::string>{"N1", "N2"}));
        // The rows have seq 5, 6, 6 and 7, which gives R1, R2, R4, R3. R2 comes before R4 because
        // it was stored first.
        const std::vector<std::string> rows{"R1", "R2", "R4", "R3"};
        EXPECT_EQ(ids(notebook->rows()), rows);
        // Rows of one order keep the list's order.
        EXPECT_EQ(ids(notebook->visibleRows()), rows);
        // The store-wide fetch instead puts R4, the later of the two rows with seq 6, after all
        // the others, R3 included.
        EXPECT_EQ(ids(store->fetch<NotebookRow>()),
                  (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
        // Placeholders follow seq too: P1 has 8 and P2 has 9, although P2 was stored first.
        EXPECT_EQ(ids(notebook->visiblePlaceholders()), (std::vector<std::string>{"P1", "P2"}));
    }

    NotebookStoreFile file(path());
    std::vector<std::string> read;
    // Reading the file directly, without a store, gives the objects grouped by table, each group
    // in seq order, with the same tie order as the notebook's list.
    for (const auto& object : file.open().objects) {
        read.push_back(object.id);
    }
    EXPECT_EQ(read,
              (std::vector<std::string>{"F", "N1", "N2", "R1", "R2", "R4", "R3", "P1", "P2"}));
}

TEST_F(NotebookStoreFileTest, DeletionsAreSavedAndAMissingLinkLoadsAsAbsent) {
    NotebookFixture saved;
    {
        auto store = openStore(path(), queue_);
        saved = NotebookFixture::insert(*store);
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
        // Old stuff is already trashed in the fixture, so this call deletes it for good, and the
        // second save writes that deletion.
        saved.oldStuff->moveToTrashOrDelete(*store);
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    }
    // Empties the folder table behind the store's back, so Deploy's stored folder id no longer
    // points at any record.
    runSql(path(), "DELETE FROM Folder");
    auto store = openStore(path(), queue_);
    EXPECT_EQ(store->object(saved.oldStuff->id()), nullptr);
    // Six notebooks were saved and one was deleted, which leaves five.
    EXPECT_EQ(store->fetch<Notebook>().size(), 5u);
    // A folder link that points at a missing record loads as no folder. Loading does not fail.
    EXPECT_EQ(store->object<Notebook>(saved.deploy->id())->folder(), nullptr);
}

TEST_F(NotebookStoreFileTest, AStoreThatCannotBeUsedIsUnavailableAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
        const char* remedy;
    };
    // Writes a normal saved store, which the newer-schema case then alters.
    const auto validStore = [&] {
        auto store = openStore(path(), queue_);
        NotebookFixture::insert(*store);
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    };
    const Case cases[] = {
        {"garbage", [&] { std::ofstream(path(), std::ios::binary) << std::string(8192, '\x5a'); },
         "is damaged", "Move the file away or put back a copy from a backup"},
        {"newer schema",
         [&] {
             validStore();
             // Sets a schema version above the one this build writes.
             runSql(path(), "PRAGMA user_version = 3");
         },
         "newer version", "move the file away"},
        {"another program's database", [&] { runSql(path(), "CREATE TABLE other (x)"); },
         "is not a notebook store", "Move the file away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from no file at all.
        std::filesystem::remove(path());
        c.prepare();
        // A snapshot of the file, used to show that neither opening nor saving writes to it.
        const std::string before = fileBytes(path());
        {
            auto store = openStore(path(), queue_);
            EXPECT_EQ(store->state(), NotebookStore::State::unavailable);
            // The message must name the file, give the reason and tell the user what to do.
            EXPECT_NE(store->unavailableMessage().find(path().string()), std::string::npos);
            EXPECT_NE(store->unavailableMessage().find(c.reason), std::string::npos)
                << store->unavailableMessage();
            // What to do, not a restart: that would find the same file.
            EXPECT_NE(store->unavailableMessage().find(c.remedy), std::string::npos)
                << store->unavailableMessage();
            EXPECT_EQ(store->unavailableMessage().find("until Korvane is restarted"),
                      std::string::npos);
            EXPECT_TRUE(store->fetch<Notebook>().empty());
            // An unavailable store still accepts edits in memory, but a save of them reports an
            // error.
            store->insert(std::make_shared<Notebook>("typed anyway"));
            EXPECT_NE(saveAndWait(*store, queue_), std::nullopt);
        }
        EXPECT_EQ(fileBytes(path()), before);
    }
}

TEST_F(NotebookStoreFileTest, AnotherProgramsDatabaseThatAppearsAfterOpeningIsLeftAlone) {
    // Opened while there was no file, the store reads the file when another process wrote it.
    auto store = openStore(path(), queue_);
    ASSERT_EQ(store->state(), NotebookStore::State::available);
    // Another process creates an unrelated database at the path after the store was opened without
    // a file.
    runSql(path(), "CREATE TABLE other (x)");
    const std::string before = fileBytes(path());
    bool done = false;
    // reload works asynchronously and reports completion on the owner queue, which runUntil
    // drives.
    store->reload([&] { done = true; });
    ASSERT_TRUE(queue_.runUntil([&] { return done; }));
    EXPECT_TRUE(store->fetch<Notebook>().empty());
    // Nor does a save write into it.
    store->insert(std::make_shared<Notebook>("Deploy"));
    // The save fails rather than adding the store's tables to the foreign database.
    EXPECT_NE(saveAndWait(*store, queue_), std::nullopt);
    store.reset();
    EXPECT_EQ(fileBytes(path()), before);
}

// A reload whose upgrade of another process's older file fails opens the file afresh the
// next time, instead of reading through the connection it left behind un-upgraded.
TEST_F(NotebookStoreFileTest, AReloadAfterAFailedUpgradeUpgradesTheFile) {
    auto store = openStore(path(), queue_);
    ASSERT_EQ(store->state(), NotebookStore::State::available);
    // A first-version store with a leftover table that the upgrade's own table collides with.
    writeFirstVersionStore(path());
    for (const char* sql : {"INSERT INTO Metadata VALUES ('storeIdentifier', 'S')",
                            "INSERT INTO Notebook (id, seq, name) VALUES ('N', 1, 'Deploy')",
                            "CREATE TABLE CloudZone (leftover)"}) {
        runSql(path(), sql);
    }
    // A fatal assertion inside a lambda only returns from the lambda, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto reload = [&] {
        bool done = false;
        store->reload([&] { done = true; });
        ASSERT_TRUE(queue_.runUntil([&] { return done; }));
    };
    ASSERT_NO_FATAL_FAILURE(reload());
    // After the failed upgrade the store shows no notebooks.
    EXPECT_TRUE(store->fetch<Notebook>().empty());

    // Removes the collision. The next reload must open the file afresh and run the upgrade again.
    runSql(path(), "DROP TABLE CloudZone");
    ASSERT_NO_FATAL_FAILURE(reload());
    // The upgrade has now set the schema version to 2.
    EXPECT_EQ(runSql(path(), "PRAGMA user_version").rows.at(0).at(0).number(), 2);
    ASSERT_EQ(store->fetch<Notebook>().size(), 1u);
    store->fetch<Notebook>().front()->setName("Deploy again");
    // A save through the upgraded file succeeds.
    EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
}

TEST_F(NotebookStoreFileTest, AStoreLockedByAnotherProcessIsUnavailable) {
    {
        auto store = openStore(path(), queue_);
        NotebookFixture::insert(*store);
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    }
    const std::string before = fileBytes(path());
    const auto ready = directory_ / "ready";
    // The child opens the store, writes the ready file and then blocks in waitForStart. It keeps
    // the store open until holder.start() below releases it. It exits with 1 if it could not open
    // the store.
    ForkedProcess holder([&](const ForkedProcess::Child& child) {
        OwnerQueue queue;
        auto store = openStore(path(), queue);
        if (store->state() != NotebookStore::State::available) {
            return 1;
        }
        std::ofstream(ready) << "ready";
        child.waitForStart();
        return 0;
    });
    // Waits at most 1000 × 10 ms, about ten seconds, for the child to have the store open.
    for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(ready));
    {
        auto store = openStore(path(), queue_);
        EXPECT_EQ(store->state(), NotebookStore::State::unavailable);
        EXPECT_NE(store->unavailableMessage().find("in use by another Korvane process"),
                  std::string::npos)
            << store->unavailableMessage();
    }
    // Releases the child, which then closes its store and exits with 0.
    holder.start();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(fileBytes(path()), before);
    // Once the other process is gone, the store opens again.
    EXPECT_EQ(openStore(path(), queue_)->state(), NotebookStore::State::available);
}

TEST_F(NotebookStoreFileTest, AnUnreadableStoreIsUnavailable) {
    {
        auto store = openStore(path(), queue_);
        NotebookFixture::insert(*store);
        EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    }
    // The folder is the user's; the file is not readable for them.
    if (::geteuid() == 0) {
        // As root, the directory is handed to the unprivileged user while the file stays owned by
        // root. The lock file left by the save run as root is removed.
        ASSERT_EQ(::chown(directory_.path().c_str(), nobody, nobody), 0);
        std::filesystem::remove(NotebookStoreFile::lockPath(path()));
    } else {
        // Without root, taking away every permission on the file makes it unreadable to this same
        // user.
        std::filesystem::permissions(path(), std::filesystem::perms::none);
    }
    // The file's bytes can only be read here as root, since without root its permissions were just
    // removed.
    const std::string before = ::geteuid() == 0 ? fileBytes(path()) : std::string();
    // The child's exit code is 0 on success, 1 if the store was not unavailable, and 2 if the
    // message lacks the reason or the path.
    EXPECT_EQ(asUnprivilegedUser([&] {
                  OwnerQueue queue;
                  auto store = openStore(path(), queue);
                  if (store->state() != NotebookStore::State::unavailable) {
                      return 1;
                  }
                  const auto& message = store->unavailableMessage();
                  return message.find("cannot be read and written") != std::string::npos &&
                                 message.find(path().string()) != std::string::npos
                             ? 0
                             : 2;
              }),
              0);
    if (::geteuid() == 0) {
        EXPECT_EQ(fileBytes(path()), before);
    }
}

// The store stays usable while its folder refuses the file (as a full disk refuses it): the
// failure is kept for the window to show, the changes count as unsaved (Quit warns), and the
// save is tried again on its own until it goes through, logged once.
TEST_F(NotebookStoreFileTest, AFailedSaveIsKeptShownLoggedOnceAndTriedAgainUntilItGoesThrough) {
    // Separate store and log folders, so that write access can be taken away from the store folder
    // alone.
    const auto folder = directory_ / "store";
    const auto logs = directory_ / "logs";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(logs);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(directory_.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(logs.c_str(), nobody, nobody), 0);
    }
    const auto storePath = folder / "data.store";
    EXPECT_EQ(asUnprivilegedUser([&] {
                  // Points logging at the test's own log folder and reopens the log sink, so that
                  // only this run's lines are counted.
                  const ScopedEnvironment container("KORVANE_CONTAINER", logs.string());
                  Env::defaultEnv().logSink().reopen();
                  OwnerQueue queue;
                  ManualSaveTimer* timer = nullptr;
                  // The manual timer lets the test fire the store's save retries by hand.
                  auto store = openStore(storePath, queue, &timer);
                  int failureNotes = 0;
                  const auto observation =
                      store->observeNotifications([&](const StoreNotification& n) {
                          failureNotes += n.name == storeSaveFailureNotification ? 1 : 0;
                      });
                  // A distinctive name, checked below to appear in no error, failure message or
                  // log line.
                  store->insert(std::make_shared<Notebook>("marker-7f3a secret name"));
                  // Read and execute access only, so no file can be created in the folder.
                  std::filesystem::permissions(folder, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
                  const auto error = saveAndWait(*store, queue);
                  // The save must fail, and its error must not contain the notebook's name.
                  if (!error || error->find("marker-7f3a") != std::string::npos) {
                      return 1;
                  }
                  // The failed changes still count as unsaved, and the store itself stays
                  // available.
                  if (!store->hasChanges() || !store->hasUnsavedChanges() ||
                      store->state() != NotebookStore::State::available) {
                      return 2;
                  }
                  const auto failure = store->saveFailure();
                  // The kept failure names the file, leaves out user content, is the reason given
                  // for unsaved changes, and was announced once.
                  if (!failure || failure->find(storePath.string()) == std::string::npos ||
                      failure->find("marker-7f3a") != std::string::npos ||
                      store->unsavedChangesReason() != *failure || failureNotes != 1) {
                      return 3;
                  }
                  // Tried again, and failing again, on its own.
                  if (!timer->pending()) {
                      return 4;
                  }
                  timer->fire();
                  // Firing the retry fails again and schedules another one, with no second
                  // notification and the changes still unsaved.
                  if (!queue.runUntil([&] { return timer->pending(); }) || failureNotes != 1 ||
                      !store->hasUnsavedChanges()) {
                      return 5;
                  }
                  std::string logged;
                  for (const auto& file : Logger::logFiles()) {
                      logged += fileBytes(file);
                  }
                  size_t lines = 0;
                  // Counts the save-failure lines across every log file. The repeated failure must
                  // be logged only once.
                  for (size_t at = logged.find("failed to save context, "); at != std::string::npos;
                       at = logged.find("failed to save context, ", at + 1)) {
                      ++lines;
                  }
                  if (lines != 1 || logged.find("marker-7f3a") != std::string::npos) {
                      return 6;
                  }
                  // The folder takes the file again: the next try writes it, with no edit.
                  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
                  timer->fire();
                  // With write access back, the retry succeeds with no new edit. The failure is
                  // cleared, and that change is announced as the second notification.
                  if (!queue.runUntil([&] { return !store->hasChanges(); }) ||
                      store->hasUnsavedChanges() || store->saveFailure() || failureNotes != 2) {
                      return 7;
                  }
                  store.reset();
                  auto reopened = openStore(storePath, queue);
                  // Reopening the file shows that the retried save wrote the notebook.
                  return names(reopened->fetch<Notebook>()) ==
                                 std::vector<std::string>{"marker-7f3a secret name"}
                             ? 0
                             : 8;
              }),
              0);
}

TEST_F(NotebookStoreFileTest, ASaveThatFindsTheFileUnusableMakesTheStoreUnavailable) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    // Another process changed the file under the open connection. (Random bytes written over
    // it stay unseen while the write-ahead log serves its pages.)
    const Case cases[] = {
        {"newer schema", [&] { runSql(path(), "PRAGMA user_version = 3"); }, "newer version"},
        {"another program's", [&] { runSql(path(), "PRAGMA user_version = 0"); },
         "is not a notebook store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path());
        auto store = openStore(path(), queue_);
        int availabilityChanges = 0;
        const auto observation = store->observeNotifications([&](const StoreNotification& n) {
            availabilityChanges += n.name == storeAvailabilityNotification ? 1 : 0;
        });
        store->insert(std::make_shared<Notebook>("saved"));
        // A first successful save creates the file and leaves the connection open.
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
        c.spoil();
        store->insert(std::make_shared<Notebook>("typed after"));
        // The next save sees the changed file and fails. The store becomes unavailable, announces
        // that once, and keeps the edits as unsaved.
        EXPECT_NE(saveAndWait(*store, queue_), std::nullopt);
        EXPECT_EQ(store->state(), NotebookStore::State::unavailable);
        EXPECT_NE(store->unavailableMessage().find(path().string()), std::string::npos);
        EXPECT_NE(store->unavailableMessage().find(c.reason), std::string::npos)
            << store->unavailableMessage();
        EXPECT_TRUE(store->hasUnsavedChanges());
        EXPECT_EQ(availabilityChanges, 1);
        // Nothing more is written over the file.
        const std::string spoiled = fileBytes(path());
        // Further saves fail without writing, and they post no more availability notifications.
        EXPECT_NE(saveAndWait(*store, queue_), std::nullopt);
        EXPECT_EQ(fileBytes(path()), spoiled);
        EXPECT_EQ(availabilityChanges, 1);
    }
}

TEST_F(NotebookStoreFileTest, AKilledProcessLeavesTheLastCommittedSave) {
    const auto progress = directory_ / "progress";
    ForkedProcess saver([&](const ForkedProcess::Child&) {
        OwnerQueue queue;
        auto store = openStore(path(), queue);
        // Waits until the first save has committed (giving up after ten seconds), lets saves go on
        // for another 400 ms, then kills the process in the middle of its loop.
        std::jthread killer([&progress] {
            // Counted from the first committed save: on a loaded machine the first save
            // alone can take longer than that.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!std::filesystem::exists(progress) &&
                   std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ::kill(::getpid(), SIGKILL);
        });
        // The loop ends only when the process is killed, or with exit code 1 when a save fails.
        for (int i = 0;; ++i) {
            store->insert(std::make_shared<Notebook>("n" + std::to_string(i)));
            if (saveAndWait(*store, queue)) {
                return 1;
            }
            // Replaced whole, so that the kill never leaves it half written.
            const auto next = progress.string() + ".next";
            // The count is written to a temporary file and renamed over the progress file, so a
            // reader sees either the old count or the new one.
            const int out = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const std::string text = std::to_string(i + 1);
            if (::write(out, text.data(), text.size()) < 0) {
                return 2;
            }
            ::close(out);
            ::rename(next.c_str(), progress.c_str());
        }
    });
    saver.start();
    // The wait reports death by a signal as 128 plus the signal number.
    EXPECT_EQ(saver.wait(), 128 + SIGKILL);
    // The progress file is updated after each save, so the store holds at least this many
    // notebooks. It may hold one more, when the kill came between a save and the update.
    const int committed = std::stoi(fileBytes(progress));
    ASSERT_GT(committed, 0);

    auto store = openStore(path(), queue_);
    ASSERT_EQ(store->state(), NotebookStore::State::available);
    const auto notebooks = store->fetch<Notebook>();
    EXPECT_GE(static_cast<int>(notebooks.size()), committed);
    // The saved notebooks come back in order with no gaps: n0, n1 and so on.
    for (size_t i = 0; i < notebooks.size(); ++i) {
        EXPECT_EQ(notebooks[i]->name(), "n" + std::to_string(i));
    }
}

TEST_F(NotebookStoreFileTest, TheOwningThreadWorksOnWhileTheWriterWaitsInsideASave) {
    auto store = openStore(path(), queue_);
    const auto fixture = NotebookFixture::insert(*store);
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);

    // A second connection takes SQLite's write lock, so the store's writer blocks inside the save.
    Database other(path(), false);
    other.openDatabase();
    other.execute("BEGIN IMMEDIATE");
    fixture.alpha->setName("Alpha 2");
    bool saved = false;
    store->save([&](const std::optional<NotebookStoreError>& error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    // The writer now waits for the write lock; everything on this thread still completes.
    int changes = 0;
    const auto observation = store->observeChanges([&](const ChangeSet&) { ++changes; });
    // Edits and change notifications on the owner thread still complete while the writer waits.
    appendCommandRows({"uptime"}, fixture.alpha, *store);
    fixture.deploy->moveToTrashOrDelete(*store);
    EXPECT_EQ(changes, 2);
    // Alpha, notebook 9 and Notebook 10 are the root notebooks. Deploy, in a folder, was never
    // among them.
    EXPECT_EQ(store->fetch<Notebook>(Notebook::rootPredicate()).size(), 3u);
    // The save cannot finish while the other connection holds the lock.
    EXPECT_FALSE(queue_.runUntil([&] { return saved; }, std::chrono::milliseconds(200)));

    // Rolling back releases the lock, which lets the blocked save complete.
    other.execute("ROLLBACK");
    other.closeDatabase();
    EXPECT_TRUE(queue_.runUntil([&] { return saved; }));
    // The save only covered the rename made before it started. The later row and trash changes are
    // still pending.
    EXPECT_TRUE(store->hasChanges());  // the later changes stay pending
    EXPECT_EQ(saveAndWait(*store, queue_), std::nullopt);
    EXPECT_FALSE(store->hasChanges());
}

// The last connection to close a file checkpoints and removes its write-ahead log under an
// exclusive lock, and the first to open it recovers the log under one; a store opened at that
// moment (the agent stopping or starting while the application starts) is waited for, not
// reported as damaged and left unavailable until a restart.
TEST_F(NotebookStoreFileTest, OpeningWaitsWhileAnotherProcessOpensAndClosesTheFile) {
    {
        auto store = openStore(path(), queue_);
        NotebookFixture::insert(*store);
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    }
    const auto stop = directory_ / "stop";
    // The agent keeps opening the file, writing a 200,000-byte value and closing it until the stop
    // file appears. Each close as the last connection checkpoints the log.
    ForkedProcess agent([&](const ForkedProcess::Child& child) {
        child.waitForStart();
        for (int i = 0; !std::filesystem::exists(stop); ++i) {
            Database database(path(), false);
            database.openDatabase();
            database.execute("INSERT OR REPLACE INTO CloudZone (zone, state) VALUES ('z', ?)",
                             {DatabaseValue::fromString(std::string(200'000, 'a' + i % 26))});
            database.closeDatabase();
        }
        return 0;
    });
    agent.start();
    std::vector<std::string> failures;
    // 200 opens made directly on the file during the agent's churn. Each NotebookStoreError is
    // collected so that its message can be shown.
    for (int i = 0; i < 200; ++i) {
        try {
            NotebookStoreFile(path()).open();
        } catch (const NotebookStoreError& error) {
            failures.emplace_back(error.what());
        }
    }
    std::ofstream(stop) << "stop";
    EXPECT_EQ(agent.wait(), 0);
    // Comparing with an empty vector prints the error messages if any open failed.
    EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
