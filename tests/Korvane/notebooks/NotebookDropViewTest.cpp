/*
 * Checks that drag and drop on the notebooks page changes the notebooks as a user would expect. A
 * row dragged inside the editor's row list is reordered. Rows dragged onto another notebook in the
 * notebook list are added to it. History commands dropped on a notebook become rows, and text
 * dropped on an empty notebook's empty state becomes its first rows. QTest cannot run Qt's drag
 * loop, so dragOnto replays the enter, move and drop events by hand, and dragSelection builds the
 * data the way an item view would. DropViewFixture owns a temporary store, a window model and a
 * NotebooksPage, and open must run before a drag so the page is shown and the notebook is
 * selected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/WindowModel.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// A drag of `data` offering `actions`, handed to `target` at `position` the way Qt's drag loop
// hands it to the widget under the pointer (QTest cannot run the loop itself): enter, move,
// drop. Returns the action the drop ended with, Qt::IgnoreAction when it was refused.
Qt::DropAction dragOnto(QWidget* target, QPoint position, const QMimeData* data,
                        Qt::DropActions actions) {
    // Each stage returns at the first refusal, as Qt sends no move or drop to a widget that
    // ignored the enter.
    QDragEnterEvent enter(position, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return Qt::IgnoreAction;
    }
    QDragMoveEvent move(position, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        return Qt::IgnoreAction;
    }
    // QDropEvent's constructor takes a QPointF, so the integer position is converted here.
    QDropEvent drop(QPointF(position), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // An accepted drop reports the action the target set. A refused one becomes Qt::IgnoreAction,
    // so tests compare a single value either way.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A drag started from `list` as QAbstractItemView starts one: the selected draggable rows'
// data, offering the model's drag actions; after the drop, a move would let the view delete
// the source rows. Returns the action the drop ended with.
Qt::DropAction dragSelection(QAbstractItemView* list, QWidget* target, QPoint position) {
    // Only indexes whose flags allow dragging are packed, so a selected row that cannot be dragged
    // is left out.
    QModelIndexList indexes;
    for (const auto& index : list->selectionModel()->selectedIndexes()) {
        if (list->model()->flags(index) & Qt::ItemIsDragEnabled) {
            indexes.push_back(index);
        }
    }
    // The model allocates the mime data and the caller owns it. The unique_ptr deletes it once the
    // drop is over.
    const std::unique_ptr<QMimeData> data(list->model()->mimeData(indexes));
    // A model may return no data, and then there is nothing to drag, which counts as refused.
    if (!data) {
        return Qt::IgnoreAction;
    }
    // The source model's supported drag actions are offered. No source row is ever removed here,
    // so the rows left behind show only what the target did.
    return dragOnto(target, position, data.get(), list->model()->supportedDragActions());
}

// The notebooks page of one window over a temporary store, shown offscreen.
class DropViewFixture {
  public:
    // Members are built in declaration order: the temporary folder first, so the config file and
    // the store can live inside it, then the service thread and defaults that the window model is
    // given.
    DropViewFixture()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((folder_ / "Korvane.conf").string())),
          notebooks_(folder_ / "data.store"),
          window_(thread_, defaults_, nullptr) {
        // The notebooks are polled until loaded because the page is built on the store and needs
        // it filled.
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        page_ = std::make_unique<NotebooksPage>(store(), window_);
        // A fixed size gives both lists enough room that the rows and the empty gaps the tests aim
        // at lie inside their viewports.
        page_->resize(1000, 700);
    }

    NotebookStore& store() { return notebooks_.store(); }
    NotebooksPage& page() { return *page_; }
    UndoManager& undo() { return *undo_; }

    // For example, notebook("Deploy", 3) gives command rows r0, r1 and r2 with orders 0, 1 and 2.
    // The trashed flag is set in the same performChange as the rows are attached.
    std::shared_ptr<Notebook> notebook(const std::string& name, int rows, bool trashed = false) {
        auto made = std::make_shared<Notebook>(name);
        store().insert(made);
        store().performChange([&] {
            for (int i = 0; i < rows; ++i) {
                auto row = std::make_shared<NotebookRow>(i, "r" + std::to_string(i),
                                                         NotebookRowType::command);
                store().insert(row);
                row->setNotebook(made);
            }
            made->setTrashed(trashed);
        });
        return made;
    }
    // Shows `collection` with `notebook` selected in the list; returns its editor. From the
    // first call on, changes are undoable.
    NotebookEditorView* open(const std::shared_ptr<Notebook>& notebook,
                             const NotebookNavigationItem& collection) {
        // The undo manager is attached only on the first open, so rows built earlier with
        // notebook() leave no step. undoActionName then names the drop's own step.
        if (!store().undoManager()) {
            store().setUndoManager(undo_);
        }
        window_.setSelectedItem(NavigationItem::notebook(collection));
        page_->show(collection);
        // The page's own show(collection) hides QWidget::show by name, so the widget is made
        // visible through the base call.
        page_->QWidget::show();
        // Waiting for exposure makes the visual rects valid before any click or drag aims at them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        // Clicking the notebook's entry selects it as a user would, and the page's editor is
        // returned after the click.
        QTest::mouseClick(page_->notebookList()->viewport(), Qt::LeftButton, {},
                          listRect(notebook).center());
        return page_->editor();
    }
    // Searches the page's current model row by row. If the notebook is not listed, it adds a
    // non-fatal failure and returns an empty rect, so the caller's point falls at the origin.
    QRect listRect(const std::shared_ptr<Notebook>& notebook) {
        for (int row = 0; row < page_->model().rowCount(); ++row) {
            if (page_->model().notebookAt(row) == notebook) {
                return page_->notebookList()->visualRect(page_->model().index(row));
            }
        }
        ADD_FAILURE() << "not listed";
        return {};
    }
    // Every row text is followed by a space, so rows r0, r1 and r2 read "r0 r1 r2 ", and a
    // notebook with no rows gives "".
    static std::string texts(const std::shared_ptr<Notebook>& notebook) {
        std::string text;
        for (const auto& row : notebook->visibleRows()) {
            text += row->text() + " ";
        }
        return text;
    }

  private:
    // Declared first, so the folder outlives everything that stores files in it.
    korvane::testing::TemporaryDirectory folder_;
    ServiceThread thread_;
    UserDefaults defaults_;
    ApplicationNotebooks notebooks_;
    WindowModel window_;
    // Shared, so the store can keep it too once open attaches it.
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
    // Declared last, so the page is destroyed before the window model and the store it refers to.
    std::unique_ptr<NotebooksPage> page_;
};

TEST(NotebookDropViewTest, DragInsideTheListReordersAndKeepsEverySourceRow) {
    DropViewFixture f;
    const auto deploy = f.notebook("Deploy", 5);
    NotebookEditorView* editor = f.open(deploy, NotebookNavigationItem::all());
    ASSERT_NE(editor, nullptr);
    QListView* list = editor->rowList();
    // The row list's default drop action is copy, yet the checks below show a drop inside the same
    // list reorders rather than duplicating.
    EXPECT_EQ(list->defaultDropAction(), Qt::CopyAction);
    const auto before = deploy->visibleRows();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(3, 0)).center());
    ASSERT_EQ(editor->model().selectedRowIds(), std::vector<std::string>{before[3]->id()});

    // Onto the upper edge of row 1: before it.
    const QPoint target = list->visualRect(list->model()->index(1, 0)).topLeft() + QPoint(8, 1);
    // Row 3 dropped before row 1 turns r0 r1 r2 r3 r4 into r0 r3 r1 r2 r4.
    EXPECT_EQ(dragSelection(list, list->viewport(), target), Qt::CopyAction);
    EXPECT_EQ(DropViewFixture::texts(deploy), "r0 r3 r1 r2 r4 ");
    const auto after = deploy->visibleRows();
    // Comparing sets of the same shared pointers shows that no row object was added or lost.
    EXPECT_EQ(std::set(after.begin(), after.end()), std::set(before.begin(), before.end()))
        << "the same rows, none deleted or copied";
    EXPECT_EQ(f.undo().undoActionName(), "Move Notebook Row");

    // Dropped below the last row: to the end.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    // Twenty pixels under the last row is empty viewport, which is taken as the end of the list.
    const QPoint below = list->visualRect(list->model()->index(4, 0)).bottomLeft() + QPoint(8, 20);
    EXPECT_EQ(dragSelection(list, list->viewport(), below), Qt::CopyAction);
    // Position 0 now holds r0, so moving it to the end gives r3 r1 r2 r4 r0.
    EXPECT_EQ(DropViewFixture::texts(deploy), "r3 r1 r2 r4 r0 ");
    // rows() still counts five, so no copy of r0 was left behind.
    EXPECT_EQ(deploy->rows().size(), 5u);
}

TEST(NotebookDropViewTest, RowDraggedOntoAnotherNotebookInTheListJoinsIt) {
    DropViewFixture f;
    const auto deploy = f.notebook("Deploy", 3);
    const auto other = f.notebook("Other", 1);
    NotebookEditorView* editor = f.open(deploy, NotebookNavigationItem::all());
    QListView* rows = editor->rowList();
    // Row 2 is clicked, then row 0 is control-clicked, selecting r2 and r0.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualRect(rows->model()->index(2, 0)).center());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      rows->visualRect(rows->model()->index(0, 0)).center());
    QWidget* notebooks = f.page().notebookList()->viewport();
    EXPECT_EQ(dragSelection(rows, notebooks, f.listRect(other).center()), Qt::CopyAction);
    // The dragged rows arrive after Other's own r0 in list order, r0 then r2, not in click order.
    EXPECT_EQ(DropViewFixture::texts(other), "r0 r0 r2 ");
    EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    EXPECT_EQ(DropViewFixture::texts(deploy), "r0 r1 r2 ") << "the source keeps its rows";

    // Between two notebooks there is nothing to drop onto.
    auto data = std::make_unique<QMimeData>();
    // Plain text like this is something a notebook takes, so the refusal below comes from the
    // position, 40 pixels under the last notebook.
    data->setText("ls");
    const QPoint empty = f.listRect(other).bottomLeft() + QPoint(8, 40);
    EXPECT_EQ(dragOnto(notebooks, empty, data.get(), Qt::CopyAction), Qt::IgnoreAction);
}

TEST(NotebookDropViewTest, ListDropSkipsEmptyItemsAndTrashedNotebooksRefuse) {
    DropViewFixture f;
    const auto ops = f.notebook("Ops", 1);
    const auto old = f.notebook("Old", 1, true);
    f.open(ops, NotebookNavigationItem::all());
    NotebooksListModel& model = f.page().model();
    // The empty middle command checks that empty items are skipped.
    const QStringList commands = {"git pull", "", "make"};
    QMimeData history;
    history.setText(commands.join('\n'));
    // Both the plain text and the JSON array of commands are set, as a copy from history offers
    // them.
    history.setData(HistoryCopy::commandsMimeType,
                    QJsonDocument(QJsonArray::fromStringList(commands)).toJson());
    QWidget* notebooks = f.page().notebookList()->viewport();
    EXPECT_EQ(dragOnto(notebooks, f.listRect(ops).center(), &history, Qt::CopyAction),
              Qt::CopyAction);
    // The empty command is skipped, so "git pull" and "make" follow r0.
    EXPECT_EQ(DropViewFixture::texts(ops), "r0 git pull make ");
    EXPECT_EQ(f.undo().undoActionName(), "Add to Notebook");
    // One undo removes both added rows.
    f.undo().undo();
    EXPECT_EQ(DropViewFixture::texts(ops), "r0 ") << "one step";

    QMimeData blank;
    blank.setText("");
    // Calling the model directly shows that empty text yields no rows and the drop fails without
    // adding an undo step.
    EXPECT_FALSE(model.dropMimeData(&blank, Qt::CopyAction, -1, 0, model.index(0)));
    EXPECT_FALSE(f.undo().canUndo());

    // The page now lists Recently Deleted, and the shared model reference follows it.
    f.open(old, NotebookNavigationItem::recentlyDeleted());
    EXPECT_EQ(dragOnto(notebooks, f.listRect(old).center(), &history, Qt::CopyAction),
              Qt::IgnoreAction);
    // The view path and the model path both refuse a trashed notebook.
    EXPECT_FALSE(model.dropMimeData(&history, Qt::CopyAction, -1, 0, model.index(0)));
    EXPECT_EQ(DropViewFixture::texts(old), "r0 ");
}

TEST(NotebookDropViewTest, TextDroppedOnTheEmptyStateBecomesTheFirstRows) {
    DropViewFixture f;
    const auto empty = f.notebook("Empty", 0);
    NotebookEditorView* editor = f.open(empty, NotebookNavigationItem::all());
    // A notebook with no rows shows the empty state, which becomes the drop target.
    ASSERT_TRUE(editor->emptyState()->isVisible());
    QMimeData data;
    data.setText("docker ps\n  -a");
    // Both copy and move are offered, and the empty state settles on copy.
    EXPECT_EQ(dragOnto(editor->emptyState(), editor->emptyState()->rect().center(), &data,
                       Qt::CopyAction | Qt::MoveAction),
              Qt::CopyAction);
    // The line break and the indent are kept in the row text.
    EXPECT_EQ(DropViewFixture::texts(empty), "docker ps\n  -a ");
    // Dropping adds rows without switching the editor into editing.
    EXPECT_FALSE(editor->model().isEditing());
    // The empty state hides as soon as the notebook has rows.
    EXPECT_FALSE(editor->emptyState()->isVisible());

    const auto gone = f.notebook("Gone", 0, true);
    // Opening another collection gives a new editor, so the pointer is read again.
    editor = f.open(gone, NotebookNavigationItem::recentlyDeleted());
    ASSERT_TRUE(editor->emptyState()->isVisible());
    EXPECT_EQ(dragOnto(editor->emptyState(), editor->emptyState()->rect().center(), &data,
                       Qt::CopyAction),
              Qt::IgnoreAction);
    // The refused drop added no row to the trashed notebook.
    EXPECT_TRUE(gone->visibleRows().empty());
}

}  // namespace
