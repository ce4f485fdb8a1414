// The notebook store's side of the cloud mirror: the change table that saves fill in their own
// transaction, the writing of fetched changes by the later-modification rule, rows waiting for
// their notebook, and the application's store reloading what the agent wrote.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "KorvaneKit/notebooks/NotebookMirrorFile.h"
#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/Database.h"
#include "NotebookTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Linear search returning the first change with that id, or nullptr. The pointer points into the
// vector, so it is valid only while that vector is alive and unchanged.
const MirrorChange* changeOf(const std::vector<MirrorChange>& changes, const std::string& id) {
    for (const auto& change : changes) {
        if (change.id == id) {
            return &change;
        }
    }
    return nullptr;
}

// The store file lives in a fresh directory per test. env_ records the notifications that saves
// post, and queue_ runs the store's posted jobs.
class NotebookMirrorTest : public ::testing::Test {
  protected:
    std::filesystem::path path() const { return directory_ / "data.store"; }

    // Writes objects as a save of this machine made at `modified`.
    void saveAt(double modified, std::vector<StoredObject> objects,
                std::vector<std::pair<EntityKind, std::string>> deletions = {}) {
        // Opens the store file directly, without a NotebookStore, and writes the objects and
        // deletions as one save stamped with `modified`.
        NotebookStoreFile file(path(), env_);
        file.open();
        file.save(StoreSnapshot{std::move(objects), std::move(deletions), modified});
    }

    // Rows default to parent N1 and sequence 1; tests pass another notebook id to make a row whose
    // notebook is not yet present.
    static StoredObject row(const std::string& id, const std::string& text,
                            std::optional<std::string> notebook = "N1") {
        return {.kind = EntityKind::notebookRow,
                .id = id,
                .seq = 1,
                .text = text,
                .parent = std::move(notebook)};
    }
    static StoredObject notebook(const std::string& id, const std::string& name) {
        return {.kind = EntityKind::notebook, .id = id, .seq = 1, .name = name};
    }

    TemporaryContainer container_;
    TemporaryDirectory directory_;
    InMemoryEnv env_;
    OwnerQueue queue_;
};

// Changes saved through the store are listed as pending, with sequence numbers that let a
// confirmation clear only the exact change it was built from.
TEST_F(NotebookMirrorTest, EverySavedChangeIsListedUntilTheCloudConfirmsThatVeryChange) {
    NotebookFixture saved;
    {
        auto store = std::make_unique<NotebookStore>(
            NotebookStore::Options{.path = path(),
                                   .post = queue_.post(),
                                   .timer = std::make_unique<ManualSaveTimer>(),
                                   .env = &env_});
        bool loaded = false;
        store->load([&loaded] { loaded = true; });
        ASSERT_TRUE(queue_.runUntil([&loaded] { return loaded; }));
        saved = NotebookFixture::insert(*store);
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);

        NotebookMirrorFile mirror(path(), env_);
        auto changes = mirror.pendingChanges();
        EXPECT_EQ(changes.size(), 13u);
        for (const auto& change : changes) {
            EXPECT_FALSE(change.deleted) << change.id;
            // Each change carries the save's time, which is checked only as being above a fixed
            // floor.
            EXPECT_GT(change.modified, 1'700'000'000.0);
        }
        // Copied, because the next pendingChanges call replaces the vector it points into.
        const MirrorChange before = *changeOf(changes, saved.note->id());
        EXPECT_EQ(before.kind, EntityKind::notebookRow);
        // Confirming alpha with its current sequence clears it and records the cloud's change tag.
        mirror.confirm(saved.alpha->id(), changeOf(changes, saved.alpha->id())->seq, "tag-1");
        EXPECT_EQ(mirror.changeTag(saved.alpha->id()), "tag-1");

        // A change saved after the upload was built replaces the listed one: confirming the
        // older one leaves it waiting.
        saved.note->setText("Check **production** first");
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
        // The note's sequence moved on with the new save, so confirming the old sequence leaves it
        // pending. Twelve remain: thirteen less alpha.
        mirror.confirm(saved.note->id(), before.seq, "tag-2");
        changes = mirror.pendingChanges();
        EXPECT_EQ(changes.size(), 12u);
        EXPECT_EQ(changeOf(changes, saved.alpha->id()), nullptr);
        ASSERT_NE(changeOf(changes, saved.note->id()), nullptr);
        EXPECT_GT(changeOf(changes, saved.note->id())->seq, before.seq);

        // Deleting a notebook for good lists it and everything that went with it as deleted.
        saved.deploy->moveToTrashOrDelete(*store);
        saved.deploy->moveToTrashOrDelete(*store);
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
        changes = mirror.pendingChanges();
        for (const auto& object : std::vector<std::shared_ptr<ModelObject>>{
                 saved.deploy, saved.note, saved.link, saved.trashedRow, saved.host}) {
            ASSERT_NE(changeOf(changes, object->id()), nullptr);
            EXPECT_TRUE(changeOf(changes, object->id())->deleted);
        }
        EXPECT_FALSE(changeOf(changes, saved.ops->id())->deleted);
    }
    // Saves tell the agent.
    const auto posts = env_.posts();
    // At least one notification for each of the three saves above.
    EXPECT_GE(std::count(posts.begin(), posts.end(), ProcessNotification::notebooksChanged()), 3);
}

