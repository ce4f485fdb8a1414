/*
 * Tests NotebooksListModel over a notebook store in a temporary folder, together with a
 * WindowModel built from a service thread, user defaults and a manual clock. ListFixture adds rows
 * and shows collections. listed() reads the list back as its display names joined by ", ", so each
 * expectation is one string. Tests set the search through the window's search text, the collection
 * through show, and the selection through the list itself. They check undo names and undo through
 * the undo manager that the test store installs.
 */
#include "Korvane/notebooks/NotebooksListModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "Korvane/shell/WindowModel.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "notebooks/NotebookTestStore.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// A notebooks list over a notebook store in a temporary folder, with the window's undo
// manager.
class ListFixture : public korvane::testing::NotebookTestStore {
  public:
    // The store in a temporary folder, or at `storePath`.
    explicit ListFixture(const std::filesystem::path& storePath = {})
        : NotebookTestStore(storePath),
          thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/l.conf"),
          window_(thread_, defaults_, nullptr, clock_) {
        // Made in the body because it takes window_, which the initializer list builds first.
        list_ = std::make_unique<NotebooksListModel>(store(), window_);
    }

    NotebooksListModel& list() { return *list_; }
    WindowModel& window() { return window_; }

    // Each row's order is the notebook's current row count. The notebook and the trashed flag are
    // set together in one store change.
    void row(const std::shared_ptr<Notebook>& notebook, const std::string& text,
             bool trashed = false) {
        auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                 text, NotebookRowType::command);
        store().insert(row);
        store().performChange([&] {
            row->setNotebook(notebook);
            row->setTrashed(trashed);
        });
    }
    // Selects the collection in the window and in the list, so that both show the same one.
    void show(const NotebookNavigationItem& item) {
        window().setSelectedItem(NavigationItem::notebook(item));
        list().setCollection(item);
    }

    // The listed names, e.g. "Alpha, notebook 9".
    std::string listed() const {
        std::string text;
        for (int row = 0; row < list_->rowCount(); ++row) {
            text += (text.empty() ? "" : ", ") + list_->index(row).data().toString().toStdString();
        }
        return text;
    }
    std::string shownName() const {
        const auto shown = list_->shownNotebook();
        return shown ? shown->name() : "none";
    }

  private:
    // Declared in this order because window_ is constructed from clock_, thread_ and defaults_,
    // which must already exist. list_ comes last because it is made from window_.
    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    WindowModel window_;
    std::unique_ptr<NotebooksListModel> list_;
};

// Names sort ignoring case and by number, so "notebook 9" comes before "Notebook 10". A search of
// two spaces finds only the name containing them, so the search text is not trimmed. "DOCKER"
// matches the name "Docker notes" and Tools's row, but not Old's row, which is trashed.
TEST(NotebooksListModelTest, SearchNarrowsByNameOrVisibleRowKeepingTheOrder) {
    ListFixture f;
    f.notebook("Notebook 10");
    f.notebook("notebook 9");
    f.notebook("Alpha");
    f.row(f.notebook("Tools"), "docker ps");
    f.row(f.notebook("Old"), "docker rm", true);
    f.notebook("two  spaces");
    f.notebook("Docker notes");
    struct Case {
        QString text;
        std::string listed;
    };
    const Case cases[] = {
        {"", "Alpha, Docker notes, notebook 9, Notebook 10, Old, Tools, two  spaces"},
        {"  ", "two  spaces"},
        {"DOCKER", "Docker notes, Tools"},
        {"note", "Docker notes, notebook 9, Notebook 10"},
    };
    for (const auto& c : cases) {
        f.window().setNotebooksSearchText(c.text);
        EXPECT_EQ(f.listed(), c.listed) << c.text.toStdString();
        EXPECT_FALSE(f.list().showsNoMatch());
    }
    // showsNoMatch is set only when a search leaves nothing listed; every case above listed
    // something.
    f.window().setNotebooksSearchText("nowhere");
    EXPECT_EQ(f.listed(), "");
    EXPECT_TRUE(f.list().showsNoMatch());
}

