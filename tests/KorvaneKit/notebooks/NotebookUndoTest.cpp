// Undo and redo of notebook changes, the change sets that observers get, and the autosave.

#include <gtest/gtest.h>

#include "NotebookTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Each test gets a store on a fresh file in a temporary directory. The store is loaded, filled
// with the shared notebook fixture, and given a manual save timer and an undo manager.
class NotebookUndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The timer is moved into the store's options, and openStore reports it back through
        // timer_, so timer_ is a non-owning pointer that tests use to inspect and fire the
        // autosave.
        store_ = openStore(directory_ / "data.store", queue_, &timer_);
        fixture_ = NotebookFixture::insert(*store_);
        store_->setUndoManager(undo_);
    }

    // Declared first, so it is destroyed last, after the store has closed and saved its file
    // inside it.
    TemporaryDirectory directory_;
    // Declared before store_ so that it outlives the store, whose post function captures this
    // queue by pointer.
    OwnerQueue queue_;
    ManualSaveTimer* timer_ = nullptr;
    std::unique_ptr<NotebookStore> store_;
    NotebookFixture fixture_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
};

TEST_F(NotebookUndoTest, UndoingADeletionBringsBackTheSameObjectsAndLinks) {
    const auto deploy = fixture_.deploy;
    // This first call only moves the notebook to Recently Deleted. The later call, on a notebook
    // already trashed, erases it, and that erase is the step under test.
    deploy->moveToTrashOrDelete(*store_);  // to Recently Deleted first
    deploy->setFolder(fixture_.ops);       // back into its folder, for the erase below

    std::vector<ChangeSet> changes;
    // The returned handle has to be kept: EveryObserverGetsEachChangeSetOnce shows that resetting
    // it stops the callbacks.
    const auto observation =
        store_->observeChanges([&](const ChangeSet& set) { changes.push_back(set); });
    // The named group makes the erase of the notebook, its rows and its placeholders one undo step
    // carrying that name.
    undo_->beginUndoGrouping();
    undo_->setActionName("Delete Notebook");
    deploy->moveToTrashOrDelete(*store_);
    undo_->endUndoGrouping();
    ASSERT_TRUE(deploy->isDeleted());
    EXPECT_EQ(undo_->undoActionName(), "Delete Notebook");

    undo_->undo();
    EXPECT_EQ(undo_->redoActionName(), "Delete Notebook");
    EXPECT_FALSE(deploy->isDeleted());
    // The comparison is by pointer, so the very instance that was erased is registered again, not
    // a copy with the same id.
    EXPECT_EQ(store_->object<Notebook>(deploy->id()), deploy);
    EXPECT_EQ(deploy->folder(), fixture_.ops);
    EXPECT_EQ(names(fixture_.ops->notebooks()), (std::vector<std::string>{"Backups", "Deploy"}));
    // The rows come back in their earlier order, and the trashed row is among them.
    EXPECT_EQ(deploy->rows(),
              (std::vector<std::shared_ptr<NotebookRow>>{fixture_.link, fixture_.note,
                                                         fixture_.command, fixture_.trashedRow}));
    EXPECT_EQ(deploy->placeholders(),
              (std::vector<std::shared_ptr<Placeholder>>{fixture_.spacedHost, fixture_.host}));
    EXPECT_EQ(fixture_.command->notebook(), deploy);
    EXPECT_EQ(store_->object(fixture_.host->id()), fixture_.host);
    // The erase reaches the observer as one change set, and the undo as a second one.
    ASSERT_EQ(changes.size(), 2u);  // the deletion, and the undo as one change
    // Seven inserts: the notebook, its four rows and its two placeholders.
    EXPECT_EQ(changes[1].inserted.size(), 7u);

    undo_->redo();
    EXPECT_TRUE(deploy->isDeleted());
    // Redo erases the rows again along with the notebook.
    EXPECT_TRUE(fixture_.command->isDeleted());
    EXPECT_EQ(store_->object(deploy->id()), nullptr);
    EXPECT_EQ(names(fixture_.ops->notebooks()), (std::vector<std::string>{"Backups"}));
    EXPECT_EQ(changes.size(), 3u);

    // Undone again after a save: the revived objects are written back under their ids.
    EXPECT_EQ(saveAndWait(*store_, queue_), std::nullopt);
    // The erased objects were already gone from the file, so this undo must be saved as new
    // writes. The reopened store below checks that they kept their ids and their folder link.
    undo_->undo();
    EXPECT_EQ(saveAndWait(*store_, queue_), std::nullopt);
    // The old store is closed before a second store opens the same file on the same queue.
    store_.reset();
    const auto reopened = openStore(directory_ / "data.store", queue_);
    const auto revived = reopened->object<Notebook>(deploy->id());
    ASSERT_TRUE(revived);
    EXPECT_EQ(revived->rows().size(), 4u);
    EXPECT_EQ(revived->folder()->id(), fixture_.ops->id());
}

TEST_F(NotebookUndoTest, WithoutAnUndoManagerTheChangeApplies) {
    store_->setUndoManager(nullptr);
    appendCommandRows({"df -h"}, fixture_.alpha, *store_);
    fixture_.alpha->moveToTrashOrDelete(*store_);
    EXPECT_TRUE(fixture_.alpha->trashed());
    EXPECT_EQ(fixture_.alpha->rows().size(), 1u);
    // The changes were applied, yet nothing was recorded on the manager that was detached.
    EXPECT_FALSE(undo_->canUndo());
}

