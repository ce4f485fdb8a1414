#include "Korvane/notebooks/views/NotebooksPage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/PlaceholdersInspector.h"
#include "Korvane/notebooks/views/PlaceholdersView.h"
#include "Korvane/notebooks/views/RowTextDocument.h"
#include "Korvane/shared/TextBeginning.h"
#include "Korvane/shell/views/SidebarView.h"
#include "KorvaneKit/notebooks/NotebookMirrorFile.h"
#include "KorvaneKit/notebooks/Placeholder.h"
#include "shared/DrawnText.h"
#include "shared/StoredTexts.h"
#include "shell/WindowTestEnvironment.h"

using namespace korvane;
using korvane::testing::eventually;
using korvane::testing::leastThreadCpuMs;
using korvane::testing::threadCpuMs;

namespace {

// Lines of words with inline markup, `length` characters in all.
QString markedUpText(qsizetype length) {
    QString text;
    while (text.size() < length) {
        text += QStringLiteral("word **strong** ~~struck~~ `code` {{port}} ");
        if (text.size() % 7 == 0) {
            text += QLatin1Char('\n');
        }
    }
    text.truncate(length);
    return text;
}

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
    // `editor`'s notebook switched to editing, with the field of its row `row` focused; null
    // when that field does not show.
    static NotebookRowEditor* editedField(NotebookEditorView& editor, int row = 0) {
        editor.model().setEditing(true);
        NotebookRowEditor* field = nullptr;
        if (!eventually([&] { return (field = editor.rowEditor(row)) != nullptr; })) {
            return nullptr;
        }
        field->setFocus();
        return field;
    }
    // Shows `collection` in `window` and selects `notebook` in its list.
    NotebookEditorView* open(MainWindow& window, const std::shared_ptr<Notebook>& notebook,
                             NotebookNavigationItem collection = NotebookNavigationItem::all()) {
        window.model().setSelectedItem(NavigationItem::notebook(collection));
        NotebooksPage& page = *window.notebooksPageView();
        for (int row = 0; row < page.model().rowCount(); ++row) {
            if (page.model().notebookAt(row) == notebook) {
                // Chosen alone whatever modifier a key click before left held: the view's own
                // setCurrentIndex() would add to the selection under a lingering Ctrl.
                page.notebookList()->selectionModel()->setCurrentIndex(
                    page.model().index(row), QItemSelectionModel::ClearAndSelect);
            }
        }
        return page.editor();
    }
    // A new notebook of `rows` in a new window, switched to editing with its first row's field
    // focused; `field` is null when the editor or the field does not show.
    struct EditedNotebook {
        std::shared_ptr<Notebook> notebook;
        NotebookEditorView* editor = nullptr;
        NotebookRowEditor* field = nullptr;
    };
    EditedNotebook editNewNotebook(
        const std::string& name, const std::vector<std::pair<NotebookRowType, std::string>>& rows) {
        MainWindow& window = openWindow();
        auto made = notebook(name, rows);
        NotebookEditorView* editor = open(window, made);
        return {made, editor, editor == nullptr ? nullptr : editedField(*editor)};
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
    const auto [notes, editor, field] = editNewNotebook("Notes", {{NotebookRowType::note, "a"}});
    ASSERT_NE(field, nullptr);
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(notes->rows()[0]->text(), "a");
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(field, "b");
    EXPECT_EQ(notes->rows()[0]->text(), "a\nb");
    EXPECT_EQ(editor->model().focusedRowId(), notes->rows()[0]->id()) << "focus follows the field";
}

// Both machines edit one command row. A change of the row fetched from the other machine
// while the caret is in the field here keeps the caret and the selection at their place in the
// text: the next keystrokes go where the user left them, not to the start of the command.
TEST_F(NotebooksPageTest, AFetchedChangeOfTheRowBeingEditedKeepsTheCaretAndSelectionInPlace) {
    struct Case {
        const char* name;
        std::string typed;    // at the end of "make deploy", before the change arrives
        int anchor;           // then the selection (the caret alone when equal)
        int position;         // -1: where the typing left it
        std::string fetched;  // the other machine's text of the row
        QString selected;     // the selected text once the change is shown
        std::string next;     // typed then
        std::string expected;
    };
    const Case cases[] = {
        {"text added behind the caret", " L5", -1, -1, "make deploy L5 R2", "", " L6",
         "make deploy L5 R2 L6"},
        {"text added before the caret", "", 4, 4, "sudo make deploy", "", "X", "sudo makeX deploy"},
        {"the selection", "", 5, 11, "make deploy --now", "deploy", "ship", "make ship --now"},
        {"the selection, text added before it", "", 5, 11, "sudo make deploy", "deploy", "ship",
         "sudo make ship"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [deploy, editor, field] =
            editNewNotebook("Deploy", {{NotebookRowType::command, "make deploy"}});
        ASSERT_NE(field, nullptr);
        const auto row = deploy->rows().at(0);
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QString::fromStdString(c.typed));
        if (c.position >= 0) {
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(c.anchor);
            cursor.setPosition(c.position, QTextCursor::KeepAnchor);
            field->setTextCursor(cursor);
        }
        bool saved = false;
        store().save([&](const auto&) { saved = true; });
        ASSERT_TRUE(eventually([&] { return saved; }));

        NotebookMirrorFile(folder_ / "data.store")
            .apply({.saves = {{{.kind = EntityKind::notebookRow,
                                .id = row->id(),
                                .text = c.fetched,
                                .itemOrder = row->itemOrder(),
                                .type = rawValue(NotebookRowType::command),
                                .parent = deploy->id()},
                               4e9,
                               "t"}},
                    .deletions = {}});
        bool reloaded = false;
        store().reload([&] { reloaded = true; });
        ASSERT_TRUE(eventually([&] { return reloaded; }));
        ASSERT_TRUE(eventually([&] {
            return field->toPlainText() == QString::fromStdString(c.fetched);
        })) << field->toPlainText().toStdString();
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(field->textCursor().selectedText(), c.selected);

        QTest::keyClicks(field, QString::fromStdString(c.next));
        EXPECT_EQ(row->text(), c.expected);
        EXPECT_EQ(field->toPlainText(), QString::fromStdString(c.expected));
        editor->model().setEditing(false);
        store().performChange([&] { store().deleteObject(deploy); });
    }
}

// Each change of a field comes back to it from the store, as does any change of another row:
// a field whose row still holds what it wrote leaves its text alone without reading it again,
// which on every keystroke would cost a long text's length. A change of its row made elsewhere
// is shown.
TEST_F(NotebooksPageTest, ARowFieldKnowsItsOwnTextWithoutReadingItAgain) {
    const auto [notes, editor, field] = editNewNotebook(
        "Notes", {{NotebookRowType::note, "first"}, {NotebookRowType::note, "other"}});
    ASSERT_NE(field, nullptr);
    const auto row = notes->rows().at(0);
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, " line");
    ASSERT_EQ(row->text(), "first line");
    {
        // Changed behind the field's back: only a field that reads its text again sees it.
        const QSignalBlocker unnoticed(field->document());
        QTextCursor(field->document()).insertText("unread ");
    }
    notes->rows().at(1)->setText("other, changed");
    QApplication::processEvents();
    EXPECT_EQ(field->toPlainText(), "unread first line");
    {
        const QSignalBlocker unnoticed(field->document());
        QTextCursor mark(field->document());
        mark.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        mark.removeSelectedText();
    }
    ASSERT_EQ(field->toPlainText(), "first line");

    row->setText("changed elsewhere");
    QApplication::processEvents();
    EXPECT_EQ(field->toPlainText(), "changed elsewhere");
    QTest::keyClicks(field, "!");
    EXPECT_EQ(row->text(), "changed elsewhere!");
}