TEST(NotebooksListModelTest, SearchIgnoresCaseInAnyScript) {
    ListFixture f;
    f.row(f.notebook("Tools"), "kubectl GET pods");
    f.row(f.notebook("Units"), "echo 5 \u212A");  // the Kelvin sign, which folds to "k"
    f.row(f.notebook("Cafe"), "open CAF\u00C9 menu");
    f.row(f.notebook("Greek"), "\u03A3\u03A3 sum");
    struct Case {
        QString text;
        std::string listed;
    };
    const Case cases[] = {
        {"KUBECTL get", "Tools"},
        {"5 k", "Units"},
        {QString::fromUtf8("caf\u00E9"), "Cafe"},
        {QString::fromUtf8("\u03C3\u03C3"), "Greek"},
        {"pods ", ""},
    };
    for (const auto& c : cases) {
        f.window().setNotebooksSearchText(c.text);
        EXPECT_EQ(f.listed(), c.listed) << c.text.toStdString();
    }
}

// Changes of rows alone (typing into one, deleting one) redraw only their notebooks: the list
// still follows the search when such a change makes a notebook match or stop matching.
TEST(NotebooksListModelTest, EditingRowsKeepsTheListInStepWithTheSearch) {
    struct Case {
        const char* name;
        NotebookNavigationItem::Kind collection;
        std::function<void(const std::vector<std::shared_ptr<NotebookRow>>&)> act;
        std::string listed;
    };
    // Rows: 0 "docker ps" (Tools, in Work), 1 "make" (Deploy), 2 "git log" (Other, in Work).
    const Case cases[] = {
        {"the only matching row no longer matches", NotebookNavigationItem::Kind::all,
         [](const auto& rows) { rows[0]->setText("dockr ps"); }, ""},
        {"a row of another notebook comes to match", NotebookNavigationItem::Kind::all,
         [](const auto& rows) { rows[1]->setText("make docker"); }, "Deploy, Tools"},
        {"the matching row is deleted", NotebookNavigationItem::Kind::all,
         [](const auto& rows) { rows[0]->setTrashed(true); }, ""},
        {"a notebook outside the folder comes to match", NotebookNavigationItem::Kind::folder,
         [](const auto& rows) { rows[1]->setText("make docker"); }, "Tools"},
        {"a notebook in the folder comes to match", NotebookNavigationItem::Kind::folder,
         [](const auto& rows) { rows[2]->setText("docker logs"); }, "Other, Tools"},
    };
    // Each case starts from a new fixture. rows[0], rows[1] and rows[2] are looked up through
    // their notebooks' names, so they are always Tools's, Deploy's and Other's rows.
    for (const auto& c : cases) {
        ListFixture f;
        const auto work = f.folder("Work");
        f.row(f.notebook("Tools", work), "docker ps");
        f.row(f.notebook("Deploy"), "make");
        f.row(f.notebook("Other", work), "git log");
        std::vector<std::shared_ptr<NotebookRow>> rows;
        for (const auto& name : {"Tools", "Deploy", "Other"}) {
            for (const auto& notebook : f.store().fetch<Notebook>()) {
                if (notebook->name() == name) {
                    rows.push_back(notebook->rows().front());
                }
            }
        }
        // In the folder cases, Deploy lies outside Work. Its row coming to match must therefore
        // leave the list at "Tools".
        f.show(c.collection == NotebookNavigationItem::Kind::folder
                   ? NotebookNavigationItem::inFolder(work->id())
                   : NotebookNavigationItem::all());
        f.window().setNotebooksSearchText("docker");
        ASSERT_EQ(f.listed(), "Tools") << c.name;
        c.act(rows);
        EXPECT_EQ(f.listed(), c.listed) << c.name;
        EXPECT_EQ(f.list().showsNoMatch(), c.listed.empty()) << c.name;
    }
}

