// The notebook entities and the model operations that the notebook views share.

#include <gtest/gtest.h>

#include "NotebookTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Each test gets a fresh temporary directory, queue, store and fixture data. The members are
// destroyed in reverse order of declaration, so the store is released before the directory that
// holds its file is removed.
class NotebookModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store's file lives inside the per-test directory, and the store works with the owner
        // queue it is given.
        store_ = openStore(directory_ / "data.store", queue_);
        // Fills the store with the shared fixture data, whose notebooks and rows the tests below
        // refer to by field.
        fixture_ = NotebookFixture::insert(*store_);
    }

    TemporaryDirectory directory_;
    OwnerQueue queue_;
    std::unique_ptr<NotebookStore> store_;
    NotebookFixture fixture_;
};

// Deploy shows rows 0, 1 and 2. Its trashed row is left out of the visible list, but it still
// takes part in the numbering of appended rows.
TEST_F(NotebookModelTest, VisibleRowsAndAppendedRowsFollowTheOrders) {
    EXPECT_EQ(orders(fixture_.deploy->visibleRows()), (std::vector<int64_t>{0, 1, 2}));

    appendCommandRows({"make", ""}, fixture_.deploy, *store_);
    const auto rows = fixture_.deploy->visibleRows();
    // The appended rows get orders 6 and 7, so numbering does not simply go on from the last
    // visible order, 2.
    ASSERT_EQ(orders(rows), (std::vector<int64_t>{0, 1, 2, 6, 7}));
    EXPECT_EQ(rows[3]->text(), "make");
    // An empty string is still appended as a row of its own, of command type, inserted into the
    // store and linked to the notebook.
    EXPECT_EQ(rows[4]->text(), "");
    EXPECT_EQ(rows[4]->type(), NotebookRowType::command);
    EXPECT_TRUE(rows[4]->isInserted());
    EXPECT_EQ(rows[4]->notebook(), fixture_.deploy);

    // No rows: numbering starts at 0. Nothing to append: nothing changes.
    appendCommandRows({"ls"}, fixture_.alpha, *store_);
    // Alpha had no rows, so its first appended row gets order 0.
    EXPECT_EQ(orders(fixture_.alpha->visibleRows()), (std::vector<int64_t>{0}));
    appendCommandRows({}, fixture_.backups, *store_);
    // An empty list inserts nothing, so Backups still has no rows at all.
    EXPECT_TRUE(fixture_.backups->rows().empty());
}

// "first" gets order 0 because Alpha is empty, and the two rows inserted by hand also use 0. Equal
// orders must then fall back to the order of the notebook's relationship list.
TEST_F(NotebookModelTest, RowsOfEqualOrderKeepTheirRelationshipOrder) {
    appendCommandRows({"first"}, fixture_.alpha, *store_);
    // Both inserts happen inside one performChange call, so they are grouped as one change.
    store_->performChange([&] {
        for (const char* text : {"second", "third"}) {
            auto row = std::make_shared<NotebookRow>(0, text, NotebookRowType::note);
            row->setNotebook(fixture_.alpha);
            store_->insert(row);
        }
    });
    std::vector<std::string> texts;
    for (const auto& row : fixture_.alpha->visibleRows()) {
        texts.push_back(row->text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(NotebookModelTest, PredicatesNeverMatchATrashedNotebook) {
    // Fetches the notebooks that match a predicate and returns their names in the order the store
    // gives them back.
    const auto fetched = [&](const NotebookPredicate& predicate) {
        return names(store_->fetch<Notebook>(predicate));
    };
    using Names = std::vector<std::string>;
    // The Ops folder holds Deploy and Backups. Old stuff is the only trashed notebook, which
    // leaves five that are not trashed.
    EXPECT_EQ(fetched(Notebook::inFolderPredicate(fixture_.ops->id())),
              (Names{"Deploy", "Backups"}));
    EXPECT_EQ(fetched(Notebook::rootPredicate()), (Names{"Alpha", "notebook 9", "Notebook 10"}));
    EXPECT_EQ(fetched(Notebook::trashedPredicate(true)), (Names{"Old stuff"}));
    EXPECT_EQ(fetched(Notebook::trashedPredicate(false)).size(), 5u);

    // A trashed notebook that still had a folder matches neither folder nor root.
    fixture_.backups->setTrashed(true);
    EXPECT_EQ(fetched(Notebook::inFolderPredicate(fixture_.ops->id())), (Names{"Deploy"}));
    EXPECT_EQ(fetched(Notebook::rootPredicate()), (Names{"Alpha", "notebook 9", "Notebook 10"}));
}

TEST_F(NotebookModelTest, SortsAreLocalizedNumericAndStable) {
    // Uses the en_US locale's standard comparison, which ignores case, compares digit runs as
    // numbers and puts an accented letter after the plain one.
    const auto comparison = std::make_shared<const LocalizedStandardComparison>("en_US");
    // A second notebook whose name differs only in case, inserted after the fixture's "Alpha", to
    // show that ties keep their insertion order.
    auto same = std::make_shared<Notebook>("alpha");
    store_->insert(same);
    const auto sorted = store_->fetch<Notebook>(Notebook::trashedPredicate(false),
                                                {sortByName<Notebook>(comparison)});
    // Case is ignored and "Alpha" keeps its place before the later "alpha"; 9 sorts before 10.
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"Alpha", "alpha", "Backups", "Deploy",
                                                       "notebook 9", "Notebook 10"}));
    EXPECT_LT(comparison->compare("e", "é"), 0);

    store_->insert(std::make_shared<Folder>("ops"));
    store_->insert(std::make_shared<Folder>("Zeta"));
    std::vector<std::string> folders;
    // Sorting by raw code points orders uppercase before lowercase. That gives "Ops" (O), then
    // "Zeta" (Z), then "ops" (o), next to the "Ops" folder already in the fixture.
    for (const auto& folder : store_->fetch<Folder>({}, {sortByNameCodePoints<Folder>()})) {
        folders.push_back(folder->name());
    }
    EXPECT_EQ(folders, (std::vector<std::string>{"Ops", "Zeta", "ops"}));
}