TEST_F(NotebookMirrorTest, AStoreOfTheFirstVersionListsEveryObjectForUpload) {
    // Objects written straight into a first-version file were never recorded as changes. Opening
    // the mirror upgrades the schema and lists all of them, notebook first.
    writeFirstVersionStore(path());
    for (const char* sql : {
             "INSERT INTO Notebook (id, seq, name) VALUES ('N1', 1, 'Deploy')",
             "INSERT INTO NotebookRow (id, seq, text, notebook) VALUES ('R1', 1, 'make', 'N1')",
         }) {
        runSql(path(), sql);
    }

    NotebookMirrorFile mirror(path(), env_);
    const auto changes = mirror.pendingChanges();

    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id, "N1");
    EXPECT_EQ(changes[1].id, "R1");
    EXPECT_EQ(changes[1].kind, EntityKind::notebookRow);
    EXPECT_EQ(runSql(path(), "PRAGMA user_version").rows[0][0].number(),
              NotebookStoreFile::schemaVersion);
    EXPECT_EQ(mirror.object(EntityKind::notebookRow, "R1")->text, "make");
}

// The cloud's version of each record keeps its date, which a re-upload of everything sends
// again; a store that an earlier build of the same schema wrote without dates gains the column
// and reads their records as of no known date.
TEST_F(NotebookMirrorTest, ARequeueOfEverythingKeepsTheDatesOfTheCloudsVersions) {
    saveAt(100, {notebook("N1", "Deploy"), row("R1", "make")});
    {
        NotebookMirrorFile mirror(path(), env_);
        for (const auto& change : mirror.pendingChanges()) {
            // Each confirmation passes the cloud's date, which the store keeps with the change
            // tag.
            mirror.confirm(change.id, change.seq, "t-" + change.id, change.modified);
        }
    }
    // As an earlier build left the file: no dates, and a change tag written without one.
    runSql(path(), "ALTER TABLE CloudRecord DROP COLUMN modified");
    runSql(path(), "INSERT OR REPLACE INTO CloudRecord (id, changeTag) VALUES ('R1', 't-R1')");
    saveAt(200, {row("R2", "make all")});

    NotebookMirrorFile mirror(path(), env_);
    // Requeueing lists every object. N1 and R1 get 0 because their dates were lost with the
    // column, while R2 was never confirmed and keeps its own 200.
    mirror.requeueAll();
    const auto changes = mirror.pendingChanges();

    ASSERT_EQ(changes.size(), 3u);
    EXPECT_DOUBLE_EQ(changeOf(changes, "N1")->modified, 0) << "written by the earlier build";
    EXPECT_DOUBLE_EQ(changeOf(changes, "R1")->modified, 0);
    EXPECT_DOUBLE_EQ(changeOf(changes, "R2")->modified, 200) << "still waiting";
    for (const auto& change : changes) {
        // Confirming with modified + 50 stores 0 + 50 = 50 for N1 and 200 + 50 = 250 for R2, which
        // the next requeue sends again.
        mirror.confirm(change.id, change.seq, "u-" + change.id, change.modified + 50);
    }
    mirror.requeueAll();
    EXPECT_DOUBLE_EQ(changeOf(mirror.pendingChanges(), "N1")->modified, 50);
    EXPECT_DOUBLE_EQ(changeOf(mirror.pendingChanges(), "R2")->modified, 250);
}