TEST(NotebooksListModelTest, TypingIntoARowRedrawsOnlyItsNotebook) {
    ListFixture f;
    f.row(f.notebook("Alpha"), "ls");
    const auto beta = f.notebook("Beta");
    f.row(beta, "make");
    f.row(f.notebook("Gamma"), "git");
    // The list is sorted by name, so Beta is row 1. The edit must emit exactly one dataChanged
    // spanning only that row and no reset.
    QSignalSpy reset(&f.list(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&f.list(), &QAbstractItemModel::dataChanged);
    beta->rows().front()->setText("make deploy");
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(f.list().index(1).data(NotebooksListModel::previewRole).toString(), "make deploy");
    EXPECT_EQ(f.listed(), "Alpha, Beta, Gamma");
}

// A command's preview writes its direction controls, as its row does: "\u202E" cannot make the
// list read "ls invoicepdf" backwards; a note's text is shown as written.
TEST(NotebooksListModelTest, ACommandsPreviewWritesItsDirectionControls) {
    ListFixture f;
    // U+202E is shown in the preview as the text "<U+202E>" rather than applied.
    f.row(f.notebook("Alpha"), "ls invoice\u202Efdp");
    EXPECT_EQ(f.list().index(0).data(NotebooksListModel::previewRole).toString(),
              "ls invoice<U+202E>fdp");
}

TEST(NotebooksListModelTest, CollectionsListTheirNotebooksUnderTheirTitles) {
    ListFixture f;
    const auto ops = f.folder("Ops");
    f.notebook("Deploy", ops);
    f.notebook("Loose");
    // "Gone" is trashed, so only Recently Deleted lists it. Recently Deleted alone offers no new
    // notebook.
    f.notebook("Gone", nullptr, true);
    struct Case {
        NotebookNavigationItem item;
        std::string title;
        std::string listed;
    };
    const Case cases[] = {
        {NotebookNavigationItem::all(), "All Notebooks", "Deploy, Loose"},
        {NotebookNavigationItem::root(), "Notebooks", "Loose"},
        {NotebookNavigationItem::inFolder(ops->id()), "Ops", "Deploy"},
        {NotebookNavigationItem::recentlyDeleted(), "Recently Deleted", "Gone"},
    };
    for (const auto& c : cases) {
        f.show(c.item);
        EXPECT_EQ(f.list().titleText().toStdString(), c.title);
        EXPECT_EQ(f.listed(), c.listed) << c.title;
        EXPECT_EQ(f.list().offersNewNotebook(), c.title != "Recently Deleted");
    }
    // The location is the folder name, or "Notebooks" at the top. At this point the root is shown,
    // so row 0 is Loose; under All Notebooks row 0 is Deploy, in Ops.
    EXPECT_EQ(f.list().index(0).data(NotebooksListModel::locationRole).toString(), "Notebooks");
    f.show(NotebookNavigationItem::all());
    EXPECT_EQ(f.list().index(0).data(NotebooksListModel::locationRole).toString(), "Ops");
}

TEST(NotebooksListModelTest, SelectionDecidesTheShownNotebook) {
    ListFixture f;
    const auto a = f.notebook("A")->id();
    const auto b = f.notebook("B")->id();
    const auto c = f.notebook("C")->id();
    // The shown notebook stays while it is still selected. Otherwise it is the first selected
    // notebook that is listed; for example, {a, c} after B shows A.
    f.list().setSelectedNotebookIds({b});
    EXPECT_EQ(f.shownName(), "B");
    f.list().setSelectedNotebookIds({a, b, c});
    EXPECT_EQ(f.shownName(), "B") << "the shown notebook stays while selected";
    f.list().setSelectedNotebookIds({a, c});
    EXPECT_EQ(f.shownName(), "A");
    f.list().setSelectedNotebookIds({});
    EXPECT_EQ(f.shownName(), "none");

    // A search that hides the shown notebook shows another selected one that is listed.
    f.list().setSelectedNotebookIds({a, c});
    // The search "c" lists only C, so the selection narrows to C. "b" lists B, which is not
    // selected, so the selection becomes empty.
    f.window().setNotebooksSearchText("c");
    EXPECT_EQ(f.list().selectedNotebookIds(), std::vector<std::string>{c});
    EXPECT_EQ(f.shownName(), "C");
    f.window().setNotebooksSearchText("b");
    EXPECT_TRUE(f.list().selectedNotebookIds().empty());
    EXPECT_EQ(f.shownName(), "none");
    f.window().setNotebooksSearchText("");

    // Another collection starts with nothing selected.
    f.list().setSelectedNotebookIds({a});
    f.show(NotebookNavigationItem::root());
    EXPECT_EQ(f.shownName(), "none");
}

TEST(NotebooksListModelTest, AShownNotebookDeletedAnyWayGivesWayAtOnce) {
    const std::vector<std::pair<std::string, std::function<void(ListFixture&, Notebook&)>>> ways{
        {"moved to Recently Deleted",
         [](ListFixture& f, Notebook& n) { n.moveToTrashOrDelete(f.store()); }},
        // The sidebar's "Erase Recently Deleted" and a folder deleted with its notebooks
        // delete without posting anything.
        {"erased", [](ListFixture& f,
                      Notebook& n) { f.store().deleteObject(f.store().object<Notebook>(n.id())); }},
    };
    // Each way runs on a new fixture. Removing the shown notebook moves the shown one to the next
    // selected notebook, and removing the last selected one clears the selection.
    for (const auto& [name, remove] : ways) {
        ListFixture f;
        const auto a = f.notebook("A");
        const auto b = f.notebook("B");
        const auto c = f.notebook("C");
        f.list().setSelectedNotebookIds({a->id(), b->id()});
        ASSERT_EQ(f.shownName(), "A");
        remove(f, *a);
        EXPECT_EQ(f.shownName(), "B") << name;
        EXPECT_EQ(f.listed(), "B, C") << name;
        remove(f, *c);  // selected nowhere: the shown notebook stays
        EXPECT_EQ(f.shownName(), "B") << name;
        remove(f, *b);
        EXPECT_EQ(f.shownName(), "none") << name;
        EXPECT_TRUE(f.list().selectedNotebookIds().empty()) << name;
    }
}

TEST(NotebooksListModelTest, NewNotebookGoesToTheCollectionsFolderAndIsShown) {
    ListFixture f;
    const auto ops = f.folder("Ops");
    f.notebook("Older");
    struct Case {
        NotebookNavigationItem item;
        std::string folder;
        std::string listed;
    };
    const Case cases[] = {
        {NotebookNavigationItem::inFolder(ops->id()), "Ops", "Notebook"},
        {NotebookNavigationItem::all(), "", "Notebook, Notebook, Older"},
        // Shown though Recently Deleted lists only deleted notebooks.
        {NotebookNavigationItem::recentlyDeleted(), "", ""},
    };
    // The three cases share one fixture. Under All Notebooks the list therefore holds both new
    // notebooks, the one in Ops included.
    for (const auto& c : cases) {
        f.show(c.item);
        f.list().addNewNotebook();
        // The new notebook is shown only after a while, so the test waits for it.
        ASSERT_TRUE(
            korvane::testing::eventually([&] { return f.list().shownNotebook() != nullptr; }));
        const auto shown = f.list().shownNotebook();
        EXPECT_EQ(shown->name(), "Notebook");
        EXPECT_EQ(shown->folder() ? shown->folder()->name() : "", c.folder);
        EXPECT_FALSE(shown->trashed());
        EXPECT_EQ(f.list().selectedNotebookIds(), std::vector<std::string>{shown->id()});
        EXPECT_EQ(f.listed(), c.listed);
        EXPECT_EQ(f.undo().undoActionName(), "Add New Notebook");
    }
    // Undoes only the last creation, the one made in Recently Deleted, which was the shown
    // notebook.
    f.undo().undo();
    EXPECT_EQ(f.shownName(), "none") << "undoing the creation deletes it";
}

TEST(NotebooksListModelTest, NewNotebookThatCannotBeSavedIsLoggedAndNotSelected) {
    // The store's path runs through a regular file, so the store cannot be written.
    korvane::testing::TemporaryDirectory blocker;
    // The store's folder is a file: the store is unavailable and every save fails.
    std::ofstream(blocker.path() / "file") << "x";
    ListFixture f(blocker.path() / "file" / "data.store");
    const auto kept = f.notebook("Kept")->id();
    f.list().setSelectedNotebookIds({kept});
    f.list().addNewNotebook();
    EXPECT_TRUE(korvane::testing::eventually([] {
        return korvane::testing::loggedText().find("Failed to save Notebook: ") !=
               std::string::npos;
    }));
    QCoreApplication::processEvents();
    // A failed save leaves the earlier selection and the shown notebook as they were.
    EXPECT_EQ(f.shownName(), "Kept");
    EXPECT_EQ(f.list().selectedNotebookIds(), std::vector<std::string>{kept});
}

TEST(NotebooksListModelTest, DeletingAndRestoringAreOneNamedUndoStep) {
    ListFixture f;
    const auto a = f.notebook("A");
    const auto b = f.notebook("B");
    f.notebook("C");
    // Position 7 does not exist among the three notebooks, so only A is deleted. The undo name is
    // still plural.
    f.list().deleteNotebooksAt({0, 7});
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebooks") << "one name per position given";
    EXPECT_EQ(f.listed(), "B, C");
    f.undo().undo();
    f.list().deleteNotebooks({a});
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebook");
    f.undo().undo();
    f.list().deleteNotebooks({a, b});
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebooks");
    EXPECT_EQ(f.listed(), "C");
    f.undo().undo();
    EXPECT_EQ(f.listed(), "A, B, C") << "one undo brings both back";

    // A is moved into Ops before deleting, yet after restoring it is listed at the top level, not
    // in Ops.
    const auto ops = f.folder("Ops");
    f.store().performChange([&] { a->setFolder(ops); });
    f.list().deleteNotebooks({a, b});
    f.show(NotebookNavigationItem::recentlyDeleted());
    EXPECT_EQ(f.listed(), "A, B");
    f.list().restoreNotebooks({a});
    EXPECT_EQ(f.undo().undoActionName(), "Restore Notebook");
    f.list().restoreNotebooks({b});
    EXPECT_EQ(f.listed(), "");
    f.show(NotebookNavigationItem::root());
    EXPECT_EQ(f.listed(), "A, B, C") << "restored notebooks return to Notebooks";
    EXPECT_EQ(NotebooksListModel::restoreActionName(2), "Restore Notebooks");

    // In Recently Deleted, deleting is for good.
    f.list().deleteNotebooks({a});
    f.show(NotebookNavigationItem::recentlyDeleted());
    f.list().deleteNotebooksAt({0});
    EXPECT_EQ(f.store().object<Notebook>(a->id()), nullptr);
}

TEST(NotebooksListModelTest, ContextMenuActsOnTheSelectionOrTheClickedRow) {
    ListFixture f;
    const auto a = f.notebook("A")->id();
    const auto b = f.notebook("B")->id();
    const auto c = f.notebook("C")->id();
    f.list().setSelectedNotebookIds({a, b});
    // A clicked row inside the selection gives the whole selection, a row outside it gives only
    // itself, and -1 gives nothing.
    EXPECT_EQ(f.list().clickedIds(1), (std::vector<std::string>{a, b}));
    EXPECT_EQ(f.list().clickedIds(2), std::vector<std::string>{c});
    EXPECT_TRUE(f.list().clickedIds(-1).empty());
    EXPECT_TRUE(f.list().contextMenu({}).empty());

    auto menu = f.list().contextMenu(f.list().clickedIds(0));
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, "Delete");
    EXPECT_EQ(menu[1].kind, MenuEntry::Kind::separator);
    EXPECT_EQ(menu[2].title, "Move to");
    menu[0].action();
    EXPECT_EQ(f.listed(), "C");
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebooks");

    f.show(NotebookNavigationItem::recentlyDeleted());
    menu = f.list().contextMenu(f.list().clickedIds(1));
    // Index 1 is Restore here, and it acts on the clicked row, which is A.
    ASSERT_EQ(menu.size(), 2u) << "nothing in Recently Deleted moves into a folder";
    EXPECT_EQ(menu[1].title, "Restore");
    menu[1].action();
    EXPECT_EQ(f.listed(), "A");
}

