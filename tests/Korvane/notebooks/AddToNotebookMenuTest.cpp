/*
 * Tests the menu that offers notebooks to add commands to. AddToNotebookMenu builds its entries
 * from a MenuTestStore: New Notebook, a divider, one submenu per folder, then the notebooks
 * outside any folder. The tests check the action an entry hands its notebook to, and
 * appendingCommands, which adds command rows to a chosen notebook or to a new one. Entries are
 * read through MenuTestStore::titles and entryTitled, and Chosen records what an action receives.
 * Undo and saving are checked through the store's undo manager and its change observation.
 */
#include "Korvane/notebooks/AddToNotebookMenu.h"

#include <gtest/gtest.h>

#include <fstream>

#include "KorvaneKit/notebooks/NotebookRow.h"
#include "notebooks/MenuTestStore.h"
#include "support/NotebookFixture.h"

using namespace korvane;
using korvane::testing::entryTitled;
using korvane::testing::MenuTestStore;

namespace {

// The menu's entries, and what its action received.
struct Chosen {
    // Every notebook an entry's action passed on, in the order of the calls.
    std::vector<std::shared_ptr<Notebook>> notebooks;
    // The action captures this, so a Chosen must outlive every entry that might still be
    // triggered.
    AddToNotebookMenu::Action action() {
        return [this](const std::shared_ptr<Notebook>& notebook) { notebooks.push_back(notebook); };
    }
};

// The texts of the notebook's visible rows in their order, so a notebook's whole content compares
// in one check.
std::vector<std::string> rowTexts(const Notebook& notebook) {
    std::vector<std::string> texts;
    for (const auto& row : notebook.visibleRows()) {
        texts.push_back(row->text());
    }
    return texts;
}

}  // namespace

// Folders come before root notebooks, each titled with a trailing " >" and sorted by name, so A&B
// comes before Ops. The "&" is doubled in the title and the tab in "x\ty" shows as a space. Root
// notebooks sort by the number in the name and without regard to case, so notebook 9 comes before
// Notebook 10.
TEST(AddToNotebookMenuTest, ListsLiveNotebooksByFolderInReadingOrder) {
    MenuTestStore f;
    // Ops: Deploy, Backups; Alpha, notebook 9, Notebook 10; Old stuff in Recently Deleted.
    const auto fixture = korvane::testing::NotebookFixture::insert(f.store());
    // A notebook made with true as the third argument appears nowhere. So this folder, holding
    // only such a notebook, gets no entry, and neither does the empty folder made next.
    const auto trashOnly = f.folder("Trash only");
    f.notebook("Gone", trashOnly, true);
    f.folder("Empty");
    f.notebook("Also gone", fixture.ops, true);
    f.notebook("x\ty", f.folder("A&B"));

    Chosen chosen;
    const auto entries = AddToNotebookMenu(f.store(), chosen.action()).entries();
    EXPECT_EQ(MenuTestStore::titles(entries),
              (std::vector<std::string>{"New Notebook", "-", "A&&B >", "Ops >", "Alpha",
                                        "notebook 9", "Notebook 10"}));
    const auto& ops = entryTitled(entries, "Ops");
    EXPECT_EQ(MenuTestStore::titles(ops.children), (std::vector<std::string>{"Backups", "Deploy"}));
    EXPECT_EQ(MenuTestStore::titles(entryTitled(entries, "A&&B").children),
              std::vector<std::string>{"x y"});

    // children[1] is Deploy, since the Ops submenu lists Backups before Deploy.
    ops.children[1].action();
    entryTitled(entries, "notebook 9").action();
    ASSERT_EQ(chosen.notebooks.size(), 2u);
    EXPECT_EQ(chosen.notebooks[0], fixture.deploy);
    EXPECT_EQ(chosen.notebooks[1], fixture.notebook9);
}

// entries() is read anew on each call of the same menu, so the store's later changes show. The
// divider and the folder appear only once a notebook that is listed exists.
TEST(AddToNotebookMenuTest, TheDividerComesOnlyWithNotebooks) {
    MenuTestStore f;
    Chosen chosen;
    const AddToNotebookMenu menu(f.store(), chosen.action());
    EXPECT_EQ(MenuTestStore::titles(menu.entries()), std::vector<std::string>{"New Notebook"});
    f.notebook("Gone", nullptr, true);
    EXPECT_EQ(MenuTestStore::titles(menu.entries()), std::vector<std::string>{"New Notebook"});
    f.notebook("Only", f.folder("F"));
    EXPECT_EQ(MenuTestStore::titles(menu.entries()),
              (std::vector<std::string>{"New Notebook", "-", "F >"}));
}