// Whatever the edit, the row holds exactly what its field shows.
TEST_F(NotebooksPageTest, EveryKindOfEditLeavesTheRowHoldingTheFieldsText) {
    const auto [notes, editor, field] = editNewNotebook("Notes", {{NotebookRowType::note, ""}});
    ASSERT_NE(field, nullptr);
    const auto row = notes->rows().at(0);
    const auto paste = [&](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    };
    const auto select = [&](int anchor, int position) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
    };
    const struct {
        const char* name;
        std::function<void()> edit;
        std::string stored;
    } steps[] = {
        {"typed into the empty field", [&] { QTest::keyClicks(field, "one"); }, "one"},
        {"a line break", [&] { QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier); },
         "one\n"},
        {"pasted lines with a carriage return and a no-break space",
         [&] { paste(QStringLiteral("two\r\nthree\u00a0four\n")); }, "one\ntwo\nthree four\n"},
        {"a backspace joining two lines",
         [&] {
             select(4, 4);
             QTest::keyClick(field, Qt::Key_Backspace);
         },
         "onetwo\nthree four\n"},
        {"lines pasted into a line",
         [&] {
             select(2, 2);
             paste(QStringLiteral("[a\nb]"));
         },
         "on[a\nb]etwo\nthree four\n"},
        {"the pasted lines deleted",
         [&] {
             select(2, 7);
             QTest::keyClick(field, Qt::Key_Delete);
         },
         "onetwo\nthree four\n"},
        {"a selection across lines typed over",
         [&] {
             select(2, 9);
             QTest::keyClicks(field, "X");
         },
         "onXree four\n"},
        {"the first character deleted",
         [&] {
             select(0, 0);
             QTest::keyClick(field, Qt::Key_Delete);
         },
         "nXree four\n"},
        {"the last line break deleted",
         [&] {
             field->moveCursor(QTextCursor::End);
             QTest::keyClick(field, Qt::Key_Backspace);
         },
         "nXree four"},
        {"everything pasted over",
         [&] {
             field->selectAll();
             paste(QStringLiteral("\nnew"));
         },
         "\nnew"},
        {"undone in the window", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier); },
         ""},
        {"changed elsewhere", [&] { row->setText("from\nelsewhere"); }, "from\nelsewhere"},
        {"typed after that", [&] { QTest::keyClicks(field, "!"); }, "from\nelsewhere!"},
        {"everything deleted",
         [&] {
             field->selectAll();
             QTest::keyClick(field, Qt::Key_Delete);
         },
         ""},
    };
    field->moveCursor(QTextCursor::End);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        QApplication::processEvents();
        EXPECT_EQ(row->text(), step.stored);
        EXPECT_EQ(field->toPlainText(), QString::fromStdString(step.stored));
        if (step.stored.find("elsewhere") != std::string::npos) {
            field->moveCursor(QTextCursor::End);
        }
    }
}

// A link stays on one line: line feeds pasted into its field are stored as spaces, and the field
// shows what is stored, also when the row held that text already.
TEST_F(NotebooksPageTest, ALinkFieldShowsTheSpacesStoredForPastedLineFeeds) {
    const auto [links, editor, field] =
        editNewNotebook("Links", {{NotebookRowType::link, "https://a.example/ x"}});
    ASSERT_NE(field, nullptr);
    const auto row = links->rows().at(0);
    const struct {
        const char* name;
        bool whole;  // the paste replaces the whole text, else it goes at the end
        QString pasted;
        std::string stored;
    } cases[] = {
        {"the text the row holds", true, "https://a.example/\nx", "https://a.example/ x"},
        {"added at the end", false, "\nhttps://b.example/\n",
         "https://a.example/ x https://b.example/ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.whole) {
            field->selectAll();
        } else {
            field->moveCursor(QTextCursor::End);
        }
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(row->text(), c.stored);
        EXPECT_EQ(field->toPlainText(), QString::fromStdString(c.stored));
    }
}

// A paste puts the clipboard's plain text at the caret, over the selection, with the caret
// after it, as one step of the window's undo with the typing around it.
TEST_F(NotebooksPageTest, APasteReplacesTheSelectionAndUndoesWithTheTyping) {
    const auto [deploy, editor, field] =
        editNewNotebook("Deploy", {{NotebookRowType::command, "make deploy"}});
    ASSERT_NE(field, nullptr);
    const auto row = deploy->rows().at(0);
    QTextCursor selection = field->textCursor();
    selection.setPosition(5);
    selection.setPosition(11, QTextCursor::KeepAnchor);
    field->setTextCursor(selection);
    QGuiApplication::clipboard()->setText(QStringLiteral("ship \\\n  --now"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(row->text(), "make ship \\\n  --now");
    EXPECT_FALSE(field->textCursor().hasSelection());
    EXPECT_EQ(field->textCursor().position(), 5 + 14);
    QTest::keyClicks(field, " -v");
    EXPECT_EQ(row->text(), "make ship \\\n  --now -v");
    EXPECT_EQ(field->toPlainText(), "make ship \\\n  --now -v");

    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(row->text(), "make deploy");
    EXPECT_EQ(field->toPlainText(), "make deploy");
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

TEST_F(NotebooksPageTest, ErasingTheLastNotebookOfRecentlyDeletedShowsAllNotebooks) {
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
    EXPECT_EQ(store().object<Notebook>(old->id()), nullptr);
    // Recently Deleted held only that notebook and is gone from the sidebar: the window shows
    // All Notebooks, with its row selected, as after Erase Recently Deleted.
    const auto all = NavigationItem::notebook(NotebookNavigationItem::all());
    EXPECT_EQ(window.model().selectedItem(), std::optional(all));
    const QModelIndexList selected = window.sidebar()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), window.sidebarModel().indexOf(all));
    EXPECT_EQ(window.windowTitle(), "All Notebooks");
}

// Recently Deleted loses its row with its last notebook, erased from the sidebar, from the
// editor or with the Delete key in its list: the window then shows All Notebooks, with that
// row of the sidebar selected, so that a notebook fetched from another machine is listed at
// once.
TEST_F(NotebooksPageTest, ANotebookFetchedAfterRecentlyDeletedWasEmptiedIsListed) {
    enum class Erased { fromSidebar, fromEditor, withDeleteKey };
    struct Case {
        const char* name;
        Erased erased;
        bool trashed;  // where the other machine left the fetched notebook
    };
    const Case cases[] = {
        {"editor-kept", Erased::fromEditor, false},
        {"editor-deleted", Erased::fromEditor, true},
        {"sidebar-kept", Erased::fromSidebar, false},
        {"sidebar-deleted", Erased::fromSidebar, true},
        {"key-kept", Erased::withDeleteKey, false},
        {"key-deleted", Erased::withDeleteKey, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow& window = openWindow();
        const auto old = notebook("Old", {{NotebookRowType::command, "ls"}});
        old->setTrashed(true);
        NotebookEditorView* editor = open(window, old, NotebookNavigationItem::recentlyDeleted());
        ASSERT_NE(editor, nullptr);
        NotebooksPage& page = *window.notebooksPageView();
        switch (c.erased) {
            case Erased::fromSidebar:
                window.sidebarModel().eraseRecentlyDeleted();
                break;
            case Erased::fromEditor:
                editor->model().eraseNotebook();
                break;
            case Erased::withDeleteKey:
                page.notebookList()->setFocus();
                QTest::keyClick(page.notebookList(), Qt::Key_Delete);
                break;
        }
        ASSERT_TRUE(eventually([&] { return page.editor() == nullptr; }));
        ASSERT_EQ(store().object<Notebook>(old->id()), nullptr);
        const auto all = NavigationItem::notebook(NotebookNavigationItem::all());
        EXPECT_EQ(window.model().selectedItem(), std::optional(all));
        bool saved = false;
        store().save([&](const auto&) { saved = true; });
        ASSERT_TRUE(eventually([&] { return saved; })) << "the erasure saved";

        const std::string id = std::string("FETCHED-") + c.name;
        NotebookMirrorFile(folder_ / "data.store")
            .apply({.saves = {{{.kind = EntityKind::notebook,
                                .id = id,
                                .name = "From B",
                                .trashed = c.trashed},
                               4e9,
                               "t"}},
                    .deletions = {}});
        bool reloaded = false;
        store().reload([&] { reloaded = true; });
        ASSERT_TRUE(eventually([&] { return reloaded; })) << "the fetched notebook read";
        ASSERT_NE(store().object<Notebook>(id), nullptr);

        // Listed in place in All Notebooks; in Recently Deleted, whose row comes back with it,
        // once the user chooses it.
        if (c.trashed) {
            EXPECT_EQ(page.model().rowCount(), 0);
            window.model().setSelectedItem(
                NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted()));
        }
        EXPECT_TRUE(window.sidebar()->selectionModel()->hasSelection());
        ASSERT_EQ(page.model().rowCount(), 1);
        EXPECT_EQ(page.model().notebookAt(0)->id(), id);
        EXPECT_TRUE(page.notebookList()->isVisible());
        EXPECT_TRUE(page.notebookList()->visualRect(page.model().index(0)).isValid());
        store().performChange([&] { store().deleteObject(store().object<Notebook>(id)); });
    }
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

// Two windows of the application on one notebook, both editing its third row: a change made
// in one window, active or not, keeps the other's caret where its user left it, so that its
// next keystrokes go there and never into another row.
TEST_F(NotebooksPageTest, TwoWindowsOfOneNotebookKeepEachOnesCaret) {
    for (const bool activated : {true, false}) {
        SCOPED_TRACE(activated ? "the typing window active" : "the typing window inactive");
        const auto build =
            notebook("Build", {{NotebookRowType::note, "Steps"},
                               {NotebookRowType::command, "make clean"},
                               {NotebookRowType::command, "make -j8 && ./run --flag"},
                               {NotebookRowType::note, "Then check the log"},
                               {NotebookRowType::command, "tail -f run.log"}});
        MainWindow& first = openWindow();
        MainWindow& second = openWindow();
        NotebookEditorView* one = open(first, build);
        NotebookEditorView* two = open(second, build);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        // Window 2 edits the end of row 3.
        korvane::testing::showActive(second);
        NotebookRowEditor* secondField = editedField(*two, 2);
        ASSERT_NE(secondField, nullptr);
        secondField->moveCursor(QTextCursor::End);
        QTest::keyClicks(secondField, " W2a");
        // Window 1 types at the start of row 3.
        if (activated) {
            korvane::testing::showActive(first);
        }
        NotebookRowEditor* firstField = editedField(*one, 2);
        ASSERT_NE(firstField, nullptr);
        firstField->moveCursor(QTextCursor::Start);
        QTest::keyClicks(firstField, "W1 ");
        QApplication::processEvents();
        // Window 2 again.
        korvane::testing::showActive(second);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != nullptr; }));
        QTest::keyClicks(QApplication::focusWidget(), " W2b");
        const auto rows = build->rows();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[2]->text(), "W1 make -j8 && ./run --flag W2a W2b");
        for (const size_t other : {0, 1, 3, 4}) {
            EXPECT_EQ(rows[other]->text().find("W"), std::string::npos) << rows[other]->text();
        }
        EXPECT_EQ(two->rowEditor(2), QApplication::focusWidget());
        one->model().setEditing(false);
        two->model().setEditing(false);
        windows_.clear();
        store().performChange([&] { store().deleteObject(build); });
    }
}