// A fetched save is kept only if it is newer than the local one. On a tie both cases end with
// "theirs" whichever side holds it, so the tie-break does not depend on which machine is local.
TEST_F(NotebookMirrorTest, TheLaterModificationWinsTheSameOnBothMachines) {
    struct Case {
        const char* name;
        double localModified;
        const char* localText;
        double fetchedModified;
        const char* fetchedText;
        const char* expected;
    };
    const Case cases[] = {
        {"local later", 200, "mine", 100, "theirs", "mine"},
        {"fetched later", 100, "mine", 200, "theirs", "theirs"},
        // At the same moment each machine keeps the same version, whichever it holds.
        {"tie, this side", 100, "mine", 100, "theirs", "theirs"},
        {"tie, other side", 100, "theirs", 100, "mine", "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file so earlier cases leave no rows or tags behind.
        std::filesystem::remove(path());
        saveAt(c.localModified, {notebook("N1", "Deploy"), row("R1", c.localText)});
        NotebookMirrorFile mirror(path(), env_);

        const auto applied = mirror.apply(
            {.saves = {{row("R1", c.fetchedText), c.fetchedModified, "tag-7"}}, .deletions = {}});

        EXPECT_EQ(mirror.object(EntityKind::notebookRow, "R1")->text, c.expected);
        const bool keptLocal = std::string(c.expected) == c.localText;
        EXPECT_EQ(applied.keptLocal,
                  keptLocal ? std::vector<std::string>{"R1"} : std::vector<std::string>{});
        // When the local version wins, it is listed again so it goes out over the cloud's.
        EXPECT_EQ(changeOf(mirror.pendingChanges(), "R1") != nullptr, keptLocal);
        // The later local change goes out over the cloud's version.
        EXPECT_EQ(mirror.changeTag("R1"), "tag-7");
    }
}

TEST_F(NotebookMirrorTest, FetchedDeletionsRemoveAndRowsWaitForTheirNotebook) {
    saveAt(100, {notebook("N1", "Deploy"), row("R1", "make")});
    NotebookMirrorFile mirror(path(), env_);
    // Only saves reach the change table; a fetched batch is not sent back.
    mirror.confirm("N1", mirror.pendingChanges()[0].seq, "t");

    auto applied = mirror.apply({.saves = {{row("R2", "waits", "N2"), 50, "t2"}},
                                 .deletions = {{EntityKind::notebookRow, "R1"}}});
    EXPECT_TRUE(applied.changed);
    EXPECT_FALSE(mirror.object(EntityKind::notebookRow, "R1"));
    EXPECT_TRUE(mirror.pendingChanges().empty());
    ASSERT_TRUE(mirror.object(EntityKind::notebookRow, "R2"));
    // R2 is written with parent N2 even though no N2 exists yet.
    EXPECT_EQ(mirror.object(EntityKind::notebookRow, "R2")->parent, "N2");
    {
        auto store = openStore(path(), queue_);
        EXPECT_TRUE(store->object<NotebookRow>("R2") != nullptr);
        EXPECT_EQ(store->object<NotebookRow>("R2")->notebook(), nullptr);
    }

    // Once N2 arrives, the waiting row attaches to it when the store loads.
    mirror.apply({.saves = {{notebook("N2", "Later"), 60, "t3"}}, .deletions = {}});
    auto store = openStore(path(), queue_);
    const auto arrived = store->object<Notebook>("N2");
    ASSERT_NE(arrived, nullptr);
    ASSERT_EQ(arrived->visibleRows().size(), 1u);
    EXPECT_EQ(arrived->visibleRows()[0]->text(), "waits");
}

TEST_F(NotebookMirrorTest, ObjectsFetchedWhileTheApplicationAddsItsOwnAreAllListedAfterwards) {
    // A multiset keeps duplicate names, so a notebook that appears twice would fail the
    // comparison.
    const auto names = [](const NotebookStore& store) {
        std::multiset<std::string> listed;
        for (const auto& notebook : store.fetch<Notebook>()) {
            listed.insert(notebook->name());
        }
        return listed;
    };
    const auto reload = [this](NotebookStore& store) {
        bool done = false;
        store.reload([&] { done = true; });
        ASSERT_TRUE(queue_.runUntil([&] { return done; }));
    };
    const auto fetched = [this](const std::string& id, const std::string& name) {
        NotebookMirrorFile(path(), env_)
            .apply({.saves = {{notebook(id, name), 50, "t-" + id}}, .deletions = {}});
    };
    std::multiset<std::string> expected{"Mine 1", "Mine 2", "Theirs"};
    {
        auto store = openStore(path(), queue_);
        store->insert(std::make_shared<Notebook>("Mine 1"));
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
        // Another machine's notebook is written while this process adds one of its own: each
        // side numbers its newcomer after the last notebook it knows.
        fetched("THEIRS", "Theirs");
        store->insert(std::make_shared<Notebook>("Mine 2"));
        ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
        reload(*store);
        EXPECT_EQ(names(*store), expected);
    }
    auto store = openStore(path(), queue_);
    EXPECT_EQ(names(*store), expected);

    // A deletion undone after another machine's newcomer took the number it freed.
    auto undo = std::make_shared<UndoManager>();
    store->setUndoManager(undo);
    // Deleting the last notebook frees its place. The fetched 'Later' is loaded before the undo
    // restores the deleted one, and all four must be listed in memory and on disk.
    const auto last = store->fetch<Notebook>().back();
    store->deleteObject(last);
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    fetched("LATER", "Later");
    reload(*store);
    undo->undo();
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    expected.insert("Later");
    EXPECT_EQ(names(*store), expected);
    store.reset();
    EXPECT_EQ(names(*openStore(path(), queue_)), expected);
}

// The agent writes between the store reading the file and the owning thread applying what it read.
// The reload requested meanwhile must still pick up those writes.
TEST_F(NotebookMirrorTest, WhatTheAgentWritesWhileTheApplicationLoadsIsReadOnceLoaded) {
    saveAt(100, {notebook("N1", "Deploy")});
    // The owning thread's queue, whose jobs the test takes one by one.
    struct Jobs {
        std::mutex mutex;
        std::condition_variable posted;
        std::deque<std::function<void()>> waiting;
        // The next job; none when nothing came within the timeout.
        std::function<void()> next() {
            std::unique_lock lock(mutex);
            // Waits up to 30 seconds. A missing job returns null, so the test fails instead of
            // hanging.
            if (!posted.wait_for(lock, std::chrono::seconds(30),
                                 [this] { return !waiting.empty(); })) {
                return nullptr;
            }
            auto job = std::move(waiting.front());
            waiting.pop_front();
            return job;
        }
    } jobs;
    NotebookStore store({.path = path(),
                         .post =
                             [&jobs](std::function<void()> job) {
                                 const std::lock_guard lock(jobs.mutex);
                                 jobs.waiting.push_back(std::move(job));
                                 jobs.posted.notify_all();
                             },
                         .timer = std::make_unique<ManualSaveTimer>()});
    bool loaded = false;
    store.load([&] { loaded = true; });
    // The file is read; its objects wait for the owning thread.
    auto handOver = jobs.next();
    ASSERT_TRUE(handOver);

    StoredObject renamed = notebook("N1", "Renamed");
    NotebookMirrorFile(path(), env_)
        .apply({.saves = {{renamed, 200, "a"}, {notebook("N2", "Arrived"), 200, "b"}},
                .deletions = {}});
    bool reloaded = false;
    // The reload is requested before the load's hand-over has run.
    store.reload([&] { reloaded = true; });
    // Running the hand-over finishes the load. The loop then runs posted jobs until the reload
    // reports done, and fails if none arrives in time.
    handOver();
    ASSERT_TRUE(loaded);
    while (!reloaded) {
        auto job = jobs.next();
        ASSERT_TRUE(job);
        job();
    }

    ASSERT_NE(store.object<Notebook>("N1"), nullptr);
    EXPECT_EQ(store.object<Notebook>("N1")->name(), "Renamed");
    EXPECT_NE(store.object<Notebook>("N2"), nullptr);
}

TEST_F(NotebookMirrorTest, ARowDeletedHereThatAnotherMachinesEditBroughtBackIsOneRowForUndo) {
    auto store = openStore(path(), queue_);
    const auto f = NotebookFixture::insert(*store);
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    auto undo = std::make_shared<UndoManager>();
    store->setUndoManager(undo);
    store->deleteObject(f.command);
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    // Counted after the deletion, so the restored row must add exactly one.
    const auto rowsBefore = f.deploy->rows().size();

    // The other machine's later edit wins over the deletion.
    StoredObject edited = row(f.command->id(), "make all", f.deploy->id());
    // The edit's time is chosen to exceed the local save's, so the edit wins over the deletion.
    NotebookMirrorFile(path(), env_).apply({.saves = {{edited, 4e9, "t"}}, .deletions = {}});
    bool done = false;
    store->reload([&] { done = true; });
    ASSERT_TRUE(queue_.runUntil([&] { return done; }));
    undo->undo();
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);

    // The object this process held is the row again, once in every list.
    EXPECT_EQ(store->object<NotebookRow>(f.command->id()), f.command);
    EXPECT_FALSE(f.command->isDeleted());
    EXPECT_EQ(f.deploy->rows().size(), rowsBefore + 1);
    size_t listed = 0;
    for (const auto& each : store->fetch<NotebookRow>()) {
        listed += each->id() == f.command->id() ? 1 : 0;
    }
    EXPECT_EQ(listed, 1u);
    // Editing and saving the restored row must reach the file, showing the store still tracks it.
    f.command->setText("edited here");
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    EXPECT_EQ(
        NotebookMirrorFile(path(), env_).object(EntityKind::notebookRow, f.command->id())->text,
        "edited here");
}

