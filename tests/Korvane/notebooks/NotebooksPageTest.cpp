#include "Korvane/notebooks/views/NotebooksPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "shell/WindowTestEnvironment.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// Main windows with their menus over one temporary notebook store.
class NotebooksPageTest : public ::testing::Test,
                          protected korvane::testing::WindowTestEnvironment {
  protected:
    MainWindow& openWindow() {
        auto window = newWindow();
        installInertMenus(*window);
        korvane::testing::showActive(*window);
        windows_.push_back(std::move(window));
        return *windows_.back();
    }

    NotebookStore& store() { return notebooks_.store(); }
    std::shared_ptr<Notebook> notebook(
        const std::string& name,
        const std::vector<std::pair<NotebookRowType, std::string>>& rows = {}) {
        auto notebook = std::make_shared<Notebook>(name);
        store().insert(notebook);
        for (const auto& [type, text] : rows) {
            auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                     text, type);
            store().insert(row);
            row->setNotebook(notebook);
        }
        return notebook;
    }
    // Shows `collection` in `window` and selects `notebook` in its list.
    NotebookEditorView* open(MainWindow& window, const std::shared_ptr<Notebook>& notebook,
                             NotebookNavigationItem collection = NotebookNavigationItem::all()) {
        window.model().setSelectedItem(NavigationItem::notebook(collection));
        NotebooksPage& page = *window.notebooksPageView();
        for (int row = 0; row < page.model().rowCount(); ++row) {
            if (page.model().notebookAt(row) == notebook) {
                page.notebookList()->setCurrentIndex(page.model().index(row));
            }
        }
        return page.editor();
    }
    static QString undoText(MainWindow& window) {
        for (QAction* action : window.editMenu()->actions()) {
            if (action->text().startsWith("Undo")) {
                return action->text();
            }
        }
        return {};
    }

    std::vector<std::unique_ptr<MainWindow>> windows_;
};

TEST_F(NotebooksPageTest, AddCommandWhileEditingPutsTheCaretIntoTheNewRow) {
    MainWindow& window = openWindow();
    const auto deploy = notebook("Deploy", {{NotebookRowType::note, "Check **staging** first"},
                                            {NotebookRowType::command, "ssh {{host}}"},
                                            {NotebookRowType::command, "make deploy"}});
    NotebookEditorView* editor = open(window, deploy);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window.windowTitle(), "Deploy — Notebook");
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(editor->model().isEditing());
    EXPECT_EQ(window.windowTitle(), "Deploy — Notebook (Editing)");
    ASSERT_NE(editor->rowEditor(0), nullptr);
    EXPECT_EQ(editor->rowEditor(0)->accessibleName(), "Note");
    EXPECT_EQ(editor->rowEditor(1)->accessibleName(), "Command");

    editor->rowList()->selectionModel()->select(editor->rowList()->model()->index(1, 0),
                                                QItemSelectionModel::ClearAndSelect);
    editor->rowList()->setFocus();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(editor->model().rows().size(), 4u);
    EXPECT_EQ(editor->model().rows()[2]->type(), NotebookRowType::command);
    EXPECT_TRUE(editor->model().rows()[2]->text().empty());
    EXPECT_TRUE(eventually([&] {
        return editor->rowEditor(2) != nullptr && editor->rowEditor(2)->hasFocus();
    })) << "the caret is in the new row";
    EXPECT_EQ(undoText(window), "Undo Add Command Row");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->model().rows().size(), 3u);
}