// Window 2 leaves its caret at the end of a row, and window 1, the active one, moves, adds or
// deletes rows around that row, far enough to take it out of window 2's sight. Back in
// window 2, typing goes on where its caret was: no widget of an inactive window has the focus,
// and yet the field is that window's caret.
TEST_F(NotebooksPageTest, TwoWindowsOfOneNotebookKeepAnInactiveWindowsCaretWhileRowsMoveAroundIt) {
    using Move = NotebookEditorModel::RowMove;
    using Rows = std::vector<std::shared_ptr<NotebookRow>>;
    const std::vector<
        std::pair<const char*, std::function<void(NotebookEditorModel&, const Rows&)>>>
        changes{
            {"its row moved to the bottom",
             [](NotebookEditorModel& model, const Rows& rows) {
                 model.setSelectedRowIds({rows[2]->id()});
                 model.moveSelectedRows(Move::toBottom);
             }},
            {"rows moved from before it to the end",
             [](NotebookEditorModel& model, const Rows& rows) {
                 model.moveRows({0, 1}, static_cast<int>(rows.size()));
             }},
            {"rows added before it",
             [](NotebookEditorModel& model, const Rows&) {
                 QStringList texts;
                 for (int row = 0; row < 40; ++row) {
                     texts.push_back(QStringLiteral("added %1").arg(row));
                 }
                 model.insertCommandRows(texts, 0);
             }},
            {"rows deleted before and after it",
             [](NotebookEditorModel& model, const Rows& rows) {
                 model.deleteRows({rows[0]->id(), rows[1]->id(), rows[3]->id()});
             }},
            // The caret then stays with the notebook, where typing changes nothing.
            {"its row deleted", [](NotebookEditorModel& model,
                                   const Rows& rows) { model.deleteRows({rows[2]->id()}); }},
        };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::vector<std::pair<NotebookRowType, std::string>> texts;
        for (int row = 0; row < 40; ++row) {
            texts.emplace_back(NotebookRowType::command, "step " + std::to_string(row));
        }
        const auto build = notebook("Build", texts);
        MainWindow& first = openWindow();
        MainWindow& second = openWindow();
        NotebookEditorView* one = open(first, build);
        NotebookEditorView* two = open(second, build);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        const Rows rows = build->visibleRows();
        const auto typedIn = rows[2];

        // Window 2 types at the end of row 3 and leaves it for window 1.
        korvane::testing::showActive(second);
        NotebookRowEditor* secondField = editedField(*two, 2);
        ASSERT_NE(secondField, nullptr);
        secondField->moveCursor(QTextCursor::End);
        QTest::keyClicks(secondField, " W2a");
        korvane::testing::showActive(first);
        one->model().setEditing(true);
        change(one->model(), rows);
        QApplication::processEvents();
        QApplication::processEvents();

        korvane::testing::showActive(second);
        ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != nullptr; }));
        QTest::keyClicks(QApplication::focusWidget(), " W2b");
        for (const auto& row : build->visibleRows()) {
            if (row != typedIn) {
                EXPECT_EQ(QString::fromStdString(row->text()).indexOf("W2"), -1) << row->text();
            }
        }
        if (typedIn->trashed()) {
            EXPECT_EQ(typedIn->text(), "step 2 W2a");
            EXPECT_EQ(QApplication::focusWidget(), two)
                << QApplication::focusWidget()->metaObject()->className();
            EXPECT_EQ(second.model().selectedItem(),
                      NavigationItem::notebook(NotebookNavigationItem::all()));
            one->model().setEditing(false);
            two->model().setEditing(false);
            windows_.clear();
            store().performChange([&] { store().deleteObject(build); });
            continue;
        }
        EXPECT_EQ(typedIn->text(), "step 2 W2a W2b");
        const auto* focused = qobject_cast<NotebookRowEditor*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr)
            << "the keys went to " << QApplication::focusWidget()->metaObject()->className();
        EXPECT_EQ(focused->row(), typedIn);
        EXPECT_EQ(focused->window(), &second);
        one->model().setEditing(false);
        two->model().setEditing(false);
        windows_.clear();
        store().performChange([&] { store().deleteObject(build); });
    }
}