TEST_F(NotebookMirrorTest, TheApplicationsStoreReloadsWhatTheAgentWroteAsOneChange) {
    auto store = openStore(path(), queue_);
    const auto f = NotebookFixture::insert(*store);
    ASSERT_EQ(saveAndWait(*store, queue_), std::nullopt);
    auto undo = std::make_shared<UndoManager>();
    store->setUndoManager(undo);
    // A change of this process not saved yet.
    f.alpha->setName("Alpha (mine)");

    {
        NotebookMirrorFile mirror(path(), env_);
        StoredObject renamed = notebook(f.backups->id(), "Backups (theirs)");
        // Renaming Backups and setting its parent moves it under ops.
        renamed.parent = f.ops->id();
        StoredObject alpha = notebook(f.alpha->id(), "Alpha (theirs)");
        StoredObject moved = row(f.note->id(), "moved", f.backups->id());
        // The note is moved into Backups at order 4 with new text.
        moved.itemOrder = 4;
        mirror.apply({.saves = {{renamed, 4e9, "a"},
                                {alpha, 4e9, "b"},
                                {notebook("NEW", "Arrived"), 4e9, "c"},
                                {row("NEWROW", "echo hi", "NEW"), 4e9, "d"},
                                {moved, 4e9, "e"}},
                      .deletions = {{EntityKind::notebook, f.notebook9->id()}}});
        StoredObject trashed = notebook(f.notebook10->id(), "Notebook 10");
        trashed.trashed = true;
        // A second batch trashes notebook10 without deleting it.
        mirror.apply({.saves = {{trashed, 4e9, "f"}}, .deletions = {}});
    }
    std::vector<ChangeSet> sets;
    std::vector<std::string> deleted;
    const auto observation =
        store->observeChanges([&](const ChangeSet& set) { sets.push_back(set); });
    const auto notifications = store->observeNotifications(
        [&](const StoreNotification& notification) { deleted.push_back(notification.objectId); });
    bool done = false;
    store->reload([&] { done = true; });
    ASSERT_TRUE(queue_.runUntil([&] { return done; }));

    // Both batches arrive as one change set. Notebook10's trashing is not an insertion or deletion
    // here, but it still raises a notification alongside notebook9's deletion.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].inserted, (std::set<std::string>{"NEW", "NEWROW"}));
    EXPECT_EQ(sets[0].deleted, (std::set<std::string>{f.notebook9->id()}));
    EXPECT_TRUE(sets[0].updated.contains(f.backups->id()));
    EXPECT_EQ(std::set(deleted.begin(), deleted.end()),
              (std::set<std::string>{f.notebook9->id(), f.notebook10->id()}));
    EXPECT_EQ(f.backups->name(), "Backups (theirs)");
    // The unsaved local rename is kept over the fetched one, and the reload does not reset it.
    EXPECT_EQ(f.alpha->name(), "Alpha (mine)");
    EXPECT_TRUE(f.notebook9->isDeleted());
    EXPECT_TRUE(f.notebook10->trashed());
    EXPECT_EQ(f.note->notebook(), f.backups);
    EXPECT_EQ(f.note->text(), "moved");
    // Deploy lost the moved note, leaving two visible rows.
    EXPECT_EQ(f.deploy->visibleRows().size(), 2u);
    ASSERT_EQ(f.backups->visibleRows().size(), 1u);
    const auto arrived = store->object<Notebook>("NEW");
    ASSERT_NE(arrived, nullptr);
    ASSERT_EQ(arrived->visibleRows().size(), 1u);
    EXPECT_EQ(arrived->visibleRows()[0]->text(), "echo hi");
    // Nothing of it is this user's to undo, and nothing of it is saved back.
    undo->undo();
    EXPECT_EQ(f.alpha->name(), "Alpha");
    EXPECT_EQ(f.backups->name(), "Backups (theirs)");
    EXPECT_FALSE(store->object<Notebook>("NEW")->isDeleted());
}

}  // namespace