TEST_F(NotebookUndoTest, KeystrokesIntoOneFieldUndoAsOneStep) {
    const auto row = fixture_.command;
    fixture_.alpha->setName("Alpha renamed");  // an earlier, separate step
    store_->beginTyping(*row, "text");
    std::string typed = row->text();
    // Between beginTyping and endTyping, each of these ten setText calls (six, then four) joins
    // one undo step instead of forming its own.
    for (char c : std::string(" -p 22")) {
        typed += c;
        row->setText(typed);
    }
    for (char c : std::string("2222")) {
        typed += c;
        row->setText(typed);
    }
    store_->endTyping();
    EXPECT_EQ(row->text(), "ssh {{host}} -p 222222");
    // A typing step carries no action name.
    EXPECT_EQ(undo_->undoActionName(), "");

    // One undo takes back all ten keystrokes, back to the text as it was at beginTyping. The
    // rename made before typing stays.
    undo_->undo();
    EXPECT_EQ(row->text(), "ssh {{host}}");
    EXPECT_EQ(fixture_.alpha->name(), "Alpha renamed");
    undo_->redo();
    EXPECT_EQ(row->text(), "ssh {{host}} -p 222222");

    // After the field lost the focus, the next keystroke is a step of its own.
    store_->beginTyping(*row, "text");
    row->setText("ssh other");
    store_->endTyping();
    // Only the second typing session is undone; the first one's result remains.
    undo_->undo();
    EXPECT_EQ(row->text(), "ssh {{host}} -p 222222");
}

TEST_F(NotebookUndoTest, EveryObserverGetsEachChangeSetOnce) {
    std::vector<ChangeSet> first, second;
    auto one = store_->observeChanges([&](const ChangeSet& set) { first.push_back(set); });
    const auto two = store_->observeChanges([&](const ChangeSet& set) { second.push_back(set); });

    // Everything inside performChange, two renames and two row inserts, reaches each observer as a
    // single change set.
    store_->performChange([&] {
        fixture_.alpha->setName("A");
        fixture_.alpha->setName("B");
        appendCommandRows({"one", "two"}, fixture_.alpha, *store_);
    });
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].inserted.size(), 2u);
    // updated is a set, so alpha appears once although it was renamed twice.
    EXPECT_EQ(first[0].updated, (std::set<std::string>{fixture_.alpha->id()}));
    EXPECT_TRUE(first[0].deleted.empty());

    // Inserted and deleted within one change: nothing to report about it.
    store_->performChange([&] {
        auto passing = std::make_shared<Notebook>("passing");
        store_->insert(passing);
        store_->deleteObject(passing);
    });
    // A notebook inserted and deleted within the same change yields no change set at all.
    EXPECT_EQ(first.size(), 1u);

    // Resetting the handle unregisters that observer. The rename below is delivered only to the
    // second observer, as a change set of its own.
    one.reset();
    fixture_.alpha->setName("C");
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(NotebookUndoTest, TheStoreSavesAfterTheLastChangeAndATransactionSavesAtOnce) {
    // The fixture's change asked for a save 2 s later.
    EXPECT_EQ(timer_->delay_, std::chrono::milliseconds(2000));
    ASSERT_TRUE(timer_->pending());
    // Firing only starts the save. Its completion comes back through the queue, which is run until
    // the store reports no changes left.
    timer_->fire();
    ASSERT_TRUE(queue_.runUntil([&] { return !store_->hasChanges(); }));
    EXPECT_TRUE(std::filesystem::exists(directory_ / "data.store"));

    const int scheduled = timer_->scheduled_;
    fixture_.alpha->setName("x");
    fixture_.alpha->setName("xy");
    // ManualSaveTimer counts each schedule call, so two renames mean two restarts of the delay.
    EXPECT_EQ(timer_->scheduled_, scheduled + 2);  // each change restarts the wait
    EXPECT_TRUE(store_->hasChanges());

    bool saved = false;
    // A transaction applies the change and saves straight away. Its completion is posted to the
    // queue like every other job.
    store_->transaction([&] { fixture_.notebook9->setTrashed(true); },
                        [&](const std::optional<NotebookStoreError>& error) {
                            EXPECT_FALSE(error);
                            saved = true;
                        });
    EXPECT_FALSE(timer_->pending());  // the save replaced the timer's
    ASSERT_TRUE(queue_.runUntil([&] { return saved; }));
    EXPECT_FALSE(store_->hasChanges());
}

TEST_F(NotebookUndoTest, PendingChangesAreSavedWhenTheStoreCloses) {
    fixture_.alpha->setName("closing");
    // Destroying the store writes the rename even though the save timer never fired.
    store_.reset();
    const auto reopened = openStore(directory_ / "data.store", queue_);
    EXPECT_EQ(reopened->object<Notebook>(fixture_.alpha->id())->name(), "closing");
}

TEST(UndoManagerTest, NestedGroupsFormOneStepAndANewStepClearsRedo) {
    UndoManager undo;
    std::vector<int> ran;
    undo.beginUndoGrouping();
    undo.setActionName("Outer");
    // Three steps are registered: the outer group, a nested group, and an empty group.
    undo.registerUndo(nullptr, [&] { ran.push_back(1); });
    undo.beginUndoGrouping();
    undo.registerUndo(nullptr, [&] { ran.push_back(2); });
    undo.endUndoGrouping();
    undo.endUndoGrouping();
    undo.beginUndoGrouping();
    undo.endUndoGrouping();  // empty: no step
    EXPECT_EQ(undo.undoActionName(), "Outer");
    undo.undo();
    // Undo runs the actions in reverse order of registration: the nested action, then the outer
    // one.
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());  // the actions registered nothing to redo

    // Registered outside any group, this action becomes a step of its own.
    undo.registerUndo(nullptr, [] {});
    undo.undo();
    undo.registerUndo(nullptr, [] {});
    EXPECT_FALSE(undo.canRedo());
    // Ending a group that was never begun throws.
    EXPECT_THROW(undo.endUndoGrouping(), std::logic_error);
}

}  // namespace