// The notebook's name and a placeholder's Name and Value, in two windows: what window 1 types
// into one of them leaves window 2's caret in its place in the text, whether window 1 was
// made the active one for it or not.
TEST_F(NotebooksPageTest, TwoWindowsOfOneNotebookKeepTheCaretsOfTheTitleAndPlaceholderFields) {
    defaults_.setValue("notebook.inspector", true);
    const auto runbook = notebook("Runbook 37", {{NotebookRowType::command, "deploy {{host}}"}});
    auto host = std::make_shared<Placeholder>("host", "web1");
    store().insert(host);
    host->setNotebook(runbook);
    MainWindow& first = openWindow();
    MainWindow& second = openWindow();
    NotebookEditorView* one = open(first, runbook);
    NotebookEditorView* two = open(second, runbook);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    using Field = std::function<QLineEdit*(MainWindow&)>;
    const auto placeholders = [](MainWindow& window) {
        return window.notebooksPageView()->inspector()->placeholders();
    };
    const std::vector<std::pair<const char*, Field>> fields{
        {"the title",
         [](MainWindow& window) -> QLineEdit* {
             return window.notebooksPageView()->editor()->titleField();
         }},
        {"a placeholder's name",
         [&](MainWindow& window) { return placeholders(window)->section(0).name; }},
        {"a placeholder's value",
         [&](MainWindow& window) { return placeholders(window)->section(0).value; }},
    };
    for (const bool activated : {true, false}) {
        for (const auto& [name, field] : fields) {
            SCOPED_TRACE(std::string(name) + (activated ? ", window 1 active" : ""));
            ASSERT_NE(placeholders(first), nullptr);
            ASSERT_NE(placeholders(second), nullptr);
            QLineEdit* secondField = field(second);
            QLineEdit* firstField = field(first);
            ASSERT_NE(secondField, nullptr);
            ASSERT_NE(firstField, nullptr);
            const QString before = secondField->text();
            // Window 2 types at the start, window 1 at the end.
            korvane::testing::showActive(second);
            secondField->setFocus();
            secondField->home(false);
            QTest::keyClicks(secondField, "T2a ");
            if (activated) {
                korvane::testing::showActive(first);
            }
            firstField->setFocus();
            firstField->end(false);
            QTest::keyClicks(firstField, " T1");
            korvane::testing::showActive(second);
            ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == secondField; }));
            QTest::keyClicks(secondField, "T2b ");
            const QString expected = "T2a T2b " + before + " T1";
            EXPECT_EQ(secondField->text(), expected);
            EXPECT_EQ(firstField->text(), expected);
        }
    }
    EXPECT_EQ(runbook->name(), "T2a T2b T2a T2b Runbook 37 T1 T1");
    EXPECT_EQ(host->name(), "T2a T2b T2a T2b host T1 T1");
    EXPECT_EQ(host->value(), "T2a T2b T2a T2b web1 T1 T1");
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

namespace {

// A left-button event at `point` of `widget`, the button held while it moves.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& point) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QAction* editMenuCopy(MainWindow& window) {
    for (QAction* action : window.editMenu()->actions()) {
        if (action->text() == "Copy") {
            return action;
        }
    }
    return nullptr;
}

TEST_F(NotebooksPageTest, EditingOffersTheAddButtonsAfterTheLastRow) {
    MainWindow& window = openWindow();
    const auto deploy =
        notebook("Deploy", {{NotebookRowType::note, "first"}, {NotebookRowType::command, "ls"}});
    NotebookEditorView* editor = open(window, deploy);
    ASSERT_NE(editor, nullptr);
    QWidget* buttons = editor->addRowButtons();
    EXPECT_FALSE(buttons->isVisible()) << "viewing offers none";
    editor->model().setEditing(true);
    QListView* list = editor->rowList();
    ASSERT_TRUE(eventually([&] { return buttons->isVisible(); }));
    const struct {
        const char* title;
        NotebookRowType type;
    } cases[] = {{"Add Command Row", NotebookRowType::command},
                 {"Add Note Row", NotebookRowType::note}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The buttons follow the last row, in the list's sight.
        const int rows = list->model()->rowCount();
        const QRect last =
            list->visualRect(list->model()->index(rows - 1, 0)).translated(list->viewport()->pos());
        EXPECT_NEAR(buttons->geometry().top(), last.bottom() + 1, 1);
        EXPECT_LE(buttons->geometry().bottom(), list->height());
        // The first row selected: the new row still goes to the end.
        editor->model().setSelectedRowIds({deploy->visibleRows().front()->id()});
        QPushButton* button = nullptr;
        for (auto* candidate : buttons->findChildren<QPushButton*>()) {
            button = candidate->text() == c.title ? candidate : button;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_EQ(editor->model().rows().size(), static_cast<size_t>(rows + 1));
        EXPECT_EQ(editor->model().rows().back()->type(), c.type);
        EXPECT_TRUE(eventually([&] {
            return editor->rowEditor(rows) != nullptr && editor->rowEditor(rows)->hasFocus();
        })) << "the caret is in the new row";
    }
}

TEST_F(NotebooksPageTest, TheNameOfANotebookIsRenamedInTheList) {
    MainWindow& window = openWindow();
    const auto scratch = notebook("Scratch");
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    QListView* list = page.notebookList();
    const QModelIndex index = page.model().index(0);
    const QPoint name = list->visualRect(index).topLeft() + QPoint(40, 12);
    const std::function<void()> opening[] = {
        [&] {
            list->setCurrentIndex(index);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_F2);
        },
        [&] {
            // A double click's first press is a click of its own.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, name);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, name);
        },
        [&] {
            auto menu = page.model().contextMenu(page.model().clickedIds(0));
            ASSERT_FALSE(menu.empty());
            EXPECT_EQ(menu[0].title, "Rename");
            menu[0].action();
        },
    };
    // The open field; a closed one lingers hidden until it is deleted.
    const auto field = [&]() -> QLineEdit* {
        for (auto* candidate : list->viewport()->findChildren<QLineEdit*>()) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    };
    int way = 0;
    for (const auto& open : opening) {
        SCOPED_TRACE(way++);
        scratch->setName("Scratch");
        open();
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(eventually([&] { return (edit = field()) != nullptr && edit->isVisible(); }));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "  Runbook  ");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(scratch->name(), "Runbook") << "trimmed";
        EXPECT_TRUE(eventually([&] { return field() == nullptr || !field()->isVisible(); }));
    }
    // A blank name keeps the old one; Escape keeps it too.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        list->setCurrentIndex(index);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(eventually([&] { return (edit = field()) != nullptr && edit->isVisible(); }));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, key == Qt::Key_Return ? "   " : "Changed my mind");
        QTest::keyClick(edit, key);
        EXPECT_TRUE(eventually([&] { return field() == nullptr || !field()->isVisible(); }));
        QApplication::processEvents();
        EXPECT_EQ(scratch->name(), "Runbook");
    }
    // A notebook in Recently Deleted keeps its name.
    scratch->setTrashed(true);
    window.model().setSelectedItem(
        NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted()));
    EXPECT_FALSE(page.model().flags(page.model().index(0)) & Qt::ItemIsEditable);
}

