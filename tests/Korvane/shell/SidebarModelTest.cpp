/*
 * Checks SidebarModel, the tree model behind the window sidebar. Row 0 is a "Korvane" section
 * holding History. Row 1 is a "Notebooks" section with All Notebooks, Notebooks, one row per
 * folder, and Recently Deleted only while trashed notebooks exist. SidebarFixture builds a store,
 * a WindowModel and the model over them, and renders section 1 as a "title badge" string. The
 * table test compares that string before and after each case's action, then runs an optional check
 * on the selection, the undo history and the store contents.
 */
#include "Korvane/shell/SidebarModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <memory>

#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneQtSupport/Translations.h"
#include "main/GuiTestSupport.h"
#include "notebooks/NotebookTestStore.h"

using namespace korvane;

namespace {

using Choice = SidebarModel::Choice;

// This is the selection the model falls back to when the selected folder or Recently Deleted goes
// away, as several cases check.
const NavigationItem allNotebooks = NavigationItem::notebook(NotebookNavigationItem::all());
const NavigationItem recentlyDeleted =
    NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted());

// A sidebar over a loaded notebook store in a temporary folder, with an undo manager as a
// window would give it.
class SidebarFixture : public korvane::testing::NotebookTestStore {
  public:
    // The settings path is built from XDG_CONFIG_HOME, so the test environment has to set that
    // variable. window_ takes thread_, defaults_ and clock_, which are declared before it and so
    // are built first.
    SidebarFixture()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/s.conf"),
          window_(thread_, defaults_, nullptr, clock_) {
        // sidebar_ is built in the body, once both the store() from the NotebookTestStore base and
        // window_ exist.
        sidebar_ = std::make_unique<SidebarModel>(store(), window_);
    }

    SidebarModel& sidebar() { return *sidebar_; }
    WindowModel& window() { return window_; }

    // A setup that is not itself an undo step of the case.
    void setUp(const std::function<void(SidebarFixture&)>& setup) {
        // Running setup inside withoutUndo means a single undo() in a case's act reverts only that
        // act's own step.
        withoutUndo([&] { setup(*this); });
    }

    // The notebook section as "title badge" rows, e.g. "All Notebooks 2, Notebooks 0".
    std::string notebookRows() {
        std::string text;
        // Top-level row 1 is the Notebooks section; row 0 is the Korvane section checked in
        // HistoryRowsAndHeaders.
        const QModelIndex section = sidebar().index(1, 0);
        for (int row = 0; row < sidebar().rowCount(section); ++row) {
            const QModelIndex index = sidebar().index(row, 0, section);
            // Each row contributes its display text and its badgeRole value read as an integer.
            // The separator is added only from the second row on, so an empty section renders as
            // "".
            text += (text.empty() ? "" : ", ") + index.data().toString().toStdString() + " " +
                    std::to_string(index.data(SidebarModel::badgeRole).toLongLong());
        }
        return text;
    }
    // Returns the id of the first fetched folder with exactly this name, or an empty string if
    // none matches; the cases use unique names.
    std::string folderId(const std::string& name) {
        for (const auto& folder : store().fetch<Folder>()) {
            if (folder->name() == name) {
                return folder->id();
            }
        }
        return {};
    }

  private:
    // Declaration order is construction order: clock_, thread_ and defaults_ must exist before
    // window_. sidebar_, declared last, is destroyed first.
    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    WindowModel window_;
    std::unique_ptr<SidebarModel> sidebar_;
};

// One table row. before and after are notebookRows() strings taken around act, and an empty check
// is skipped.
struct SidebarCase {
    const char* name;
    std::function<void(SidebarFixture&)> setup;
    std::string before;
    std::function<void(SidebarFixture&)> act;
    std::string after;
    // Checked after `after`: the selection, the undo, the store.
    std::function<void(SidebarFixture&)> check;
};

}  // namespace

