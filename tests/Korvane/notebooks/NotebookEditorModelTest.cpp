/*
 * Tests NotebookEditorModel, the model behind a notebook's editor. It covers moving, adding and
 * deleting the selected rows, copying them with placeholders filled, and the actions it publishes
 * in each mode. EditorFixture builds a store in a temporary folder with a "Deploy" notebook of
 * note rows r0, r1, and so on. It attaches the undo manager only after those rows exist, and then
 * creates the editor, so the first undo step in each test is the editor's own. Tests select rows
 * by position, act, read the order through order(), and undo to check that one step reverts the
 * whole change.
 */
#include "Korvane/notebooks/NotebookEditorModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <memory>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "KorvaneKit/notebooks/Placeholder.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

using Key = FocusedActions::Key;

// An editor of a notebook with the rows "r0", "r1", … in a store in a temporary folder.
class EditorFixture {
  public:
    explicit EditorFixture(int rowCount) : notebooks_(folder_ / "data.store") {
        // The store loads in the background, so the fixture polls until it reports loaded before
        // inserting anything.
        EXPECT_TRUE(korvane::testing::eventually([&] { return notebooks_.isLoaded(); }));
        notebook_ = std::make_shared<Notebook>("Deploy");
        store().insert(notebook_);
        for (int i = 0; i < rowCount; ++i) {
            // The rows are made before setUndoManager, so setting up leaves nothing to undo.
            row("r" + std::to_string(i), NotebookRowType::note);
        }
        store().setUndoManager(undo_);
        editor_ = std::make_unique<NotebookEditorModel>(store(), notebook_);
    }

    NotebookStore& store() { return notebooks_.store(); }
    NotebookEditorModel& editor() { return *editor_; }
    UndoManager& undo() { return *undo_; }
    const std::shared_ptr<Notebook>& notebook() { return notebook_; }
    // Destroying the editor lets a test check what is left published once it is gone.
    void dropEditor() { editor_.reset(); }

    std::shared_ptr<NotebookRow> row(const std::string& text, NotebookRowType type) {
        // The item order is the notebook's current row count, so each new row goes at the end. For
        // example, the third row gets order 2.
        auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook_->rows().size()),
                                                 text, type);
        store().insert(row);
        store().performChange([&] { row->setNotebook(notebook_); });
        return row;
    }
    // Positions index the editor's current order, so after a move the same position names a
    // different row. at() throws for a position past the end.
    std::string id(int position) { return editor_->rows().at(static_cast<size_t>(position))->id(); }
    void select(std::initializer_list<int> positions) {
        std::vector<std::string> ids;
        for (const int position : positions) {
            ids.push_back(id(position));
        }
        editor_->setSelectedRowIds(ids);
    }
    // The visible rows' texts, "r0 r2 ", checking that the numbers follow the positions.
    std::string order() {
        std::string text;
        const auto rows = editor_->rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Adds a non-fatal failure for any row whose number does not equal its position, so
            // every move, add and delete is checked for renumbering.
            EXPECT_EQ(rows[i]->itemOrder(), static_cast<int64_t>(i));
            // A row added by addRow has empty text, and it is shown as "new".
            text += (rows[i]->text().empty() ? "new" : rows[i]->text()) + " ";
        }
        return text;
    }
    std::vector<std::string> selectedTexts() {
        std::vector<std::string> texts;
        for (const auto& id : editor_->selectedRowIds()) {
            const auto row = store().object<NotebookRow>(id);
            // "?" marks a selected id that the store no longer resolves.
            texts.push_back(row ? (row->text().empty() ? "new" : row->text()) : "?");
        }
        return texts;
    }

  private:
    korvane::testing::TemporaryDirectory folder_;
    ApplicationNotebooks notebooks_;
    std::shared_ptr<UndoManager> undo_ = std::make_shared<UndoManager>();
    std::shared_ptr<Notebook> notebook_;
    // Declared last, so the editor is destroyed before the notebook and the store.
    std::unique_ptr<NotebookEditorModel> editor_;
};