TEST_F(NotebooksPageTest, RowsAreExactlyAsTallAsTheirDrawnText) {
    MainWindow& window = openWindow();
    window.resize(window.minimumSizeHint());
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += "word" + std::to_string(i) + " ";
    }
    const auto long_ = notebook("Long", {{NotebookRowType::note, words},
                                         {NotebookRowType::command, words},
                                         {NotebookRowType::link, "https://example.com/a"}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    QListView* list = editor->rowList();
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    auto* rows = static_cast<NotebookRowsModel*>(list->model());
    for (int row = 0; row < rows->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = rows->index(row);
        const QRect drawn = list->visualRect(index);
        EXPECT_EQ(drawn.width(), list->viewport()->width());
        const NotebookRowPresentation shown = rows->presentation(index);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.font = list->font();
        const QRect text = NotebookRowDelegate::textRect(drawn, shown.type, false);
        const auto document = delegate->document(shown, option, text.width());
        EXPECT_EQ(drawn.height(), static_cast<int>(std::ceil(document->size().height())) +
                                      NotebookRowDelegate::margin);
    }
}

TEST_F(NotebooksPageTest, CommandRowsCopyWithTheirButtonAndRowTextCanBeSelected) {
    MainWindow& window = openWindow();
    const auto deploy = notebook("Deploy", {{NotebookRowType::command, "ssh {{host}}"},
                                            {NotebookRowType::note, "Check staging first"}});
    auto host = std::make_shared<Placeholder>("host", "web1");
    store().insert(host);
    host->setNotebook(deploy);
    NotebookEditorView* editor = open(window, deploy);
    ASSERT_NE(editor, nullptr);
    NotebookRowList* list = editor->rowList();
    QWidget* viewport = list->viewport();
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    QApplication::processEvents();

    // The Copy button of a command row copies its filled text and shows the checkmark.
    QGuiApplication::clipboard()->setText("before");
    const QRect command = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      NotebookRowDelegate::copyButtonRect(command).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ssh web1");
    EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty()) << "no row selected";
    EXPECT_EQ(delegate->copiedRowId(), deploy->visibleRows().front()->id()) << "the checkmark";

    // A drag in the note's text selects text, not the row, and Ctrl+C copies it.
    const QRect note = list->visualRect(list->model()->index(1, 0));
    const QRect text = NotebookRowDelegate::textRect(note, NotebookRowType::note, false);
    const QPoint from = text.topLeft() + QPoint(2, 10);
    const QPoint to = text.topRight() + QPoint(-2, 10);
    sendMouse(viewport, QEvent::MouseButtonPress, from);
    sendMouse(viewport, QEvent::MouseMove, from + QPoint(20, 0));
    sendMouse(viewport, QEvent::MouseMove, to);
    sendMouse(viewport, QEvent::MouseButtonRelease, to);
    EXPECT_EQ(list->selectedText(), "Check staging first");
    EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Check staging first");

    // A click in the text selects the row; Edit ▸ Copy copies it as Ctrl+C does.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    ASSERT_EQ(list->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_TRUE(list->selectedText().isEmpty());
    QGuiApplication::clipboard()->setText("before");
    list->setFocus();
    QAction* copy = editMenuCopy(window);
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Check staging first");
}