TEST(SidebarModel, RowsBadgesAndChangesFollowTheStore) {
    const std::vector<SidebarCase> cases = {
        {"no notebooks: no badges, no folders, no Recently Deleted",
         [](SidebarFixture&) {},
         "All Notebooks 0, Notebooks 0",
         [](SidebarFixture&) {},
         "All Notebooks 0, Notebooks 0",
         {}},
        {"trashing the only notebook shows Recently Deleted; erasing hides it",
         [](SidebarFixture& f) { f.notebook("Deploy", f.folder("Work")); },
         "All Notebooks 1, Notebooks 0, Work 1",
         [](SidebarFixture& f) {
             // Trashing the live notebook drops Work's badge to 0 and makes Recently Deleted
             // appear with 1.
             f.store().fetch<Notebook>()[0]->moveToTrashOrDelete(f.store());
             EXPECT_EQ(f.notebookRows(),
                       "All Notebooks 0, Notebooks 0, Work 0, Recently Deleted 1");
             f.sidebar().eraseRecentlyDeleted();
         },
         "All Notebooks 0, Notebooks 0, Work 0",
         [](SidebarFixture& f) { EXPECT_TRUE(f.store().fetch<Notebook>().empty()); }},
        {"two New Folders: both named Folder, the second selected; one Undo removes it",
         [](SidebarFixture&) {}, "All Notebooks 0, Notebooks 0",
         [](SidebarFixture& f) {
             f.sidebar().addNewFolder();
             f.sidebar().addNewFolder();
             EXPECT_EQ(f.notebookRows(), "All Notebooks 0, Notebooks 0, Folder 0, Folder 0");
             // Index 1 is the second New Folder only if fetch<Folder>() returns folders in the
             // order they were added, as this case relies on.
             const auto second = f.store().fetch<Folder>()[1];
             EXPECT_EQ(f.window().selectedItem(),
                       NavigationItem::notebook(NotebookNavigationItem::inFolder(second->id())));
             EXPECT_EQ(f.undo().undoActionName(), "Add New Folder");
             // One undo removes only the second folder and marks it deleted; the selection then
             // falls back to All Notebooks.
             f.undo().undo();
             EXPECT_EQ(f.store().fetch<Folder>().size(), 1u);
             EXPECT_TRUE(second->isDeleted());
         },
         "All Notebooks 0, Notebooks 0, Folder 0",
         [](SidebarFixture& f) { EXPECT_EQ(f.window().selectedItem(), allNotebooks); }},
        {"a folder of trashed notebooks counts 0 and asks with one Delete",
         [](SidebarFixture& f) {
             const auto work = f.folder("Work");
             // The third argument true creates the notebook already trashed, so Work shows 0 while
             // Recently Deleted shows 1.
             f.notebook("Old", work, true);
         },
         "All Notebooks 0, Notebooks 0, Work 0, Recently Deleted 1",
         [](SidebarFixture& f) {
             const auto ask = f.sidebar().deleteConfirmation(f.folderId("Work"));
             ASSERT_TRUE(ask);
             EXPECT_EQ(ask->title, "Delete folder \"Work\"?");
             // A folder whose notebooks are all trashed counts as empty. Its confirmation offers
             // one Delete button, whose choice value is passed straight back to deleteFolder.
             EXPECT_EQ(ask->message, "This folder has no notebooks.");
             ASSERT_EQ(ask->destructiveButtons.size(), 1u);
             EXPECT_EQ(ask->destructiveButtons[0].first, "Delete");
             f.sidebar().deleteFolder(f.folderId("Work"), ask->destructiveButtons[0].second);
         },
         "All Notebooks 0, Notebooks 0, Recently Deleted 1",
         [](SidebarFixture& f) { EXPECT_EQ(f.store().fetch<Notebook>()[0]->folder(), nullptr); }},
        {"Delete with Notebooks trashes both; one Undo reverts it all",
         [](SidebarFixture& f) {
             const auto work = f.folder("Work");
             f.notebook("A", work);
             f.notebook("B", work);
         },
         "All Notebooks 2, Notebooks 0, Work 2",
         [](SidebarFixture& f) {
             const auto ask = f.sidebar().deleteConfirmation(f.folderId("Work"));
             ASSERT_TRUE(ask);
             EXPECT_EQ(ask->message,
                       "You can choose to delete the folder with its notebooks, or delete only "
                       "the folder and place its notebooks in the root.");
             ASSERT_EQ(ask->destructiveButtons.size(), 2u);
             EXPECT_EQ(ask->destructiveButtons[0].first, "Delete with Notebooks");
             EXPECT_EQ(ask->destructiveButtons[1].first, "Delete Folder Only");
             // Both live notebooks move to Recently Deleted (badge 2) in one "Delete Folder" undo
             // step, so a single undo restores the folder and both badges.
             f.sidebar().deleteFolder(f.folderId("Work"), Choice::deleteWithNotebooks);
             EXPECT_EQ(f.notebookRows(), "All Notebooks 0, Notebooks 0, Recently Deleted 2");
             EXPECT_EQ(f.undo().undoActionName(), "Delete Folder");
             f.undo().undo();
         },
         "All Notebooks 2, Notebooks 0, Work 2",
         {}},
        {"a trashed notebook in a folder is not counted; Delete with Notebooks erases it",
         [](SidebarFixture& f) {
             const auto work = f.folder("Work");
             f.notebook("Live", work);
             f.notebook("Gone", work, true);
         },
         "All Notebooks 1, Notebooks 0, Work 1, Recently Deleted 1",
         [](SidebarFixture& f) {
             // The live notebook is trashed and the already-trashed one is erased, so Recently
             // Deleted stays at 1 and now holds "Live".
             f.sidebar().deleteFolder(f.folderId("Work"), Choice::deleteWithNotebooks);
         },
         "All Notebooks 0, Notebooks 0, Recently Deleted 1",
         [](SidebarFixture& f) {
             const auto left = f.store().fetch<Notebook>();
             ASSERT_EQ(left.size(), 1u);
             EXPECT_EQ(left[0]->name(), "Live");
             EXPECT_TRUE(left[0]->trashed());
         }},
        {"Delete Folder Only moves both notebooks under Notebooks",
         [](SidebarFixture& f) {
             const auto work = f.folder("Work");
             f.notebook("A", work);
             f.notebook("B", work);
             f.notebook("C");
         },
         "All Notebooks 3, Notebooks 1, Work 2",
         [](SidebarFixture& f) {
             // A and B move to the root, so Notebooks goes from 1 to 3 while All Notebooks stays
             // at 3.
             f.sidebar().deleteFolder(f.folderId("Work"), Choice::deleteFolderOnly);
         },
         "All Notebooks 3, Notebooks 3",
         {}},
        {"erasing three asks by count and takes their rows",
         [](SidebarFixture& f) {
             for (const char* name : {"A", "B", "C"}) {
                 const auto notebook = f.notebook(name, nullptr, true);
                 // Giving each notebook command rows lets the check prove that erasing also
                 // removes their NotebookRow records.
                 appendCommandRows({"ls", "pwd"}, notebook, f.store());
             }
         },
         "All Notebooks 0, Notebooks 0, Recently Deleted 3",
         [](SidebarFixture& f) {
             // English plurals come from the application's English catalog.
             const auto english =
                 installTranslations(QLocale("en_US"), QStringLiteral(KORVANE_BIN_DIR) +
                                                           QStringLiteral("/translations"));
             // The count in the title uses the English catalog's plural form: three trashed
             // notebooks give "Erase 3 notebooks permanently?".
             const auto ask = f.sidebar().eraseConfirmation();
             EXPECT_EQ(ask.title, "Erase 3 notebooks permanently?");
             EXPECT_TRUE(ask.message.isEmpty());
             ASSERT_EQ(ask.destructiveButtons.size(), 1u);
             EXPECT_EQ(ask.destructiveButtons[0].first, "Erase Recently Deleted");
             QSignalSpy announced(&ApplicationNotifications::instance(),
                                  &ApplicationNotifications::notebookDeleted);
             f.sidebar().eraseRecentlyDeleted();
             // Erasing emits no notebookDeleted through ApplicationNotifications, yet it still
             // records an undo step.
             EXPECT_EQ(announced.count(), 0) << "erasing posts nothing";
             EXPECT_EQ(f.undo().undoActionName(), "Erase Recently Deleted");
         },
         "All Notebooks 0, Notebooks 0",
         [](SidebarFixture& f) {
             EXPECT_TRUE(f.store().fetch<Notebook>().empty());
             EXPECT_TRUE(f.store().fetch<NotebookRow>().empty());
         }},
        {"renaming re-sorts in code-point order; a blank name keeps the old one",
         [](SidebarFixture& f) {
             f.folder("alpha");
             f.folder("Beta");
         },
         "All Notebooks 0, Notebooks 0, Beta 0, alpha 0",
         [](SidebarFixture& f) {
             // Row 2 of section 1 is Beta, because uppercase B (0x42) sorts before lowercase a
             // (0x61) in code-point order.
             const QModelIndex beta = f.sidebar().index(2, 0, f.sidebar().index(1, 0));
             // A whitespace-only name is rejected and Beta stays. A padded name is trimmed to
             // "zeta" and re-sorted after alpha.
             EXPECT_FALSE(f.sidebar().setData(beta, "   "));
             EXPECT_TRUE(f.sidebar().setData(beta, "  zeta "));
         },
         "All Notebooks 0, Notebooks 0, alpha 0, zeta 0",
         {}},
        {"deleting the selected folder selects All Notebooks",
         [](SidebarFixture& f) { f.folder("Work"); }, "All Notebooks 0, Notebooks 0, Work 0",
         [](SidebarFixture& f) {
             f.window().setSelectedItem(
                 NavigationItem::notebook(NotebookNavigationItem::inFolder(f.folderId("Work"))));
             f.sidebar().deleteFolder(f.folderId("Work"), Choice::deleteFolderOnly);
         },
         "All Notebooks 0, Notebooks 0",
         [](SidebarFixture& f) { EXPECT_EQ(f.window().selectedItem(), allNotebooks); }},
        {"erasing while Recently Deleted is selected selects All Notebooks",
         [](SidebarFixture& f) { f.notebook("Old", nullptr, true); },
         "All Notebooks 0, Notebooks 0, Recently Deleted 1",
         [](SidebarFixture& f) {
             f.window().setSelectedItem(recentlyDeleted);
             f.sidebar().eraseRecentlyDeleted();
         },
         "All Notebooks 0, Notebooks 0",
         [](SidebarFixture& f) { EXPECT_EQ(f.window().selectedItem(), allNotebooks); }},
    };
    // Each case gets a fresh fixture, so store rows, folders and undo history never carry over
    // between cases; SCOPED_TRACE tags any failure with the case name.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SidebarFixture fixture;
        fixture.setUp(test.setup);
        EXPECT_EQ(fixture.notebookRows(), test.before);
        test.act(fixture);
        EXPECT_EQ(fixture.notebookRows(), test.after);
        if (test.check) {
            test.check(fixture);
        }
    }
}