// Right after a rename the caret is in the title field, whose own Ctrl+E means "end of line":
// the Notebook menu's shortcut wins, and the next keys do not go into the title.
TEST_F(NotebooksPageTest, NotebookMenuShortcutsWinOverTheTitleFieldsOwnKeys) {
    MainWindow& window = openWindow();
    const auto deploy = notebook("Deploy", {{NotebookRowType::command, "make deploy"}});
    NotebookEditorView* editor = open(window, deploy);
    ASSERT_NE(editor, nullptr);
    QLineEdit* title = editor->titleField();
    title->setFocus();
    title->setCursorPosition(0);
    QTest::keyClicks(title, "Prod ");
    ASSERT_EQ(title->text(), "Prod Deploy");
    ASSERT_FALSE(editor->model().isEditing());

    QTest::keyClick(title, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(editor->model().isEditing());
    EXPECT_EQ(title->cursorPosition(), 5) << "the field did not take the key";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(editor->model().isEditing());
    EXPECT_EQ(deploy->name(), "Prod Deploy");

    // Keys that no enabled item of the menu has stay the field's own.
    title->setFocus();
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(title->selectedText(), "Prod Deploy");
}

TEST_F(NotebooksPageTest, ReturnDoesNothingAndCtrlReturnBreaksTheLineOfANote) {
    MainWindow& window = openWindow();
    const auto notes = notebook("Notes", {{NotebookRowType::note, "a"}});
    NotebookEditorView* editor = open(window, notes);
    ASSERT_NE(editor, nullptr);
    editor->model().setEditing(true);
    NotebookRowEditor* field = nullptr;
    ASSERT_TRUE(eventually([&] { return (field = editor->rowEditor(0)) != nullptr; }));
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(notes->rows()[0]->text(), "a");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(field, "b");
    EXPECT_EQ(notes->rows()[0]->text(), "a\nb");
    EXPECT_EQ(editor->model().focusedRowId(), notes->rows()[0]->id()) << "focus follows the field";
}

TEST_F(NotebooksPageTest, DeleteKeyMovesTheSelectedNotebooksToRecentlyDeleted) {
    MainWindow& window = openWindow();
    const auto a = notebook("A");
    const auto b = notebook("B");
    notebook("C");
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    QListView* list = window.notebooksPageView()->notebookList();
    list->selectionModel()->select(
        QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_TRUE(a->trashed());
    EXPECT_TRUE(b->trashed());
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(undoText(window), "Undo Delete Notebooks");
}

TEST_F(NotebooksPageTest, ErasingTheShownNotebookLeavesNoNotebookSelected) {
    MainWindow& window = openWindow();
    const auto old = notebook("Old stuff", {{NotebookRowType::command, "ls"}});
    old->setTrashed(true);
    NotebookEditorView* editor = open(window, old, NotebookNavigationItem::recentlyDeleted());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->editToggle()->isEnabled());
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(eventually([&] {
        box = qobject_cast<QMessageBox*>(editor->eraseConfirmation());
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(box->text(), "Delete “Old stuff” permanently?");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Delete") {
            button->click();
        }
    }
    EXPECT_TRUE(eventually([&] { return window.notebooksPageView()->editor() == nullptr; }));
    EXPECT_TRUE(window.notebooksPageView()->noneSelected()->isVisible());
    EXPECT_EQ(store().object<Notebook>(old->id()), nullptr);
    EXPECT_EQ(window.windowTitle(), "Recently Deleted");
}

TEST_F(NotebooksPageTest, ARowAddedInOneWindowAppearsInTheOther) {
    const auto deploy = notebook("Deploy", {{NotebookRowType::command, "ls"}});
    MainWindow& first = openWindow();
    MainWindow& second = openWindow();
    NotebookEditorView* one = open(first, deploy);
    NotebookEditorView* other = open(second, deploy);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(other, nullptr);
    one->model().addRow(NotebookRowType::note);
    EXPECT_EQ(other->rowList()->model()->rowCount(), 2);
}

TEST_F(NotebooksPageTest, HostileNamesShowLiterally) {
    MainWindow& window = openWindow();
    const std::string name = "<img src=x> & <b>y</b>";
    const auto hostile = notebook(name);
    NotebookEditorView* editor = open(window, hostile);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window.notebooksPageView()->notebookList()->model()->index(0, 0).data().toString(),
              QString::fromStdString(name));
    EXPECT_EQ(editor->titleField()->text(), QString::fromStdString(name));
    EXPECT_EQ(window.windowTitle(), QString::fromStdString(name) + " — Notebook");
    hostile->setTrashed(true);
    editor = open(window, hostile, NotebookNavigationItem::recentlyDeleted());
    ASSERT_NE(editor, nullptr);
    editor->model().deleteNotebook();
    auto* box = qobject_cast<QMessageBox*>(editor->eraseConfirmation());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromStdString("Delete “" + name + "” permanently?"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->reject();
}

}  // namespace