TEST_F(NotebooksPageTest, AVeryLongCommandShowsItsFirstLinesInBothModes) {
    MainWindow& window = openWindow();
    std::string command;
    while (command.size() < 200'000) {
        command += "echo " + std::to_string(command.size()) + " && ";
    }
    const auto long_ =
        notebook("Long", {{NotebookRowType::command, command}, {NotebookRowType::command, "ls"}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    QListView* list = editor->rowList();
    const QFont font = NotebookRowEditor::fontFor(NotebookRowType::command, list->font());
    const int lines = QFontMetrics(font).lineSpacing();
    const int tallest = lines * (NotebookRowDelegate::maximumLines + 2) +
                        2 * NotebookRowEditor::padding + NotebookRowDelegate::margin;
    const auto firstLines = [&] {
        const int height = list->visualRect(list->model()->index(0, 0)).height();
        return height <= tallest && height >= lines * (NotebookRowDelegate::maximumLines - 1);
    };
    EXPECT_TRUE(firstLines());
    editor->model().setEditing(true);
    QApplication::processEvents();
    EXPECT_TRUE(firstLines());
    NotebookRowEditor* field = nullptr;
    ASSERT_TRUE(eventually([&] { return (field = editor->rowEditor(0)) != nullptr; }));
    // The field holds a long line in pieces, each a block of its own; the command has no line
    // break of its own, so the blocks joined again are the whole command.
    QString edited = field->toPlainText();
    edited.remove(QLatin1Char('\n'));
    EXPECT_EQ(edited, QString::fromStdString(command)) << "the whole command is edited";
}

// A field scrolls exactly when its text is taller than the field grows: past the lines a field
// shows, whether line breaks or wrapping make them.
TEST_F(NotebooksPageTest, ARowFieldScrollsWhenItsRowIsCut) {
    const auto lines = [](int count) {
        QStringList all;
        for (int line = 0; line < count; ++line) {
            all.push_back(QStringLiteral("echo %1").arg(line));
        }
        return all.join(QLatin1Char('\n')).toStdString();
    };
    const struct {
        const char* name;
        std::string text;
        bool scrolls;
    } cases[] = {
        {"as many lines as a row shows", lines(NotebookRowDelegate::maximumLines), false},
        {"one line more", lines(NotebookRowDelegate::maximumLines + 1), true},
        {"a word wrapping past them", std::string(4000, 'x'), true},
        {"past the characters laid out", "ls\n" + std::string(5000, 'x'), true},
        {"as many lines as a row shows and a line feed",
         lines(NotebookRowDelegate::maximumLines) + "\n", true},
        {"a few lines, then long ones", lines(3) + "\n" + std::string(20'000, 'x'), true},
        {"a long text of short lines", lines(5000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto holder = notebook("Long", {{NotebookRowType::command, c.text}});
        const NotebookRowEditor field(store(), holder->rows().front());
        EXPECT_EQ(field.verticalScrollBarPolicy(),
                  c.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

// A field holds a very long line in pieces, each a paragraph of its own: its row is measured in
// the same pieces, so that a line a few pieces long (of emoji above all, a piece of which holds
// a few dozen) is either shown whole or scrolls, whatever its script.
TEST_F(NotebooksPageTest, AFieldShowsEveryLineOfItsPiecesOrScrolls) {
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const auto repeated = [](const QString& part, int times) {
        QString text = QStringLiteral("echo ");
        for (int time = 0; time < times; ++time) {
            text += part;
        }
        return text;
    };
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"20 families and flags", repeated(family + flag, 20)},
        {"40 families and flags", repeated(family + flag, 40)},
        {"60 families and flags", repeated(family + flag, 60)},
        {"80 families and flags", repeated(family + flag, 80)},
        {"120 families and flags", repeated(family + flag, 120)},
        {"200 families and flags", repeated(family + flag, 200)},
        {"a word of 500 letters", repeated(QStringLiteral("x"), 500)},
        {"a line of Chinese", repeated(QString::fromUtf8("\u6F22\u5B57"), 60)},
        {"a line of Chinese pieces long", repeated(QString::fromUtf8("\u6F22\u5B57"), 3000)},
        {"Hebrew words", repeated(QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD "), 120)},
        {"Arabic words pieces long",
         repeated(QString::fromUtf8("\u0645\u0631\u062D\u0628\u0627 "), 1500)},
        {"emoji among Hebrew words",
         repeated(QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD ") + family, 60)},
        {"a word of a million letters", repeated(QStringLiteral("x"), 1'000'000)},
    };
    for (const auto& c : cases) {
        const auto holder = notebook("Long", {{NotebookRowType::command, c.text.toStdString()}});
        for (const int width : {250, 370, 450, 530}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 wide").arg(c.name).arg(width).toStdString());
            NotebookRowEditor field(store(), holder->rows().front());
            const auto shown = NotebookRowDelegate::fieldExtent(c.text, NotebookRowType::command,
                                                                field.font(), width);
            field.resize(width, shown.height);
            field.show();
            QApplication::processEvents();
            if (field.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
                continue;
            }
            qreal content = field.document()->documentMargin();
            for (QTextBlock block = field.document()->begin(); block.isValid();
                 block = block.next()) {
                content += field.document()->documentLayout()->blockBoundingRect(block).height();
            }
            EXPECT_LE(content, field.viewport()->height()) << "lines out of reach: no scroll bar";
        }
    }
}

// An edited row is measured from its stored text's beginning, never converted whole: the
// height and the cut are those of the whole text, at the bounds of what is measured too.
TEST_F(NotebooksPageTest, AnEditedRowMeasuredFromItsBeginningIsAsTallAsFromAllOfIt) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const auto lines = [](int count) {
        std::string all;
        for (int line = 0; line < count; ++line) {
            all += "echo " + std::to_string(line) + "\n";
        }
        return all;
    };
    const std::string texts[] = {
        "",
        lines(NotebookRowDelegate::maximumLines - 1),
        lines(NotebookRowDelegate::maximumLines + 1),
        std::string(4000, 'x'),
        std::string(4099, 'x') + emoji,
        std::string(4100, 'x'),
        std::string(4101, 'x'),
        std::string(3999, 'x') + emoji + std::string(200, 'y'),
        "ls\n" + std::string(5000, 'x'),
    };
    const QFont font = QApplication::font();
    for (const auto type : {NotebookRowType::note, NotebookRowType::command}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.size());
            for (const int width : {120, 600}) {
                const auto beginning = NotebookRowDelegate::fieldExtent(
                    TextBeginning::of(text, NotebookRowDelegate::measuredCharacters + 100).text,
                    type, font, width);
                const auto whole = NotebookRowDelegate::fieldExtent(QString::fromStdString(text),
                                                                    type, font, width);
                EXPECT_EQ(beginning.height, whole.height);
                EXPECT_EQ(beginning.cut, whole.cut);
            }
        }
    }
}

TEST_F(NotebooksPageTest, RestoringTheShownNotebookInRecentlyDeletedSelectsTheNext) {
    MainWindow& window = openWindow();
    const auto a = notebook("A");
    const auto b = notebook("B");
    a->setTrashed(true);
    b->setTrashed(true);
    NotebookEditorView* editor = open(window, a, NotebookNavigationItem::recentlyDeleted());
    ASSERT_NE(editor, nullptr);
    NotebooksPage& page = *window.notebooksPageView();
    page.model().restoreNotebooks({a});
    ASSERT_TRUE(eventually(
        [&] { return page.editor() != nullptr && page.editor()->model().notebook() == b; }));
    ASSERT_EQ(page.notebookList()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(page.notebookList()->selectionModel()->selectedRows()[0].row(), 0);
    page.model().restoreNotebooks({b});
    EXPECT_TRUE(eventually([&] { return page.editor() == nullptr; }));
    EXPECT_TRUE(page.noneSelected()->isVisible());
}

// The lines of text drawn in row `row` of the notebooks list (bands of dark pixels) and where
// the first begins.
struct DrawnLines {
    int count = 0;
    int top = -1;
};
DrawnLines drawnListLines(QListView& list, int row) {
    const QModelIndex index = list.model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.font = list.font();
    option.rect = list.visualRect(index);
    option.widget = &list;
    option.state &= ~QStyle::State_Selected;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(-option.rect.topLeft());
        list.itemDelegate()->paint(&painter, option, index);
    }
    DrawnLines lines;
    bool inBand = false;
    // Right of the document symbol.
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 40; x < image.width() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 160;
        }
        lines.count += ink && !inBand ? 1 : 0;
        lines.top = ink && lines.top < 0 ? y : lines.top;
        inBand = ink;
    }
    return lines;
}

TEST_F(NotebooksPageTest, NamesStayOnOneLineAndLongOnesEndInAnEllipsis) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const auto odd = notebook("Deploy\nsteps\tfor prod", {{NotebookRowType::note, "a\nb"}});
    NotebookEditorView* editor = open(window, odd);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window.windowTitle(), "Deploy steps for prod — Notebook");
    QListView* list = window.notebooksPageView()->notebookList();
    const DrawnLines drawn = drawnListLines(*list, 0);
    EXPECT_EQ(drawn.count, 3) << "name, preview and folder, a line each";
    EXPECT_GE(drawn.top, 4) << "the name starts inside its row";

    const std::string long_(200, 'n');
    odd->setName("Runbook " + long_);
    NotebookTitleField* title = editor->titleField();
    ASSERT_TRUE(eventually([&] { return title->text().size() > 200; }));
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->width());
    EXPECT_EQ(korvane::testing::shownToolTip(title->toolTip()).toStdString(), "Runbook " + long_);
    EXPECT_LT(title->geometry().right(), editor->editToggle()->geometry().left());

    // An empty notebook shows the document symbol over its title.
    editor = open(window, notebook("Void"));
    ASSERT_NE(editor, nullptr);
    bool symbol = false;
    for (QLabel* label : editor->emptyState()->findChildren<QLabel*>()) {
        symbol = symbol || (label->isVisible() && !label->pixmap().isNull());
    }
    EXPECT_TRUE(symbol);
}

// A name with an ampersand and quotes reads as typed in the title's and the Edit button's tool
// tips (Qt takes a tool tip without a tag for plain text, so escaping alone shows "&amp;").
TEST_F(NotebooksPageTest, ToolTipsShowNamesAsTyped) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const std::string name = "R&D \"ops\" notes " + std::string(200, 'n');
    NotebookEditorView* editor = open(window, notebook(name));
    ASSERT_NE(editor, nullptr);
    NotebookTitleField* title = editor->titleField();
    ASSERT_TRUE(eventually([&] { return !title->toolTip().isEmpty(); }));
    EXPECT_EQ(korvane::testing::shownToolTip(title->toolTip()).toStdString(), name);
    EXPECT_EQ(korvane::testing::shownToolTip(editor->editToggle()->toolTip()).toStdString(),
              "Edit " + name);
}

TEST_F(NotebooksPageTest, ANewNotebookIsScrolledIntoView) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    for (int number = 1; number <= 146; ++number) {
        notebook(QStringLiteral("A %1").arg(number, 3, 10, QLatin1Char('0')).toStdString());
    }
    window.model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    NotebooksPage& page = *window.notebooksPageView();
    page.newNotebookButton()->click();
    QListView* list = page.notebookList();
    ASSERT_TRUE(eventually([&] { return page.editor() != nullptr; }));
    EXPECT_EQ(page.editor()->model().notebook()->name(), "Notebook");
    const QModelIndex current = list->selectionModel()->selectedRows().value(0);
    ASSERT_EQ(current.row(), 146);
    EXPECT_TRUE(
        eventually([&] { return list->viewport()->rect().contains(list->visualRect(current)); }));
}

}  // namespace

// A notebook renamed through its title moves to its new place in the list, and the list
// follows it there.
TEST_F(NotebooksPageTest, ANotebookRenamedThroughItsTitleStaysInSight) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    for (int number = 1; number <= 80; ++number) {
        notebook(QStringLiteral("B %1").arg(number, 3, 10, QLatin1Char('0')).toStdString());
    }
    const auto renamed = notebook("A first");
    NotebookEditorView* editor = open(window, renamed);
    ASSERT_NE(editor, nullptr);
    NotebooksPage& page = *window.notebooksPageView();
    QListView* list = page.notebookList();
    QApplication::processEvents();
    const auto row = [&] {
        for (int at = 0; at < page.model().rowCount(); ++at) {
            if (page.model().notebookAt(at) == renamed) {
                return page.model().index(at);
            }
        }
        return QModelIndex();
    };
    ASSERT_EQ(row().row(), 0);
    NotebookTitleField* title = editor->titleField();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "Z last");
    ASSERT_TRUE(eventually([&] { return row().row() == 80; }));
    EXPECT_TRUE(eventually([&] {
        return list->viewport()->rect().contains(list->visualRect(row()));
    })) << "the renamed notebook is in sight at its new place";
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0), row());
    EXPECT_TRUE(title->hasFocus()) << "typing goes on in the title";
}