TEST(NotebookEditorModelTest, SelectedRowsMoveAsOneBlock) {
    using Move = NotebookEditorModel::RowMove;
    struct Case {
        std::initializer_list<int> selected;
        Move move;
        std::string order;
    };
    // The selected rows are gathered into one block. Up puts the block before the row above the
    // first selected row, and down puts it after the row below the last one. With {1, 3} moving
    // up, the block r1 r3 goes before r0, giving r1 r3 r0 r2 r4 r5.
    const Case cases[] = {
        {{2, 3}, Move::up, "r0 r2 r3 r1 r4 r5 "},    {{2, 3}, Move::down, "r0 r1 r4 r2 r3 r5 "},
        {{2, 3}, Move::toTop, "r2 r3 r0 r1 r4 r5 "}, {{2, 3}, Move::toBottom, "r0 r1 r4 r5 r2 r3 "},
        {{1, 3}, Move::up, "r1 r3 r0 r2 r4 r5 "},    {{1, 3}, Move::down, "r0 r2 r4 r1 r3 r5 "},
        {{1, 3}, Move::toTop, "r1 r3 r0 r2 r4 r5 "}, {{1, 3}, Move::toBottom, "r0 r2 r4 r5 r1 r3 "},
        {{0}, Move::up, "r0 r1 r2 r3 r4 r5 "},
    };
    for (const auto& c : cases) {
        EditorFixture f(6);
        f.select(c.selected);
        const auto selected = f.selectedTexts();
        f.editor().moveSelectedRows(c.move);
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.selectedTexts(), selected) << "the selection stays on the moved rows";
        // Only {0} moving up leaves this order, since the top row has nowhere to go.
        if (c.order == "r0 r1 r2 r3 r4 r5 ") {
            EXPECT_FALSE(f.undo().canUndo()) << "a move that changes nothing leaves no step";
            continue;
        }
        EXPECT_EQ(f.undo().undoActionName(),
                  c.selected.size() == 1 ? "Move Notebook Row" : "Move Notebook Rows");
        f.undo().undo();
        EXPECT_EQ(f.order(), "r0 r1 r2 r3 r4 r5 ");
    }
    EditorFixture f(6);
    f.editor().moveSelectedRows(Move::up);
    EXPECT_FALSE(f.undo().canUndo()) << "nothing selected, no step";
    // moveRows takes positions and a target, and moves r4 to position 1 without touching the
    // selection.
    f.editor().moveRows({4}, 1);
    EXPECT_EQ(f.order(), "r0 r4 r1 r2 r3 r5 ");
}

TEST(NotebookEditorModelTest, AddedRowGoesAfterTheLastSelectedAndTakesTheFocus) {
    struct Case {
        int rows;
        std::initializer_list<int> selected;
        NotebookRowType type;
        std::string order;
        std::string name;
    };
    // The new row goes after the last selected row, or at the end when nothing is selected. With
    // {0, 2} among four rows it lands between r2 and r3.
    const Case cases[] = {
        {3, {}, NotebookRowType::command, "r0 r1 r2 new ", "Add Command Row"},
        {3, {1}, NotebookRowType::note, "r0 r1 new r2 ", "Add Note Row"},
        {3, {0, 2}, NotebookRowType::link, "r0 r1 r2 new ", "Add Link Row"},
        {4, {0, 2}, NotebookRowType::command, "r0 r1 r2 new r3 ", "Add Command Row"},
    };
    for (const auto& c : cases) {
        EditorFixture f(c.rows);
        f.select(c.selected);
        f.editor().addRow(c.type);
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.undo().undoActionName(), c.name);
        // Selection and focus on the new row are checked only after pending events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(f.selectedTexts(), std::vector<std::string>{"new"});
        EXPECT_EQ(f.editor().focusedRowId(), f.editor().selectedRowIds().front());
        EXPECT_EQ(f.store().object<NotebookRow>(f.editor().focusedRowId())->type(), c.type);
        f.undo().undo();
        // Undo removes the added row, leaving the starting count.
        EXPECT_EQ(f.editor().rows().size(), static_cast<size_t>(c.rows));
    }
}

TEST(NotebookEditorModelTest, DeletedRowsAreOneStepAndTheRestIsRenumbered) {
    EditorFixture f(4);
    // A pointer to r1 is kept to show that a deleted row is trashed rather than erased.
    const auto first = f.editor().rows()[1];
    f.select({1, 2});
    f.editor().deleteSelectedRows();
    EXPECT_EQ(f.order(), "r0 r3 ");
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebook Rows");
    EXPECT_TRUE(first->trashed()) << "kept in the store";
    EXPECT_TRUE(f.editor().selectedRowIds().empty());
    f.undo().undo();
    EXPECT_EQ(f.order(), "r0 r1 r2 r3 ");

    // A row's own menu deletes that row alone unless it is selected.
    f.select({0, 1});
    // r3 is not selected, so only it is deleted and the selection on r0 and r1 survives.
    f.editor().deleteRowFromItsMenu(f.id(3));
    EXPECT_EQ(f.order(), "r0 r1 r2 ");
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebook Row");
    EXPECT_EQ(f.selectedTexts(), (std::vector<std::string>{"r0", "r1"}));
    // r1 is selected, so the menu deletes the whole selection, r0 and r1, leaving r2.
    f.editor().deleteRowFromItsMenu(f.id(1));
    EXPECT_EQ(f.order(), "r2 ");
}

