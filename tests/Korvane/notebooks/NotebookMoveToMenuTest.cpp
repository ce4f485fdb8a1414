/*
 * Tests the "Move to" submenu that NotebookMoveToMenu builds for a set of notebooks. It holds a
 * "Notebooks" entry for no folder, a separator, and one entry per folder with its name escaped for
 * menus. An entry is disabled where choosing it would move nothing. MenuTestStore supplies
 * folders, notebooks, a store and an undo manager; moveTo flattens the submenu to titles, where
 * "(off)" marks a disabled entry and "-" the separator. Other tests check that a choice moves
 * every notebook in one unnamed store change, and that a folder deleted after the menu was built
 * receives nothing.
 */
#include "Korvane/notebooks/NotebookMoveToMenu.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "Korvane/history/views/MenuBuilder.h"
#include "notebooks/MenuTestStore.h"

using namespace korvane;
using korvane::testing::entryTitled;
using korvane::testing::MenuTestStore;

namespace {

// Checks that the entry is a submenu titled "Move to", then returns only its children's titles for
// comparison.
std::vector<std::string> moveTo(NotebookStore& store,
                                const std::vector<std::shared_ptr<Notebook>>& notebooks) {
    const MenuEntry menu = NotebookMoveToMenu(store, notebooks).entry();
    EXPECT_EQ(menu.kind, MenuEntry::Kind::submenu);
    EXPECT_EQ(menu.title, "Move to");
    return MenuTestStore::titles(menu.children);
}

// Returns "none" for a notebook in no folder, which is what the "Notebooks" entry produces.
std::string folderName(const std::shared_ptr<Notebook>& notebook) {
    return notebook->folder() ? notebook->folder()->name() : "none";
}

}  // namespace

TEST(NotebookMoveToMenuTest, EntriesAreOffWhereNothingWouldMove) {
    MenuTestStore f;
    const auto w = f.folder("W");
    f.folder("a\tb");
    f.folder("A&B");
    // A second folder of the same name is another target.
    f.folder("W");
    const auto loose = f.notebook("Loose");
    const auto loose2 = f.notebook("Loose 2");
    const auto inW = f.notebook("In W", w);
    const auto inW2 = f.notebook("In W too", w);
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Notebook>> notebooks;
        std::vector<std::string> titles;
    };
    // Folder names show "&" doubled and the tab as a space. An entry is off only when every given
    // notebook already sits there. With both notebooks in the first W, only that W is off, while
    // the second W stays on. With no notebooks at all, every entry is off.
    const Case cases[] = {
        {"one in no folder, one in W", {loose, inW}, {"Notebooks", "-", "A&&B", "W", "W", "a b"}},
        {"both in W", {inW, inW2}, {"Notebooks", "-", "A&&B", "(off) W", "W", "a b"}},
        {"both in no folder", {loose, loose2}, {"(off) Notebooks", "-", "A&&B", "W", "W", "a b"}},
        {"none", {}, {"(off) Notebooks", "-", "(off) A&&B", "(off) W", "(off) W", "(off) a b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moveTo(f.store(), c.notebooks), c.titles) << c.name;
    }
}

TEST(NotebookMoveToMenuTest, WithoutFoldersOnlyNotebooks) {
    MenuTestStore f;
    const auto notebook = f.notebook("Loose");
    // With no folders there is no separator, and the only entry is off because the notebook is
    // already loose.
    EXPECT_EQ(moveTo(f.store(), {notebook}), std::vector<std::string>{"(off) Notebooks"});
}

TEST(NotebookMoveToMenuTest, NamesShowAsTypedInTheMenu) {
    MenuTestStore f;
    f.folder("A&B");
    f.folder("x\ty");
    QMenu menu;
    fillMenu(menu, {NotebookMoveToMenu(f.store(), {f.notebook("Loose")}).entry()});
    ASSERT_EQ(menu.actions().size(), 1);
    QMenu* moveTo = menu.actions()[0]->menu();
    ASSERT_NE(moveTo, nullptr);
    // QMenu counts the separator as an action, giving Notebooks, separator, "A&B" and "x y".
    ASSERT_EQ(moveTo->actions().size(), 4);
    // The shown text drops a single "&" as a mnemonic mark: the doubled one shows as typed.
    EXPECT_EQ(moveTo->actions()[2]->iconText(), "A&B");
    EXPECT_EQ(moveTo->actions()[3]->text(), "x y");
}

TEST(NotebookMoveToMenuTest, MovingIsOneUnnamedStepThatLeavesTheRestAlone) {
    MenuTestStore f;
    const auto w = f.folder("W");
    const auto loose = f.notebook("Loose");
    const auto inW = f.notebook("In W", w);
    const auto notebooks = std::vector<std::shared_ptr<Notebook>>{loose, inW};
    // Naming an earlier step shows that the move's own step is unnamed rather than inheriting
    // "Earlier".
    f.undo().setActionName("Earlier");
    int changes = 0;
    // Counts change notifications. A single one for moving two notebooks shows that the move is
    // one store change.
    const auto observation = f.store().observeChanges([&](const ChangeSet&) { ++changes; });

    const auto menu = NotebookMoveToMenu(f.store(), notebooks).entry();
    // Finds the child entry by title and runs its action, as a menu click would.
    entryTitled(menu.children, "W").action();
    EXPECT_EQ(folderName(loose), "W");
    EXPECT_EQ(folderName(inW), "W");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f.undo().canUndo()) << "the store still records the move";
    EXPECT_EQ(f.undo().undoActionName(), "");
    EXPECT_FALSE(loose->trashed());

    entryTitled(menu.children, "Notebooks").action();
    EXPECT_EQ(folderName(loose), "none");
    EXPECT_EQ(folderName(inW), "none");
    // The first undo reverts the move to "Notebooks", and the second reverts the move to W. Each
    // notebook returns to where it started.
    f.undo().undo();
    f.undo().undo();
    EXPECT_EQ(folderName(loose), "none");
    EXPECT_EQ(folderName(inW), "W");
}

TEST(NotebookMoveToMenuTest, AFolderDeletedWhileTheMenuIsOpenTakesNothing) {
    MenuTestStore f;
    const auto w = f.folder("W");
    const auto loose = f.notebook("Loose");
    const auto menu = NotebookMoveToMenu(f.store(), {loose}).entry();
    // The menu was built while W existed. Running its stale entry must neither move the notebook
    // nor delete it.
    f.store().deleteObject(w);
    entryTitled(menu.children, "W").action();
    EXPECT_EQ(folderName(loose), "none");
    EXPECT_FALSE(loose->isDeleted());
}