// Pasting a very large text into a row, twice, then viewing the notebook, costs about what
// laying out that text once costs, not its square: the bound is generous, a freeze is far
// beyond it.
TEST_F(NotebooksPageTest, AVeryLargePasteIntoARowDoesNotFreezeTheWindow) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const auto big = notebook("Big", {{NotebookRowType::note, ""}, {NotebookRowType::command, ""}});
    NotebookEditorView* editor = open(window, big);
    ASSERT_NE(editor, nullptr);
    editor->model().setEditing(true);
    QGuiApplication::clipboard()->setText(markedUpText(400'001));
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        NotebookRowEditor* field = nullptr;
        ASSERT_TRUE(eventually([&] { return (field = editor->rowEditor(row)) != nullptr; }));
        field->setFocus();
        const double started = threadCpuMs();
        for (int paste = 0; paste < 2; ++paste) {
            field->moveCursor(QTextCursor::End);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
        }
        QTest::keyClick(field, Qt::Key_X);
        QApplication::processEvents();
        EXPECT_EQ(big->rows().at(static_cast<size_t>(row))->text().size(), 2 * 400'001 + 1);
        editor->model().setEditing(false);
        editor->rowList()->viewport()->repaint();
        window.notebooksPageView()->notebookList()->viewport()->repaint();
        QApplication::processEvents();
        RecordProperty("pasteMs" + std::to_string(row), std::to_string(threadCpuMs() - started));
        EXPECT_LT(threadCpuMs() - started, 30'000)
            << "ms of CPU for two pastes, a keystroke and a repaint";
        editor->model().setEditing(true);
    }
}

// A viewed note is as tall as its whole text; drawing it again (a repaint, a scroll) draws the
// lines in sight, not the whole text, and lays nothing out again: each of ten repaints along the
// note draws the text of a window's height at most, and the ten together cost less than laying
// the text out once (in fact a quarter of it, counted as the least of two runs of each in the
// thread's own CPU time; laying the text out again at each repaint would cost ten times it).
TEST_F(NotebooksPageTest, RepaintingALongViewedNoteDrawsOnlyWhatIsInSight) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const QString text = markedUpText(300'000);
    const auto long_ = notebook("Long", {{NotebookRowType::note, text.toStdString()}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    QListView* list = editor->rowList();
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    list->viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate->isPreparing(); }, 120'000));
    ASSERT_TRUE(eventually(
        [&] { return list->verticalScrollBar()->maximum() > 10 * list->viewport()->height(); }));
    // What a window's height holds at most: its lines, each as wide as the narrowest
    // characters allow.
    const QFontMetrics metrics(list->font());
    const qsizetype inSight = (list->viewport()->height() / metrics.lineSpacing() + 2) *
                              (list->viewport()->width() / metrics.horizontalAdvance('i') + 1);
    ASSERT_LT(10 * inSight, text.size());
    qsizetype mostDrawn = 0;
    for (int repaint = 0; repaint < 10; ++repaint) {
        SCOPED_TRACE(repaint);
        list->verticalScrollBar()->setValue(repaint * list->verticalScrollBar()->maximum() / 9);
        QApplication::processEvents();
        qsizetype drawn = 0;
        for (const auto& run : korvane::testing::DrawnText::of(*list->viewport())) {
            drawn += run.text.size();
        }
        EXPECT_GT(drawn, 0);
        EXPECT_LE(drawn, inSight) << "characters drawn";
        mostDrawn = std::max(mostDrawn, drawn);
    }
    RecordProperty("inSight", std::to_string(inSight));
    RecordProperty("mostDrawn", std::to_string(mostDrawn));

    auto* rows = static_cast<NotebookRowsModel*>(list->model());
    const NotebookRowPresentation shown = rows->presentation(rows->index(0));
    RowTextStyle style;
    style.font = list->font();
    const double laidOut = leastThreadCpuMs(2, [&] {
        const auto once =
            rowTextDocument(shown.shownText, shown.spans->runs(), style, list->viewport()->width());
        EXPECT_TRUE(layOutDownTo(*once, NotebookRowDelegate::tallestRow, {}));
    });
    const double repainted = leastThreadCpuMs(2, [&] {
        for (int repaint = 0; repaint < 10; ++repaint) {
            list->verticalScrollBar()->setValue(repaint * list->verticalScrollBar()->maximum() / 9);
            list->viewport()->repaint();
            QApplication::processEvents();
        }
    });
    RecordProperty("laidOutMs", std::to_string(laidOut));
    RecordProperty("repaintedMs", std::to_string(repainted));
    EXPECT_LT(repainted, laidOut) << "ms of CPU for ten repaints against laying the text out once";
}

// A long note is built only down to what a row shows of it: exactly what the whole note, laid
// out, shows there, whether its paragraphs are short or each longer than a step of the build.
TEST_F(NotebooksPageTest, ANoteBuiltDownToARowsHeightShowsWhatTheWholeNoteShows) {
    QString longParagraphs;
    for (int paragraph = 0; paragraph < 12; ++paragraph) {
        longParagraphs += markedUpText(30'000).replace(QLatin1Char('\n'), QLatin1Char(' '));
        longParagraphs += QLatin1Char('\n');
    }
    RowTextStyle style;
    style.font = QApplication::font();
    for (const QString& text : {markedUpText(300'000), longParagraphs}) {
        const NotebookRowPresentation shown =
            NotebookRowPresentation::of(NotebookRowType::note, text, {});
        const int height = NotebookRowDelegate::tallestRow;
        auto whole = rowTextDocument(text, shown.spans->runs(), style, 500);
        ASSERT_TRUE(layOutDownTo(*whole, height, {}));
        auto shownPart = rowTextDocument(text, shown.spans->runs(), style, 500, {}, height);
        ASSERT_TRUE(layOutDownTo(*shownPart, height, {}));
        EXPECT_EQ(shownPart->toPlainText(), whole->toPlainText());
        EXPECT_EQ(shownPart->size(), whole->size());
        EXPECT_GT(whole->size().height(), height);
    }
}

// A very long note is built and laid out on a thread of its own, never on the window's: its
// row shows the note's beginning at once, and what a row holds of it once it is laid out. At a
// new width the row shows the layout it had until the note is laid out anew.
TEST_F(NotebooksPageTest, AVeryLongNoteIsLaidOutAwayFromTheWindowShowingItsBeginningMeanwhile) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const auto long_ = notebook("Long", {{NotebookRowType::note, "short"}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    QListView* list = editor->rowList();
    auto* rows = static_cast<NotebookRowsModel*>(list->model());
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.font = list->font();
    // As a change fetched from another machine arrives.
    long_->rows().at(0)->setText(markedUpText(300'000).toStdString());
    const NotebookRowPresentation shown = rows->presentation(rows->index(0));
    {
        NotebookRowDelegate delegate(*rows, store());
        const int width = 600;
        const auto beginning = delegate.document(shown, option, width);
        EXPECT_LE(beginning->toPlainText().size(), 20'000);
        EXPECT_TRUE(delegate.isPreparing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isPreparing(); }, 120'000));
        const auto whole = delegate.document(shown, option, width);
        EXPECT_GT(whole->toPlainText().size(), 50'000);
        EXPECT_TRUE(whole->toPlainText().startsWith(beginning->toPlainText()));
        EXPECT_EQ(whole->textWidth(), width);

        EXPECT_EQ(delegate.document(shown, option, width - 100), whole)
            << "the layout it had stands in";
        EXPECT_EQ(whole->textWidth(), width);
        EXPECT_TRUE(delegate.isPreparing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isPreparing(); }, 120'000));
        const auto narrower = delegate.document(shown, option, width - 100);
        EXPECT_NE(narrower, whole);
        EXPECT_EQ(narrower->textWidth(), width - 100);
        EXPECT_LE(narrower->toPlainText().size(), whole->toPlainText().size())
            << "no more characters fill a row's height";
        // Whatever the font: what a row holds of the note at the new width, as if the note had
        // been laid out there first.
        NotebookRowDelegate fresh(*rows, store());
        fresh.document(shown, option, width - 100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.isPreparing(); }, 120'000));
        const auto laidOutThere = fresh.document(shown, option, width - 100);
        EXPECT_EQ(narrower->toPlainText(), laidOutThere->toPlainText());
        EXPECT_EQ(narrower->size(), laidOutThere->size());
    }

    // Drawn down to its last whole line that a row holds, then a line says that it goes on.
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    const int markerHeight = NotebookRowDelegate::cutMarkerHeight(list->font());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int width =
                NotebookRowDelegate::textRect(QRect(0, 0, list->viewport()->width(), 100),
                                              NotebookRowType::note, false)
                    .width();
            const auto drawn = delegate->document(shown, option, width);
            const auto shows = NotebookRowDelegate::extentWithin(*drawn, list->font());
            return !delegate->isPreparing() && shows.cut &&
                   list->visualRect(rows->index(0)).height() ==
                       shows.height + markerHeight + NotebookRowDelegate::margin;
        },
        120'000))
        << "the list's row is as tall as what it shows of the note";
    EXPECT_LE(list->visualRect(rows->index(0)).height(), NotebookRowDelegate::tallestRow);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 10 * list->viewport()->height());
}

// A long note is read once while its text stays, its runs shared by every draw and measure;
// the list's scroll bar coming or going changes the width it wraps at: its document is wrapped
// anew, as a new one would be, but not built again.
TEST_F(NotebooksPageTest, ALongViewedNoteIsReadAndBuiltOnceAndWrappedAnewAtAnotherWidth) {
    MainWindow& window = openWindow();
    const auto long_ =
        notebook("Long", {{NotebookRowType::note, markedUpText(20'000).toStdString()}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    QListView* list = editor->rowList();
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    auto* rows = static_cast<NotebookRowsModel*>(list->model());
    const NotebookRowPresentation shown = rows->presentation(rows->index(0));
    EXPECT_EQ(rows->presentation(rows->index(0)).spans.get(), shown.spans.get());
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.font = list->font();
    const auto wide = delegate->document(shown, option, 600);
    const qreal wideHeight = wide->size().height();
    const auto narrow = delegate->document(shown, option, 400);
    EXPECT_EQ(narrow, wide);
    EXPECT_EQ(narrow->textWidth(), 400);
    NotebookRowDelegate fresh(*rows, store());
    const auto built = fresh.document(shown, option, 400);
    EXPECT_EQ(narrow->size(), built->size());
    EXPECT_GT(narrow->size().height(), wideHeight);
    EXPECT_EQ(delegate->document(shown, option, 600)->size().height(), wideHeight);
}

// A long note switched to viewing is laid out whole once, at the width the list keeps: the
// list measures it first without its scroll bar, at a width that lasts only until the bar
// shows, and there only its first lines are laid out, down to below the list's bottom.
TEST_F(NotebooksPageTest, ALongNoteSwitchedToViewingIsLaidOutWholeOnlyAtTheListsLastWidth) {
    MainWindow& window = openWindow();
    window.resize(1000, 700);
    const auto long_ = notebook("Long", {{NotebookRowType::note, ""}});
    NotebookEditorView* editor = open(window, long_);
    ASSERT_NE(editor, nullptr);
    NotebookRowEditor* field = editedField(*editor);
    ASSERT_NE(field, nullptr);
    // A text never viewed: its document is built at the switch.
    QGuiApplication::clipboard()->setText(markedUpText(50'000));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    QListView* list = editor->rowList();
    ASSERT_FALSE(list->verticalScrollBar()->isVisible()) << "an edited row's field scrolls";
    auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
    auto* rows = static_cast<NotebookRowsModel*>(list->model());
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.font = list->font();
    const auto textWidth = [&] {
        return NotebookRowDelegate::textRect(QRect(0, 0, list->viewport()->width(), 100),
                                             NotebookRowType::note, false)
            .width();
    };
    const int wide = textWidth();
    std::optional<int> linesAtTheEndBeforeTheBar;
    const auto shows = QObject::connect(
        list->verticalScrollBar(), &QScrollBar::rangeChanged, list, [&](int, int maximum) {
            if (maximum == 0 || linesAtTheEndBeforeTheBar) {
                return;
            }
            const auto document =
                delegate->document(rows->presentation(rows->index(0)), option, wide);
            linesAtTheEndBeforeTheBar = document->lastBlock().layout()->lineCount();
        });
    editor->model().setEditing(false);
    list->viewport()->repaint();
    QApplication::processEvents();
    QObject::disconnect(shows);
    ASSERT_TRUE(linesAtTheEndBeforeTheBar.has_value()) << "the scroll bar shows";
    EXPECT_EQ(*linesAtTheEndBeforeTheBar, 0) << "the text's end laid out before the bar showed";
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    ASSERT_LT(textWidth(), wide);
    // Exactly as tall as its whole text at the width it is drawn at.
    const auto document =
        delegate->document(rows->presentation(rows->index(0)), option, textWidth());
    EXPECT_EQ(list->visualRect(rows->index(0)).height(),
              static_cast<int>(std::ceil(document->size().height())) + NotebookRowDelegate::margin);
}

// A command row draws its text with isolates around right-to-left words, its direction controls
// written and one break for each line end; text selected in it (by a drag, or from one word to
// another) copies the stored characters of the range, by Ctrl+C and by Edit ▸ Copy.
TEST_F(NotebooksPageTest, CommandRowSelectionCopiesTheStoredText) {
    MainWindow& window = openWindow();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const auto& text : korvane::testing::storedTexts()) {
        SCOPED_TRACE(text.name);
        const auto book =
            notebook(text.name, {{NotebookRowType::command, text.stored.toStdString()}});
        NotebookEditorView* editor = open(window, book);
        ASSERT_NE(editor, nullptr);
        NotebookRowList* list = editor->rowList();
        QWidget* viewport = list->viewport();
        auto* delegate = static_cast<NotebookRowDelegate*>(list->itemDelegate());
        QApplication::processEvents();
        const QModelIndex index = list->model()->index(0, 0);
        const QRect area =
            NotebookRowDelegate::textRect(list->visualRect(index), NotebookRowType::command, false);
        const QString drawn = NotebookRowDelegate::measuredPart(text.stored);

        // Dragged from its start to past its end, a text that starts left to right.
        if (drawn == text.stored && text.stored.front().direction() == QChar::DirL) {
            const QPoint from = area.topLeft() + QPoint(1, 3);
            sendMouse(viewport, QEvent::MouseButtonPress, from);
            sendMouse(viewport, QEvent::MouseMove, from + QPoint(20, 0));
            sendMouse(viewport, QEvent::MouseMove, area.bottomRight() + QPoint(40, 40));
            sendMouse(viewport, QEvent::MouseButtonRelease, area.bottomRight() + QPoint(40, 40));
            list->setFocus();
            clipboard->clear();
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(clipboard->text().toUtf8(), text.stored.toUtf8()) << "dragged over all";
        }

        if (!drawn.contains(text.last)) {
            continue;  // past what the row draws
        }
        // From one word to another, as a drag between them selects.
        auto* rows = static_cast<NotebookRowsModel*>(list->model());
        QStyleOptionViewItem option;
        option.initFrom(viewport);
        option.font = list->font();
        const QString shown =
            delegate->document(rows->presentation(index), option, area.width())->toPlainText();
        const qsizetype first = shown.indexOf(text.first);
        const qsizetype last = shown.lastIndexOf(text.last);
        ASSERT_GE(first, 0);
        ASSERT_GT(last, first);
        delegate->setTextSelection(
            {0, static_cast<int>(first), static_cast<int>(last + text.last.size())});
        list->setFocus();
        clipboard->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text().toUtf8(), korvane::testing::storedBetween(text).toUtf8());
        // Backwards, by the Edit menu.
        delegate->setTextSelection(
            {0, static_cast<int>(last + text.last.size()), static_cast<int>(first)});
        clipboard->clear();
        editMenuCopy(window)->trigger();
        EXPECT_EQ(clipboard->text().toUtf8(), korvane::testing::storedBetween(text).toUtf8());
    }
}