TEST(NotebookEditorModelTest, CopyFillsPlaceholdersFromTheTrimmedNames) {
    EditorFixture f(0);
    f.row("Check **staging** first", NotebookRowType::note);
    f.row("ssh {{host}}", NotebookRowType::command);
    // The created time is 1,000,000 seconds less the age, so a larger age means an older
    // placeholder.
    const auto add = [&](const std::string& name, const std::string& value, int age) {
        auto placeholder = std::make_shared<Placeholder>(name, value);
        f.store().insert(placeholder);
        f.store().performChange([&] {
            placeholder->setNotebook(f.notebook());
            placeholder->setCreated(Date(std::chrono::seconds(1'000'000 - age)));
        });
    };
    // Both names trim to "host". The map takes "example" from the older one, so the older
    // placeholder wins when trimmed names clash.
    add("host", "newer", 1);
    add(" host\t", "example", 2);
    EXPECT_EQ(f.editor().placeholderValues(),
              (std::map<std::string, std::string>{{"host", "example"}}));
    EXPECT_EQ(f.editor().copyMimeData(), nullptr) << "nothing selected";
    // Selected as row 1, then row 0, the copy still comes out in row order.
    f.select({1, 0});
    // The note keeps its Markdown markup, and only the command's {{host}} is filled.
    EXPECT_EQ(f.editor().copySelectedRows(),
              (QStringList{"Check **staging** first", "ssh example"}));
    const auto data = f.editor().copyMimeData();
    EXPECT_EQ(data->text(), "Check **staging** first\nssh example");
    // The history commands format reads the same two lines back from the copied data.
    EXPECT_EQ(HistoryCopy::commands(*data),
              (std::vector<QString>{"Check **staging** first", "ssh example"}));
}

TEST(NotebookEditorModelTest, PublishesTheNineActionsByMode) {
    // The order of these keys sets the order of the digits in the string below.
    const Key keys[] = {Key::editNotebook,  Key::deleteNotebook, Key::addNoteRow,
                        Key::addCommandRow, Key::deleteRow,      Key::moveRowUp,
                        Key::moveRowDown,   Key::moveRowToTop,   Key::moveRowToBottom};
    const auto published = [&](const FocusedActions& actions) {
        std::string text;
        for (const Key key : keys) {
            text += actions.isPublished(key) ? "1" : "0";
        }
        return text;
    };
    EditorFixture f(2);
    FocusedActions actions;
    f.editor().publishActions(actions);
    // While viewing, only editing the notebook and deleting it are published.
    EXPECT_EQ(published(actions), "110000000") << "viewing";
    EXPECT_EQ(f.editor().windowTitle(), "Deploy — Notebook");
    // Triggering the published action switches the editor into editing, which the title then
    // shows.
    actions.trigger(Key::editNotebook);
    EXPECT_TRUE(f.editor().isEditing());
    EXPECT_EQ(f.editor().windowTitle(), "Deploy — Notebook (Editing)");
    EXPECT_EQ(published(actions), "111111111") << "editing";
    f.select({1});
    actions.trigger(Key::moveRowToTop);
    EXPECT_EQ(f.order(), "r1 r0 ");

    QSignalSpy confirm(&f.editor(), &NotebookEditorModel::eraseConfirmationRequested);
    // The first delete trashes the notebook without asking.
    actions.trigger(Key::deleteNotebook);
    EXPECT_TRUE(f.notebook()->trashed());
    EXPECT_EQ(confirm.count(), 0);
    // A trashed notebook no longer offers Edit, but Delete stays.
    EXPECT_EQ(published(actions), "011111111") << "trashed";
    // Delete on a notebook that is already trashed asks through the signal instead of acting.
    actions.trigger(Key::deleteNotebook);
    EXPECT_EQ(confirm.count(), 1) << "a deleted notebook asks before it is erased";
    EXPECT_EQ(f.editor().eraseQuestion(), "Delete “Deploy” permanently?");
    // Erasing removes the notebook from the store as one undoable step, and undo brings it back.
    f.editor().eraseNotebook();
    EXPECT_EQ(f.undo().undoActionName(), "Delete Notebook");
    EXPECT_EQ(f.store().object<Notebook>(f.notebook()->id()), nullptr);
    f.undo().undo();
    EXPECT_NE(f.store().object<Notebook>(f.notebook()->id()), nullptr);

    f.dropEditor();
    // With the editor gone, none of the nine actions stays published.
    EXPECT_EQ(published(actions), "000000000") << "no editor";
}

}  // namespace