TEST(SidebarModel, TypingIntoARowRedrawsNothing) {
    SidebarFixture f;
    const auto notebook = f.notebook("Deploy", f.folder("Work"));
    auto row = std::make_shared<NotebookRow>(0, "make", NotebookRowType::command);
    f.store().insert(row);
    row->setNotebook(notebook);
    // Only dataChanged is counted; editing a row's text leaves every badge as it was, so nothing
    // is reported.
    QSignalSpy changed(&f.sidebar(), &QAbstractItemModel::dataChanged);
    row->setText("make deploy");
    EXPECT_EQ(changed.count(), 0);
    // Moving the notebook to the root changes the Notebooks and Work badges, yet exactly one
    // dataChanged is expected.
    notebook->setFolder(nullptr);
    EXPECT_EQ(changed.count(), 1) << "the badges change";
    EXPECT_EQ(f.notebookRows(), "All Notebooks 1, Notebooks 1, Work 0");
}

TEST(SidebarModel, HistoryRowsAndHeaders) {
    SidebarFixture fixture;
    auto& sidebar = fixture.sidebar();
    // The top level holds exactly the two section headers, and the Korvane header is not
    // selectable.
    ASSERT_EQ(sidebar.rowCount(), 2);
    EXPECT_EQ(sidebar.index(0, 0).data().toString(), "Korvane");
    EXPECT_EQ(sidebar.index(1, 0).data().toString(), "Notebooks");
    EXPECT_FALSE(sidebar.flags(sidebar.index(0, 0)).testFlag(Qt::ItemIsSelectable));
    // History is child 0 of the Korvane section. Its badge is 0 before any count exists, and
    // item() maps it to NavigationItem::search().
    const QModelIndex history = sidebar.index(0, 0, sidebar.index(0, 0));
    EXPECT_EQ(history.data().toString(), "History");
    EXPECT_EQ(history.data(SidebarModel::badgeRole).toLongLong(), 0) << "no count yet";
    EXPECT_EQ(history.data(Qt::AccessibleTextRole).toString(), "History");
    EXPECT_EQ(sidebar.item(history), NavigationItem::search());
    // indexOf goes the other way, from a NavigationItem to its model index.
    EXPECT_EQ(sidebar.indexOf(NavigationItem::stats()).data().toString(), "Statistics");
}
