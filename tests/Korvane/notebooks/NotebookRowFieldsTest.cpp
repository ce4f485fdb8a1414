/*
 * Drives a whole main window to check how notebook rows are drawn and edited: rows added while
 * typing, the text lines a viewed row draws, how an editing field grows or scrolls, and whether
 * row heights follow the list's width. The helpers build notebooks straight in the store, then
 * open them by selecting All Notebooks and the notebook's id, and wait with eventually until the
 * page's editor shows that notebook. The measuring helpers go through the list's delegate. One
 * paints a row into an image and counts bands of ink. The others build the delegate's document at
 * the text width, so the drawn result has something to be compared with. openWindow must come
 * first, because every other helper reads window_.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <set>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/NotebooksPage.h"
#include "shell/WindowTestEnvironment.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// What the rows of a notebook draw, in both modes, as a user types into it.
class NotebookRowFieldsTest : public ::testing::Test,
                              protected korvane::testing::WindowTestEnvironment {
  protected:
    // Sets window_, which openNotebook and the tests dereference, so each test calls this before
    // anything else.
    MainWindow& openWindow() {
        window_ = newWindow();
        installInertMenus(*window_);
        korvane::testing::showActive(*window_);
        return *window_;
    }

    // Each row's order is the notebook's row count at the moment the row is made, so the order
    // follows the position of the row in `rows`.
    std::shared_ptr<Notebook> notebook(
        const std::string& name,
        const std::vector<std::pair<NotebookRowType, std::string>>& rows = {}) {
        NotebookStore& store = notebooks_.store();
        auto notebook = std::make_shared<Notebook>(name);
        store.insert(notebook);
        for (const auto& [type, text] : rows) {
            auto row = std::make_shared<NotebookRow>(static_cast<int64_t>(notebook->rows().size()),
                                                     text, type);
            store.insert(row);
            row->setNotebook(notebook);
        }
        return notebook;
    }

    // Selects the All Notebooks collection first so that any notebook is listed, then selects this
    // one by id. If the editor never shows it, the EXPECT fails and the editor returned may be
    // null or another one, so callers assert on the result.
    NotebookEditorView* openNotebook(const std::shared_ptr<Notebook>& notebook) {
        window_->model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
        NotebooksPage& page = *window_->notebooksPageView();
        page.model().setSelectedNotebookIds({notebook->id()});
        EXPECT_TRUE(eventually([&] {
            return page.editor() != nullptr && page.editor()->model().notebook() == notebook &&
                   page.editor()->isVisible();
        }));
        return page.editor();
    }

    std::unique_ptr<MainWindow> window_;
};

// The row fields a user sees in the list.
std::vector<NotebookRowEditor*> visibleFields(NotebookRowList& list) {
    // Editors that are hidden but still children of the viewport are skipped, so stale or parked
    // fields do not count as drawn.
    std::vector<NotebookRowEditor*> fields;
    for (auto* field : list.viewport()->findChildren<NotebookRowEditor*>()) {
        if (field->isVisible()) {
            fields.push_back(field);
        }
    }
    return fields;
}

// Every row in sight has exactly one field, over its own row, showing that row's text, and no
// other field is drawn.
void expectOneFieldPerRowInSight(NotebookEditorView& editor) {
    // A row counts as in sight when its visual rect touches the viewport at all, so a row cut off
    // at the bottom still needs its field.
    NotebookRowList& list = *editor.rowList();
    const auto* rows = static_cast<const NotebookRowsModel*>(list.model());
    std::set<int> inSight;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (list.visualRect(rows->index(row)).intersects(list.viewport()->rect())) {
            inSight.insert(row);
        }
    }
    // Each field is mapped back to its model row by its row's id. A row found twice means two
    // fields over one row.
    std::set<int> withField;
    for (NotebookRowEditor* field : visibleFields(list)) {
        const int row = rows->rowOf(field->row()->id());
        SCOPED_TRACE(field->toPlainText().toStdString());
        ASSERT_GE(row, 0) << "a field of a row that is not listed";
        EXPECT_TRUE(withField.insert(row).second) << "a second field over row " << row;
        EXPECT_EQ(field->geometry(),
                  NotebookRowDelegate::textRect(list.visualRect(rows->index(row)),
                                                NotebookRowType::note, true))
            << "the field of row " << row << " lies elsewhere";
        EXPECT_EQ(field->toPlainText().toStdString(), field->row()->text());
    }
    for (const int row : inSight) {
        EXPECT_EQ(withField.count(row), 1u) << "row " << row << " in sight has no field";
    }
    // If two fields share a row, the set holds fewer entries than there are fields, so this
    // catches duplicates the insert check only reports.
    EXPECT_EQ(withField.size(), visibleFields(list).size());
}

// Types into whatever field has the caret once the field of the newest row has it.
void typeIntoNewRow(NotebookEditorView& editor, size_t rows, const QStringList& lines) {
    // Waits until the model has `rows` rows and the focused widget is an empty editor over the
    // model's focused row, so keys cannot land in the row typed before.
    ASSERT_TRUE(eventually([&] {
        const auto* field = qobject_cast<NotebookRowEditor*>(QApplication::focusWidget());
        return editor.model().rows().size() == rows && field != nullptr &&
               field->row()->id() == editor.model().focusedRowId() &&
               field->toPlainText().isEmpty();
    })) << "the caret in the new row "
        << rows;
    // Lines after the first are preceded by Ctrl+Return, so the row's text is `lines` joined by
    // '\n' (as the fifteen-line case expects below).
    for (qsizetype line = 0; line < lines.size(); ++line) {
        if (line > 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        }
        QTest::keyClicks(QApplication::focusWidget(), lines[line]);
    }
}

// Ctrl+Shift+N adds a note row and Ctrl+Shift+C a command row. Without a selection the first four
// land at the end; once row 1 is selected, the next row goes right after it and "between" after
// that new row, giving the order in `texts`.
TEST_F(NotebookRowFieldsTest, RowsAddedWhileTypingLeaveOneFieldPerRowInBothModes) {
    MainWindow& window = openWindow();
    window.resize(1100, 800);
    const auto steps = notebook("Steps");
    NotebookEditorView* editor = openNotebook(steps);
    ASSERT_NE(editor, nullptr);
    QPushButton* addNote = nullptr;
    // Keeps the last button whose text matches; it stays null when none does, which the assert
    // below reports.
    for (auto* button : editor->emptyState()->findChildren<QPushButton*>()) {
        addNote = button->text() == "Add Note Row" ? button : addNote;
    }
    ASSERT_NE(addNote, nullptr);
    addNote->click();
    typeIntoNewRow(*editor, 1, {"top note"});

    QStringList fifteen;
    for (int line = 1; line <= 15; ++line) {
        fifteen.push_back(QStringLiteral("Step %1").arg(line));
    }
    const auto add = [&](Qt::Key key, size_t rows, const QStringList& lines) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier | Qt::ShiftModifier);
        typeIntoNewRow(*editor, rows, lines);
    };
    add(Qt::Key_N, 2, {"Step 7"});
    add(Qt::Key_C, 3, {"ssh web1"});
    add(Qt::Key_C, 4, {"uptime"});
    add(Qt::Key_N, 5, fifteen);
    // Then in the middle, after the second row.
    editor->model().setSelectedRowIds({editor->model().rows().at(1)->id()});
    add(Qt::Key_C, 6, {"sudo systemctl restart app"});
    add(Qt::Key_N, 7, {"between"});
    // Lets the list lay out the rows and place their fields before they are counted.
    QApplication::processEvents();

    const std::vector<std::string> texts = {
        "top note", "Step 7", "sudo systemctl restart app",    "between",
        "ssh web1", "uptime", fifteen.join('\n').toStdString()};
    ASSERT_EQ(editor->model().rows().size(), texts.size());
    for (size_t row = 0; row < texts.size(); ++row) {
        EXPECT_EQ(editor->model().rows()[row]->text(), texts[row]);
    }
    {
        SCOPED_TRACE("editing");
        expectOneFieldPerRowInSight(*editor);
    }

    // Ctrl+E leaves editing. From then on the rows are drawn by the delegate alone, so no field
    // may stay visible.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_FALSE(editor->model().isEditing());
    QApplication::processEvents();
    EXPECT_TRUE(visibleFields(*editor->rowList()).empty()) << "viewing shows no field";
}

// The lines of text a viewed row draws: the bands of dark pixels, top to bottom, across its
// text.
int drawnLines(NotebookRowList& list, int row) {
    // Paints one row through the delegate into an image of the row's size, with the selected state
    // cleared so that a selection background cannot count as ink.
    auto* delegate = static_cast<NotebookRowDelegate*>(list.itemDelegate());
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
        delegate->paint(&painter, option, index);
    }
    // Across the text only: a command's Copy button lies beside it.
    const NotebookRowType type =
        static_cast<NotebookRowsModel*>(list.model())->presentation(index).type;
    const QRect text = NotebookRowDelegate::textRect(option.rect, type, false)
                           .translated(-option.rect.topLeft())
                           .adjusted(4, 0, -4, 0);
    // A band is a run of consecutive pixel rows that have a pixel darker than grey 160 inside the
    // text rect. For example, ink on rows 3–10 and 16–23 with blank rows 11–15 gives 2.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = text.left(); x <= text.right() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 160;
        }
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

// The lines a viewed row's whole text lays out in.
int laidOutLines(NotebookRowList& list, int row) {
    // Builds the delegate's document for the row as it is presented, at the text width the row
    // would get, and counts every laid-out line. A wrapped paragraph therefore counts once per
    // line it wraps into, not once per block.
    auto* delegate = static_cast<NotebookRowDelegate*>(list.itemDelegate());
    auto* rows = static_cast<NotebookRowsModel*>(list.model());
    const QModelIndex index = rows->index(row);
    const NotebookRowPresentation shown = rows->presentation(index);
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.font = list.font();
    const QRect text = NotebookRowDelegate::textRect(list.visualRect(index), shown.type, false);
    const auto document = delegate->document(shown, option, text.width());
    document->size();  // lays the text out
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines += block.layout()->lineCount();
    }
    return lines;
}

std::string numberedLines(const std::string& prefix, int count) {
    std::string text;
    // Lines are numbered from 1 and joined by '\n' with no trailing break. For example, ("echo",
    // 2) gives "echo 1\necho 2".
    for (int line = 1; line <= count; ++line) {
        text += (line > 1 ? "\n" : "") + prefix + " " + std::to_string(line);
    }
    return text;
}

// About 2,900 characters in 150 words, without a line break.
std::string paragraph(int words) {
    std::string text;
    // Each word is "amountof", a digit, "words", then 0 to 6 x's. For example, word 8 is
    // "amountof8wordsx", because 8 % 7 is 1.
    for (int word = 0; word < words; ++word) {
        text += (word > 0 ? " " : "") + std::string("amountof") + std::to_string(word % 10) +
                "words" + std::string(word % 7, 'x');
    }
    return text;
}

// Notes, a long link and a 15-line command must draw every laid-out line. Only the 40-line command
// is drawn cut at maximumLines plus the line that says more.
TEST_F(NotebookRowFieldsTest, NotesAndLinksAreDrawnWholeAndOnlyAVeryLongCommandIsCut) {
    MainWindow& window = openWindow();
    window.resize(1060, 760);
    std::string link = "https://example.com/";
    // Adds segments until the link is at least 1500 characters long, so that it has to wrap.
    while (link.size() < 1500) {
        link += "segment" + std::to_string(link.size()) + "/";
    }
    const struct {
        const char* name;
        NotebookRowType type;
        std::string text;
        bool cut;
    } cases[] = {
        {"a 15-line note", NotebookRowType::note, numberedLines("note line", 15), false},
        {"a 40-line note", NotebookRowType::note, numberedLines("note line", 40), false},
        {"a paragraph of 150 words", NotebookRowType::note, paragraph(150), false},
        {"a long link", NotebookRowType::link, link, false},
        {"a 15-line command", NotebookRowType::command, numberedLines("echo", 15), false},
        {"a 40-line command", NotebookRowType::command, numberedLines("echo", 40), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotebookEditorView* editor = openNotebook(notebook(c.name, {{c.type, c.text}}));
        ASSERT_NE(editor, nullptr);
        QApplication::processEvents();
        NotebookRowList& list = *editor->rowList();
        // A cut command shows its first lines, then the line that says more follows.
        const int expected = c.cut ? NotebookRowDelegate::maximumLines + 1 : laidOutLines(list, 0);
        // Guards each case against being too short to tell whole from cut.
        EXPECT_GT(expected, 10);
        // Once the list laid its rows out at its width.
        EXPECT_TRUE(eventually([&] { return drawnLines(list, 0) == expected; }))
            << drawnLines(list, 0) << " lines drawn of " << expected;
    }
}

// Pasted or typed, the text of a field is in sight: the field grows with it, or, once it is
// taller than a field grows, the field shows its scroll bar.
TEST_F(NotebookRowFieldsTest, AFieldGrowsWithItsTextOrShowsItsScrollBar) {
    // Each case pastes into an empty note row and then types, so both ways of adding text must
    // leave the caret's line visible. The short cases must fit without a scroll bar; the long ones
    // must scroll.
    MainWindow& window = openWindow();
    window.resize(1060, 760);
    const struct {
        const char* name;
        std::string pasted;
        bool scrolls;
    } cases[] = {
        {"a paragraph of 40 words", paragraph(40), false},
        {"a paragraph of 150 words", paragraph(150), true},
        {"12 lines", numberedLines("note line", 12), false},
        {"30 lines", numberedLines("note line", 30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notes = notebook(c.name, {{NotebookRowType::note, ""}});
        NotebookEditorView* editor = openNotebook(notes);
        ASSERT_NE(editor, nullptr);
        // Fields exist only while editing, so rowEditor(0) stays null until this is set.
        editor->model().setEditing(true);
        NotebookRowEditor* field = nullptr;
        ASSERT_TRUE(eventually([&] { return (field = editor->rowEditor(0)) != nullptr; }));
        field->setFocus();
        // Inserts the text as a paste would, then types " and more", which moves the caret to the
        // end of the text.
        field->insertPlainText(QString::fromStdString(c.pasted));
        QTest::keyClicks(field, " and more");
        ASSERT_EQ(notes->rows()[0]->text(), c.pasted + " and more");
        // The list lays its rows out again once the field asked for more room.
        QScrollBar* bar = field->verticalScrollBar();
        EXPECT_TRUE(eventually([&] {
            return c.scrolls ? bar->isVisible() && bar->maximum() > 0
                             : !bar->isVisible() && bar->maximum() == 0;
        })) << "scroll bar shown: "
            << bar->isVisible() << ", lines hidden: " << bar->maximum();
        EXPECT_TRUE(field->viewport()->rect().contains(field->cursorRect()))
            << "the caret's line is in sight";
        // Wrapped beside the scroll bar, not under it.
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
            for (int line = 0; block.layout() && line < block.layout()->lineCount(); ++line) {
                const QTextLine shown = block.layout()->lineAt(line);
                EXPECT_LE(shown.x() + shown.naturalTextWidth(), field->viewport()->width());
            }
        }
    }
}

// The rows whose height is not that of their whole text at the list's width, as "row: drawn
// height, text height".
std::string rowsNotFittingTheirText(NotebookRowList& list) {
    // Collects each row whose visual height differs from the ceiling of its document height plus
    // the delegate's margin, or whose width is not the viewport's. For example, a document 57.3
    // high needs a row of 58 + margin.
    auto* delegate = static_cast<NotebookRowDelegate*>(list.itemDelegate());
    auto* rows = static_cast<NotebookRowsModel*>(list.model());
    std::string wrong;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row);
        const QRect drawn = list.visualRect(index);
        const NotebookRowPresentation shown = rows->presentation(index);
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.font = list.font();
        // Only the width of this rectangle is used, so its height of 100 does not matter.
        const QRect text = NotebookRowDelegate::textRect(QRect(0, 0, list.viewport()->width(), 100),
                                                         shown.type, false);
        const auto document = delegate->document(shown, option, text.width());
        const int height =
            static_cast<int>(std::ceil(document->size().height())) + NotebookRowDelegate::margin;
        if (drawn.height() != height || drawn.width() != list.viewport()->width()) {
            wrong += std::to_string(row) + ": " + std::to_string(drawn.height()) + ", " +
                     std::to_string(height) + "; ";
        }
    }
    return wrong;
}

TEST_F(NotebookRowFieldsTest, RowsFitTheirTextAgainWhenTheWidthOrThePanesChange) {
    // Set before the window is made, so the window opens with this setting already on.
    defaults_.setValue("notebook.inspector", true);
    MainWindow& window = openWindow();
    window.resize(1060, 700);
    const auto deploy = notebook(
        "Deploy", {{NotebookRowType::note, paragraph(40)},
                   {NotebookRowType::command,
                    "ssh deploy@web1.example.com 'sudo systemctl restart nginx && sudo "
                    "journalctl -u nginx --since \"10 minutes ago\" --no-pager | tail -n 50'"},
                   {NotebookRowType::note, "short"}});
    NotebookEditorView* editor = openNotebook(deploy);
    ASSERT_NE(editor, nullptr);
    std::string wrong;
    // Fetches the editor again on each try, since navigating away and back can replace it. Returns
    // false while there is none, and keeps the last mismatch for the failure message.
    const auto fitting = [&] {
        if (window.notebooksPageView()->editor() == nullptr) {
            return false;
        }
        wrong = rowsNotFittingTheirText(*window.notebooksPageView()->editor()->rowList());
        return wrong.empty();
    };
    ASSERT_TRUE(eventually(fitting)) << wrong;

    // Going to search and back to the notebook, closing the placeholders pane, and resizing wider
    // and then narrower each change the list's width. The rows must fit their text again after
    // each one.
    window.model().setSelectedItem(NavigationItem::search());
    ASSERT_TRUE(eventually([&] { return window.historyPane() != nullptr; }));
    ASSERT_NE(openNotebook(deploy), nullptr);
    EXPECT_TRUE(eventually(fitting)) << "back from History: " << wrong;

    window.notebooksPageView()->editor()->placeholdersToggle()->click();
    EXPECT_TRUE(eventually(fitting)) << "the pane closed: " << wrong;
    window.resize(1300, 700);
    EXPECT_TRUE(eventually(fitting)) << "wider: " << wrong;
    window.resize(1000, 700);
    EXPECT_TRUE(eventually(fitting)) << "narrower: " << wrong;
}

}  // namespace