// The entries were built while Alpha existed; when its entry fires after the deletion, the action
// is not called.
TEST(AddToNotebookMenuTest, ANotebookDeletedWhileTheMenuIsOpenIsNotHandedOn) {
    MenuTestStore f;
    const auto notebook = f.notebook("Alpha");
    Chosen chosen;
    const auto entries = AddToNotebookMenu(f.store(), chosen.action()).entries();
    f.store().deleteObject(notebook);
    entryTitled(entries, "Alpha").action();
    EXPECT_TRUE(chosen.notebooks.empty());
}

TEST(AddToNotebookMenuTest, NewNotebookTwiceGivesTwoSavedNotebooksWithTheCommands) {
    MenuTestStore f;
    // The new notebooks take this existing notebook's name, so three notebooks called "Notebook"
    // end up at the root.
    f.notebook("Notebook");
    const auto entries = AddToNotebookMenu(f.store(), AddToNotebookMenu::appendingCommands(
                                                          f.store(), {"make", "", "make"}))
                             .entries();
    // Counts change notifications, so each click must give exactly one: the notebook and all its
    // rows in a single change.
    int changes = 0;
    const auto observation = f.store().observeChanges([&](const ChangeSet&) { ++changes; });
    for (int time = 1; time <= 2; ++time) {
        entryTitled(entries, "New Notebook").action();
        EXPECT_EQ(changes, time) << "the notebook and its rows are one change";
        EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    }
    const auto made = f.store().fetch<Notebook>(Notebook::rootPredicate());
    ASSERT_EQ(made.size(), 3u);
    // Index 0 is skipped as the notebook made before. Each new one has no folder and three command
    // rows, the empty command in the middle included.
    for (size_t index = 1; index < made.size(); ++index) {
        EXPECT_EQ(made[index]->name(), "Notebook");
        EXPECT_EQ(made[index]->folder(), nullptr);
        EXPECT_EQ(rowTexts(*made[index]), (std::vector<std::string>{"make", "", "make"}));
        EXPECT_EQ(made[index]->visibleRows()[0]->type(), NotebookRowType::command);
    }
    // hasChanges turning false shows the store saved without waiting for an autosave.
    EXPECT_TRUE(korvane::testing::eventually([&] { return !f.store().hasChanges(); }))
        << "saved at once, not at the next autosave";

    // One undo leaves two notebooks: the one made before plus the first new one.
    f.undo().undo();
    EXPECT_EQ(f.store().fetch<Notebook>(Notebook::rootPredicate()).size(), 2u)
        << "one undo takes the second notebook with its rows";
}

// The fixture's Deploy starts with three rows. The two commands go after them, and one undo takes
// both back, leaving three.
TEST(AddToNotebookMenuTest, AddingToANotebookAppendsAfterItsLastRowAsOneStep) {
    MenuTestStore f;
    const auto fixture = korvane::testing::NotebookFixture::insert(f.store());
    AddToNotebookMenu::appendingCommands(f.store(), {"ls -l", "git status"})(fixture.deploy);
    EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    EXPECT_EQ(rowTexts(*fixture.deploy),
              (std::vector<std::string>{"Check **staging** first", "ssh {{host}}",
                                        "https://example.com/docs", "ls -l", "git status"}));
    f.undo().undo();
    EXPECT_EQ(fixture.deploy->visibleRows().size(), 3u);
}

TEST(AddToNotebookMenuTest, ANewNotebookThatCannotBeSavedIsLogged) {
    korvane::testing::TemporaryDirectory blocker;
    // The store's folder is a file: the store is unavailable and every save fails.
    std::ofstream(blocker.path() / "file") << "x";
    // The store's path runs through a regular file, so the store cannot be created there.
    MenuTestStore f(blocker.path() / "file" / "data.store");
    Chosen chosen;
    // Called directly, as the New Notebook entry would be. The failure shows only in the log, and
    // the wait allows for the log line arriving after the call returns.
    AddToNotebookMenu(f.store(), chosen.action()).addToNewNotebook();
    EXPECT_TRUE(chosen.notebooks.empty()) << "nothing is made that the store could not keep";
    EXPECT_TRUE(f.store().fetch<Notebook>().empty());
    EXPECT_TRUE(korvane::testing::eventually([] {
        return korvane::testing::loggedText().find("failed to add to the new notebook. ") !=
               std::string::npos;
    }));
}