TEST(NotebooksListModelTest, PreviewIsTheFirstVisibleRowAsPlainText) {
    ListFixture f;
    const auto notebook = f.notebook("N");
    EXPECT_EQ(NotebooksListModel::previewText(*notebook), "");
    auto add = [&](int64_t order, const std::string& text, NotebookRowType type, bool trashed) {
        auto row = std::make_shared<NotebookRow>(order, text, type);
        f.store().insert(row);
        f.store().performChange([&] {
            row->setNotebook(notebook);
            row->setTrashed(trashed);
        });
    };
    // The preview uses the visible row with the lowest order, not the first one added. The trashed
    // row with order 0 is skipped, and markdown marks are dropped from the text.
    add(3, "ls {{dir}}", NotebookRowType::command, false);
    EXPECT_EQ(NotebooksListModel::previewText(*notebook), "ls {{dir}}");
    add(1, "Check **staging** ~~twice~~ first", NotebookRowType::note, false);
    EXPECT_EQ(NotebooksListModel::previewText(*notebook), "Check staging twice first")
        << "struck through as the row draws it";
    add(0, "hidden", NotebookRowType::note, true);
    EXPECT_EQ(NotebooksListModel::previewText(*notebook), "Check staging twice first");

    // A very long first row gives its start, without reading the rest.
    const auto other = f.notebook("Long");
    auto row = std::make_shared<NotebookRow>(0, "", NotebookRowType::note);
    f.store().insert(row);
    f.store().performChange([&] {
        row->setNotebook(other);
        row->setText("**start** " + std::string(1'000'000, 'x'));
    });
    // The preview keeps the start of the text with its markdown removed, and stays within 2000
    // characters.
    const QString preview = NotebooksListModel::previewText(*other);
    EXPECT_TRUE(preview.startsWith("start xxx")) << preview.left(20).toStdString();
    EXPECT_LE(preview.size(), 2000);
}

}  // namespace