TEST_F(NotebookModelTest, MoveToTrashOrDeleteTrashesFirstThenDeletesForGood) {
    // Record every notification and change set, so the test can count what each of the two calls
    // posts.
    std::vector<StoreNotification> posted;
    std::vector<ChangeSet> changes;
    const auto notifications =
        store_->observeNotifications([&](const StoreNotification& n) { posted.push_back(n); });
    const auto changeObservation =
        store_->observeChanges([&](const ChangeSet& set) { changes.push_back(set); });
    const auto deploy = fixture_.deploy;

    // The first call only trashes the notebook. It detaches it from its folder but keeps its four
    // rows and two placeholders, and posts one "notebook.deleted" notification and one change set.
    deploy->moveToTrashOrDelete(*store_);
    EXPECT_TRUE(deploy->trashed());
    EXPECT_EQ(deploy->folder(), nullptr);
    EXPECT_EQ(names(fixture_.ops->notebooks()), (std::vector<std::string>{"Backups"}));
    EXPECT_EQ(deploy->rows().size(), 4u);
    EXPECT_EQ(deploy->placeholders().size(), 2u);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "notebook.deleted");
    EXPECT_EQ(posted[0].objectId, deploy->id());
    ASSERT_EQ(changes.size(), 1u);

    // Called again on a notebook that is already trashed, it deletes the notebook for good,
    // together with everything it owns, in a single change set.
    deploy->moveToTrashOrDelete(*store_);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].objectId, deploy->id());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].deleted.size(), 7u);  // the notebook, four rows, two placeholders
    // The notebook, each of the fixture's rows and its placeholders must be marked deleted, gone
    // from the store and listed in the second change set.
    for (const std::shared_ptr<ModelObject>& gone :
         std::initializer_list<std::shared_ptr<ModelObject>>{deploy, fixture_.link, fixture_.note,
                                                             fixture_.command, fixture_.trashedRow,
                                                             fixture_.spacedHost, fixture_.host}) {
        EXPECT_TRUE(gone->isDeleted());
        EXPECT_EQ(store_->object(gone->id()), nullptr);
        EXPECT_TRUE(changes[1].deleted.count(gone->id()));
    }
    EXPECT_TRUE(deploy->rows().empty());
    // Deletion clears the relationships in both directions, but it leaves the objects' attributes
    // readable.
    EXPECT_EQ(fixture_.command->notebook(), nullptr);
    // Still readable by whoever holds them.
    EXPECT_EQ(fixture_.command->text(), "ssh {{host}}");
    // None are left in the store, so Deploy owned every row and placeholder in the fixture.
    EXPECT_EQ(store_->fetch<NotebookRow>().size(), 0u);
    EXPECT_EQ(store_->fetch<Placeholder>().size(), 0u);
    EXPECT_EQ(names(store_->fetch<Notebook>(Notebook::trashedPredicate(true))),
              (std::vector<std::string>{"Old stuff"}));
}

TEST_F(NotebookModelTest, DeletingAFolderLeavesItsNotebooksOutsideAnyFolder) {
    // Deleting a folder does not delete its notebooks. It clears their folder link, so they then
    // match the root predicate.
    store_->deleteObject(fixture_.ops);
    EXPECT_EQ(fixture_.deploy->folder(), nullptr);
    EXPECT_TRUE(fixture_.ops->notebooks().empty());
    EXPECT_EQ(
        names(store_->fetch<Notebook>(Notebook::rootPredicate())),
        (std::vector<std::string>{"Deploy", "Backups", "Alpha", "notebook 9", "Notebook 10"}));
}

TEST(NotebookEntityTest, RawTypesAndConstructorDefaults) {
    // Only the raw values 0, 1 and 2 map to a row type. Any other value, negative ones included,
    // gives nullopt.
    EXPECT_EQ(notebookRowTypeFromRaw(0), NotebookRowType::note);
    EXPECT_EQ(notebookRowTypeFromRaw(1), NotebookRowType::command);
    EXPECT_EQ(notebookRowTypeFromRaw(2), NotebookRowType::link);
    EXPECT_EQ(notebookRowTypeFromRaw(3), std::nullopt);
    EXPECT_EQ(notebookRowTypeFromRaw(-1), std::nullopt);

    const Notebook notebook("Same");
    EXPECT_FALSE(notebook.trashed());
    EXPECT_EQ(notebook.folder(), nullptr);
    EXPECT_TRUE(notebook.rows().empty());
    EXPECT_TRUE(notebook.placeholders().empty());
    EXPECT_TRUE(notebook.visibleRows().empty());
    // Each construction gets its own id, even when the name is the same.
    EXPECT_NE(notebook.id(), Notebook("Same").id());

    const NotebookRow row(4, "text", NotebookRowType::link);
    EXPECT_FALSE(row.trashed());
    EXPECT_EQ(row.notebook(), nullptr);
    EXPECT_EQ(row.itemOrder(), 4);

    // The creation time is taken while the object is constructed, so it must fall between the two
    // readings of the clock.
    const auto before = dateNow();
    const Placeholder placeholder("name", "value");
    EXPECT_GE(placeholder.created(), before);
    EXPECT_LE(placeholder.created(), dateNow());
    EXPECT_FALSE(placeholder.trashed());
    EXPECT_EQ(Folder().name(), "");
    // An object only counts as inserted once a store has taken it in.
    EXPECT_FALSE(row.isInserted());
}

}  // namespace
