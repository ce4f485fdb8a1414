// The one-time copy of the legacy notebooks of the shared database into the notebook store.

#include <gtest/gtest.h>

#include <map>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/HistoryStoreTestSupport.h"
#include "NotebookTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

// Each test gets the legacy database seeded by SetUp, a fresh directory for the notebook store,
// and a queue that runs the store's callbacks. container_ is declared before legacy_, so it is
// constructed before the database path is taken.
class LegacyNotebookCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seven notebooks: folder names that differ only in case ('Work' and 'work'), an empty
        // folder name, no folder, a NULL deleted flag, and deleted notebooks with and without a
        // folder. 'Archive' is named only by the deleted g.
        legacy_.execute(
            "INSERT INTO notebook (id, name, updated, deleted, folder) VALUES "
            "('a', 'Alpha work', 1, 0, 'Work'), ('b', 'beta work', 2, NULL, 'Work'), "
            "('c', 'Gamma', 3, 0, 'work'), ('d', 'Delta', 4, 0, ''), "
            "('e', 'Epsilon', 5, 1, NULL), ('f', 'Zeta', 6, 1, 'Work'), "
            "('g', 'Eta', 7, 1, 'Archive')");
        // Row orders differ from insertion order. The rows include a NULL deleted flag, two
        // deleted rows (b2 and e2), and type codes 7 and -1, which the first test expects to be
        // read as notes. Notebook c gets no rows.
        legacy_.execute(
            "INSERT INTO notebookRow (id, itemOrder, text, type, notebookId, deleted) VALUES "
            "('a1', 20, 'make', 1, 'a', 0), ('a2', 5, 'a note', 0, 'a', 0), "
            "('a3', 10, 'seven', 7, 'a', NULL), ('b1', 0, 'https://example.com', 2, 'b', 0), "
            "('b2', 1, 'gone', 1, 'b', 1), ('e1', 3, 'negative', -1, 'e', 0), "
            "('e2', 4, 'gone too', 1, 'e', 1), ('f1', 0, 'old deploy', 1, 'f', 0)");
    }

    // Runs the copy and waits for it; its error, or nothing.
    std::optional<std::string> copy(NotebookStore& store, LegacyNotebookSource source) {
        // The copy reports through a callback. The queue runs until it fires; if it times out,
        // EXPECT_TRUE records the failure and whatever error was captured is still returned,
        // nullopt if none.
        bool done = false;
        std::optional<std::string> error;
        store.copyLegacyNotebooks(std::move(source), [&](const std::optional<std::string>& e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(queue_.runUntil([&] { return done; }));
        return error;
    }

    int64_t legacyCount(const std::string& table) {
        return firstNumber(legacy_, "SELECT count(*) FROM " + table);
    }

    // Counts every occurrence of the failure message across all log files Logger lists. The search
    // resumes at at + 1, so each occurrence is counted once.
    static size_t loggedFailures() {
        size_t count = 0;
        for (const auto& file : Logger::logFiles()) {
            const std::string text = fileBytes(file);
            for (size_t at = text.find("failed to migrate notebooks. "); at != std::string::npos;
                 at = text.find("failed to migrate notebooks. ", at + 1)) {
                ++count;
            }
        }
        return count;
    }

    TemporaryContainer container_;
    TestDataService legacy_{DataService::applicationDatabasePath()};
    TemporaryDirectory directory_;
    OwnerQueue queue_;
};

TEST_F(LegacyNotebookCopyTest, EveryLegacyNotebookIsCopiedWithItsFolderAndRows) {
    auto store = openStore(directory_ / "data.store", queue_);
    const auto undo = std::make_shared<UndoManager>();
    store->setUndoManager(undo);
    int changeSets = 0;
    const auto observation = store->observeChanges([&](const ChangeSet&) { ++changeSets; });

    EXPECT_EQ(copy(*store, LegacyNotebookSource::of(legacy_)), std::nullopt);
    // The whole copy arrives as a single change set, not one per notebook.
    EXPECT_EQ(changeSets, 1);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(store->hasChanges());  // already saved
    store.reset();

    // Read back from the file.
    store = openStore(directory_ / "data.store", queue_);
    const auto notebooks = store->fetch<Notebook>();
    // Deleted notebooks are copied too, so all seven arrive. The expected list is in
    // case-insensitive alphabetical order.
    EXPECT_EQ(names(notebooks), (std::vector<std::string>{"Alpha work", "beta work", "Delta",
                                                          "Epsilon", "Eta", "Gamma", "Zeta"}));
    std::map<std::string, std::shared_ptr<Notebook>> byName;
    for (const auto& notebook : notebooks) {
        byName[notebook->name()] = notebook;
    }
    const auto folders = store->fetch<Folder>();
    // Three folders: 'Work' and 'work' stay separate because the names differ in case, plus the
    // empty name. 'Archive' is named only by deleted g, so it is not made.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(byName["Alpha work"]->folder(), byName["beta work"]->folder());
    EXPECT_EQ(byName["Alpha work"]->folder()->name(), "Work");
    EXPECT_EQ(byName["Gamma"]->folder()->name(), "work");
    EXPECT_EQ(byName["Delta"]->folder()->name(), "");
    EXPECT_EQ(byName["Epsilon"]->folder(), nullptr);
    EXPECT_TRUE(byName["Epsilon"]->trashed());
    EXPECT_FALSE(byName["Alpha work"]->trashed());
    // A deleted notebook is in Recently Deleted only: its folder neither lists it nor takes it
    // along when deleted, and a folder that only deleted notebooks named is not made.
    EXPECT_TRUE(byName["Zeta"]->trashed());
    EXPECT_EQ(byName["Zeta"]->folder(), nullptr);
    // Two: Alpha work and beta work. Zeta also named 'Work' but was deleted, so it is not listed.
    EXPECT_EQ(byName["Alpha work"]->folder()->notebooks().size(), 2u);
    EXPECT_EQ(byName["Eta"]->folder(), nullptr);

    struct Row {
        int64_t order;
        std::string text;
        std::optional<NotebookRowType> type;
        bool operator==(const Row&) const = default;
    };
    const auto rows = [&](const char* name) {
        std::vector<Row> found;
        for (const auto& row : byName[name]->visibleRows()) {
            found.push_back({row->itemOrder(), row->text(), row->type()});
            EXPECT_FALSE(row->trashed());
        }
        return found;
    };
    // Sorted by itemOrder 5, 10, 20, although the rows were inserted as 20, 5, 10. Type 7 is read
    // as a note.
    EXPECT_EQ(rows("Alpha work"), (std::vector<Row>{{5, "a note", NotebookRowType::note},
                                                    {10, "seven", NotebookRowType::note},
                                                    {20, "make", NotebookRowType::command}}));
    // b2 was deleted, so only b1 remains.
    EXPECT_EQ(rows("beta work"),
              (std::vector<Row>{{0, "https://example.com", NotebookRowType::link}}));
    // A trashed notebook keeps its live rows. e1's type -1 becomes a note, and the deleted e2 is
    // dropped.
    EXPECT_EQ(rows("Epsilon"), (std::vector<Row>{{3, "negative", NotebookRowType::note}}));
    EXPECT_TRUE(byName["Gamma"]->rows().empty());

    // The legacy tables are left as they were.
    EXPECT_EQ(legacyCount("notebook"), 7);
    EXPECT_EQ(legacyCount("notebookRow"), 8);
}

// The third call to the row reader throws mid-copy. The error text is passed through, nothing
// stays in the store, and one failure is logged. A later clean run then yields exactly one copy of
// everything.
TEST_F(LegacyNotebookCopyTest, AFailedCopyLeavesTheStoreEmptyAndTheNextRunCopiesOnce) {
    auto store = openStore(directory_ / "data.store", queue_);
    int reads = 0;
    LegacyNotebookSource failing = LegacyNotebookSource::of(legacy_);
    // The init-capture copies the original reader before the assignment replaces it, so the
    // wrapper can still delegate to it. reads counts calls across all notebooks.
    failing.listNotebookItems = [&, read = failing.listNotebookItems](const std::string& id) {
        if (++reads == 3) {
            throw DatabaseError::sqliteError(11, "database disk image is malformed");
        }
        return read(id);
    };
    const auto error = copy(*store, failing);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "database disk image is malformed");
    EXPECT_TRUE(store->fetch<Notebook>().empty());
    EXPECT_TRUE(store->fetch<NotebookRow>().empty());
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(loggedFailures(), 1u);

    EXPECT_EQ(copy(*store, LegacyNotebookSource::of(legacy_)), std::nullopt);
    store.reset();
    store = openStore(directory_ / "data.store", queue_);
    EXPECT_EQ(store->fetch<Notebook>().size(), 7u);
    // Six rows: the eight legacy rows less the deleted b2 and e2. No leftovers from the failed run
    // are counted twice.
    EXPECT_EQ(store->fetch<NotebookRow>().size(), 6u);
    EXPECT_EQ(store->fetch<Folder>().size(), 3u);
}

TEST_F(LegacyNotebookCopyTest, AnUnavailableStoreRefusesTheCopyAndStaysUntouched) {
    // A garbage store is unavailable: the copy is refused and logged, and nothing is written.
    std::ofstream(directory_ / "data.store") << std::string(4096, 'x');
    auto store = openStore(directory_ / "data.store", queue_);
    // A non-empty optional means the copy reported an error.
    EXPECT_TRUE(copy(*store, LegacyNotebookSource::of(legacy_)));
    EXPECT_TRUE(store->fetch<Notebook>().empty());
    EXPECT_EQ(loggedFailures(), 1u);
    // The file's bytes are unchanged, so the refused copy wrote nothing to it.
    EXPECT_EQ(fileBytes(directory_ / "data.store"), std::string(4096, 'x'));
}

}  // namespace
