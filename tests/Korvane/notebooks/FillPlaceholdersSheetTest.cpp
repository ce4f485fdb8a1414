// The Fill In Placeholders sheet on the real widgets: its fields, its preview, Copy on Return
// and Cancel on Escape, and the row menu's "Fill & Copy…" that opens it.

#include "Korvane/notebooks/views/FillPlaceholdersSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/shared/views/SourceCodeTextView.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

using Values = std::map<std::string, std::string>;

// Keeps a shown, active plain window as the parent of every sheet, since the sheet is window-modal
// to it.
class FillPlaceholdersSheetTest : public ::testing::Test {
  protected:
    FillPlaceholdersSheetTest() {
        window_.resize(600, 400);
        korvane::testing::showActive(window_);
    }

    // Opens the sheet through its own present and waits until it is exposed, so key clicks and
    // focus reach it.
    FillPlaceholdersSheet* present(const QString& command, const Values& values) {
        FillPlaceholdersSheet* sheet = FillPlaceholdersSheet::present(command, values, &window_);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return sheet;
    }
    // The field labels in field order. Each must be plain text, so a name is never read as markup,
    // and must equal its field's accessible name.
    static QStringList labels(FillPlaceholdersSheet& sheet) {
        QStringList texts;
        for (QLineEdit* field : sheet.fields()) {
            auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
            auto* label = qobject_cast<QLabel*>(form->labelForField(field));
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(field->accessibleName(), label->text());
            texts.push_back(label->text());
        }
        return texts;
    }
    // The texts of the fields in field order.
    static QStringList texts(FillPlaceholdersSheet& sheet) {
        QStringList values;
        for (QLineEdit* field : sheet.fields()) {
            values.push_back(field->text());
        }
        return values;
    }

    QWidget window_;
};

TEST_F(FillPlaceholdersSheetTest, FieldsFollowTheNamesWithThePrefillAndTypingFillsThePreview) {
    // host appears twice but gets one field, and the spaces of {{ user }} are trimmed. Only the
    // exact key "host" prefills; "HOST" and "other" are ignored. With user empty, the spaces on
    // both sides of it stay: "ssh web0 -l  && ping web0".
    FillPlaceholdersSheet* sheet =
        present("ssh {{host}} -l {{ user }} && ping {{host}}",
                {{"host", "web0"}, {"HOST", "no"}, {"other", "never shown"}});
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(labels(*sheet), (QStringList{"host", "user"}));
    EXPECT_EQ(texts(*sheet), (QStringList{"web0", ""}));
    EXPECT_EQ(sheet->preview()->text(), "ssh web0 -l  && ping web0");
    QTest::keyClicks(sheet->fields()[1], "root");
    EXPECT_EQ(sheet->preview()->text(), "ssh web0 -l root && ping web0");
    sheet->fields()[0]->selectAll();
    // Selecting all first makes the typing replace web0. The typed braces stay in the preview as
    // text and are not filled again.
    QTest::keyClicks(sheet->fields()[0], "{{user}}");
    EXPECT_EQ(sheet->preview()->text(), "ssh {{user}} -l root && ping {{user}}")
        << "values are inserted literally";
    sheet->reject();
}

// A long command's preview shows ten lines and scrolls to the rest, each value typed shown in
// it, the last line included: the sheet stays its size, whatever the command's length.
TEST_F(FillPlaceholdersSheetTest, ALongCommandsPreviewShowsTenLinesAndScrollsToTheEnd) {
    // Two thousand echo lines, then a placeholder on the last line, so the typed value shows at
    // the very end of a long text.
    QString command;
    for (int line = 0; line < 2000; ++line) {
        command += QStringLiteral("echo step %1\n").arg(line);
    }
    command += QStringLiteral("ssh {{host}}");
    FillPlaceholdersSheet* sheet = present(command, {});
    QTest::keyClicks(sheet->fields()[0], "web9");
    CodeTextArea* area = sheet->preview()->textArea();
    EXPECT_TRUE(area->fullText().endsWith("ssh web9"));
    // The sheet must stay under twice the window's height even though the command has two thousand
    // lines.
    EXPECT_LT(sheet->height(), 2 * window_.height());
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(area->font());
    // The viewport must be lower than eleven line spacings (plus two pixels), so it shows about
    // ten lines at most.
    EXPECT_LT(area->viewport()->height(), 11 * metrics.lineSpacing() + 2);
    area->setFocus();
    // Ctrl+End moves the caret to the end. The cursor rectangle at the document's end must then
    // lie inside the viewport, so the last line is reachable by scrolling.
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTextCursor end(area->document());
    end.movePosition(QTextCursor::End);
    EXPECT_TRUE(area->viewport()->rect().contains(area->cursorRect(end)));
    EXPECT_EQ(area->document()->lastBlock().text(), "ssh web9");
    sheet->reject();
}

TEST_F(FillPlaceholdersSheetTest, ReturnCopiesTheFilledCommandAndCloses) {
    QGuiApplication::clipboard()->setText("before");
    // QPointer turns null once the sheet is deleted, which is how the test sees it gone after
    // Return.
    QPointer<FillPlaceholdersSheet> sheet = present("ssh {{host}}{{ user }}", {{"host", "web0"}});
    QLineEdit* host = sheet->fields()[0];
    EXPECT_TRUE(sheet->copyButton()->isDefault());
    host->setFocus();
    // Selecting all makes the typing replace the prefilled web0.
    host->selectAll();
    QTest::keyClicks(host, "web1");
    // The user's value stays empty on purpose.
    sheet->allowEmptyValues()->setChecked(true);
    // Return in a field presses the default button, Copy. The user placeholder is empty, so the
    // copy is "ssh web1".
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ssh web1");
    EXPECT_TRUE(eventually([&] { return sheet.isNull(); })) << "closed and gone";
}

TEST_F(FillPlaceholdersSheetTest, EscapeLeavesTheClipboardAsItWas) {
    QGuiApplication::clipboard()->setText("before");
    QPointer<FillPlaceholdersSheet> sheet = present("ssh {{host}}", {});
    QTest::keyClicks(sheet->fields()[0], "web1");
    // Escape rejects the sheet, which then goes away, and nothing is copied.
    QTest::keyClick(sheet->fields()[0], Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return sheet.isNull(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(FillPlaceholdersSheetTest, NamesAreCaseSensitiveAndABlankPlaceholderGetsNoField) {
    // Host and host are two fields and neither matches the key HOST, so both start empty. The
    // blank {{  }} gets no field and stays as written, so the preview is echo, three spaces, then
    // {{  }}.
    FillPlaceholdersSheet* sheet = present("echo {{Host}} {{host}} {{  }}", {{"HOST", "x"}});
    EXPECT_EQ(labels(*sheet), (QStringList{"Host", "host"}));
    EXPECT_EQ(texts(*sheet), (QStringList{"", ""}));
    EXPECT_EQ(sheet->preview()->text(), "echo   {{  }}");
    sheet->reject();

    // An empty filled command shows the empty text and still copies (an empty text) once
    // the user confirms it.
    QGuiApplication::clipboard()->setText("before");
    sheet = present("{{host}}", {});
    // A command that fills to nothing shows this text in the preview instead of an empty area.
    EXPECT_EQ(sheet->preview()->textArea()->toPlainText(), "[command is empty]");
    // The only field is empty, so copying needs the confirmation first. The clipboard then holds
    // the empty text, not "before".
    sheet->allowEmptyValues()->setChecked(true);
    sheet->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// An empty value makes a different command: Copy (and Return) wait until it is filled in or
// the user confirms copying with empty values.
TEST_F(FillPlaceholdersSheetTest, AnEmptyValueHoldsCopyUntilFilledOrConfirmed) {
    QGuiApplication::clipboard()->setText("before");
    QPointer<FillPlaceholdersSheet> sheet =
        present("ssh deploy@{{host}} -p {{port}} uptime", {{"host", "web-01"}});
    QLineEdit* port = sheet->fields()[1];
    port->setFocus();
    EXPECT_FALSE(sheet->copyButton()->isEnabled());
    EXPECT_TRUE(sheet->allowEmptyValues()->isVisibleTo(sheet));
    // Return while Copy is disabled neither copies nor closes the sheet.
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());

    // Filling the last empty field enables Copy and hides the checkbox; clearing it again disables
    // Copy.
    QTest::keyClicks(port, "2222");
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    EXPECT_FALSE(sheet->allowEmptyValues()->isVisibleTo(sheet));
    port->selectAll();
    QTest::keyClick(port, Qt::Key_Backspace);
    EXPECT_FALSE(sheet->copyButton()->isEnabled());

    // Checking the box enables Copy with port still empty, which leaves two spaces where the port
    // stood.
    sheet->allowEmptyValues()->setChecked(true);
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    sheet->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ssh deploy@web-01 -p  uptime");
}

// Runs `pick` on the context menu that the next call opens.
void onMenu(std::function<void(QMenu&)> pick) {
    // The zero timer fires once events are processed, by then inside the menu that the caller's
    // next call opens. The menu found as the active popup is handed to pick and then closed. With
    // no popup open, nothing happens.
    QTimer::singleShot(0, [pick = std::move(pick)] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            pick(*menu);
            menu->close();
        }
    });
}

// The entries as shown ("&&" shows as "&").
QStringList titles(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        // Menu texts double a literal "&". Undoing that lets the test compare "Fill & Copy…" as
        // the user sees it.
        texts.push_back(action->text().replace("&&", "&"));
    }
    return texts;
}

TEST_F(FillPlaceholdersSheetTest, TheCommandMenuOffersFillAndCopyWhenTheRawTextHasPlaceholders) {
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    ASSERT_TRUE(eventually([&] { return notebooks.isLoaded(); }));
    NotebookStore& store = notebooks.store();
    auto notebook = std::make_shared<Notebook>("Deploy");
    // One change inserts the notebook, its two rows with orders 0 and 1, and the host placeholder
    // with the value web0.
    store.performChange([&] {
        store.insert(notebook);
        int order = 0;
        for (const auto* text : {"ssh {{ host }}", "ls"}) {
            auto row = std::make_shared<NotebookRow>(order++, text, NotebookRowType::command);
            store.insert(row);
            row->setNotebook(notebook);
        }
        auto host = std::make_shared<Placeholder>("host", "web0");
        store.insert(host);
        host->setNotebook(notebook);
    });
    auto editor = std::make_unique<NotebookEditorView>(store, notebook, &window_);
    editor->resize(600, 400);
    editor->show();
    QListView* list = editor->rowList();
    // The centre of a row's rectangle, where that row's context menu is asked for.
    const auto menuAt = [&](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };

    QStringList shown;
    onMenu([&](QMenu& menu) { shown = titles(menu); });
    // The ls row has no placeholder, so its menu offers only Copy.
    emit list->customContextMenuRequested(menuAt(1));
    EXPECT_EQ(shown, (QStringList{"Copy"}));

    onMenu([&](QMenu& menu) {
        shown = titles(menu);
        // Entry 1 is Fill & Copy…, which opens the sheet as a child of the editor.
        menu.actions().at(1)->trigger();
    });
    emit list->customContextMenuRequested(menuAt(0));
    EXPECT_EQ(shown, (QStringList{"Copy", "Fill & Copy…"}));
    auto* sheet = editor->findChild<FillPlaceholdersSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().commandTemplate(), "ssh {{ host }}") << "the raw text, braces kept";
    // The host field is prefilled from the notebook's placeholder value.
    EXPECT_EQ(texts(*sheet), (QStringList{"web0"}));
    sheet->reject();
    // Destroys the editor and its sheet while the store they use still exists.
    editor.reset();
}

// No copy of a command leaves a gap where a placeholder stood without a value: the preview's
// button waits as Copy does, a row shows such a placeholder as its name, and the row's own
// Copy button and menu entry ask for the value in the sheet first.
TEST_F(FillPlaceholdersSheetTest, EveryCopyOfACommandFollowsTheSheetsRule) {
    QGuiApplication::clipboard()->setText("before");
    QPointer<FillPlaceholdersSheet> sheet =
        present("ssh {{user}}@web1.example.com 'sudo systemctl restart {{ service }}'", {});
    // The preview's own copy button follows the same rule as Copy: it is disabled while user and
    // service are empty, so clicking it copies nothing.
    QToolButton* previewCopy = sheet->preview()->copyButton();
    EXPECT_FALSE(previewCopy->isEnabled());
    QTest::mouseClick(previewCopy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    sheet->allowEmptyValues()->setChecked(true);
    EXPECT_TRUE(previewCopy->isEnabled()) << "once the user confirms empty values";
    sheet->reject();

    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    ASSERT_TRUE(eventually([&] { return notebooks.isLoaded(); }));
    NotebookStore& store = notebooks.store();
    auto notebook = std::make_shared<Notebook>("Deploy");
    store.performChange([&] {
        store.insert(notebook);
        auto row = std::make_shared<NotebookRow>(0, "ssh {{user}}@{{host}} -p {{port}} uptime",
                                                 NotebookRowType::command);
        store.insert(row);
        row->setNotebook(notebook);
        auto fetch = std::make_shared<NotebookRow>(1, "scp {{user}}@{{host}}:run.log .",
                                                   NotebookRowType::command);
        store.insert(fetch);
        fetch->setNotebook(notebook);
        // user has a value and host has an empty one; port has no placeholder at all.
        for (const auto& [name, value] : Values{{"user", "deploy"}, {"host", ""}}) {
            auto placeholder = std::make_shared<Placeholder>(name, value);
            store.insert(placeholder);
            placeholder->setNotebook(notebook);
        }
    });
    auto editor = std::make_unique<NotebookEditorView>(store, notebook, &window_);
    editor->resize(600, 400);
    editor->show();
    NotebookRowList* list = editor->rowList();
    QApplication::processEvents();
    const QModelIndex index = list->model()->index(0, 0);
    // The row's accessible text fills in user. It shows host, whose value is empty, and port,
    // which has no placeholder, by their names.
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
              "ssh deploy@{{host}} -p {{port}} uptime");

    const QRect row = list->visualRect(index);
    // The copy button the delegate draws over the row, clicked at its centre.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      NotebookRowDelegate::copyButtonRect(row).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    sheet = editor->findChild<FillPlaceholdersSheet*>();
    ASSERT_FALSE(sheet.isNull()) << "the sheet asks for the values";
    // Fields user, host and port, with only user prefilled.
    EXPECT_EQ(texts(*sheet), (QStringList{"deploy", "", ""}));
    // Focus lands on host, index 1, the first field without a value.
    EXPECT_TRUE(eventually([&] { return QApplication::focusWidget() == sheet->fields()[1]; }))
        << "the caret waits in the first field without a value";
    sheet->reject();
    ASSERT_TRUE(eventually([&] { return sheet.isNull(); }));

    // Entry 0 of the row's menu, Copy, also opens the sheet instead of copying.
    onMenu([&](QMenu& menu) { menu.actions().at(0)->trigger(); });
    emit list->customContextMenuRequested(row.center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    sheet = editor->findChild<FillPlaceholdersSheet*>();
    ASSERT_FALSE(sheet.isNull());
    sheet->reject();
    ASSERT_TRUE(eventually([&] { return sheet.isNull(); }));

    // Ctrl+C on the selected row, as its Copy button.
    korvane::testing::showActive(window_);
    list->setFocus();
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Ctrl+C acts as the row's Copy button and opens the sheet for that row's raw text.
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "no gap copied";
    sheet = editor->findChild<FillPlaceholdersSheet*>();
    ASSERT_FALSE(sheet.isNull()) << "Ctrl+C asks for the values too";
    EXPECT_EQ(sheet->model().commandTemplate(), "ssh {{user}}@{{host}} -p {{port}} uptime");
    sheet->reject();
    ASSERT_TRUE(eventually([&] { return sheet.isNull(); }));

    // Several rows: the sheet fills them all, as they are copied, one a line.
    QApplication::setActiveWindow(&window_);
    list->setFocus();
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() == list; }));
    // Rows 0 and 1 are selected together.
    list->selectionModel()->select(
        QItemSelection(list->model()->index(0, 0), list->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "no gap copied";
    sheet = editor->findChild<FillPlaceholdersSheet*>();
    ASSERT_FALSE(sheet.isNull()) << "Ctrl+C on several rows asks for the values too";
    // The two rows' texts joined by a newline form the template. Placeholders the two rows share
    // get one field each: user, host, port.
    EXPECT_EQ(sheet->model().commandTemplate(),
              "ssh {{user}}@{{host}} -p {{port}} uptime\nscp {{user}}@{{host}}:run.log .");
    EXPECT_EQ(texts(*sheet), (QStringList{"deploy", "", ""}));
    sheet->reject();
    editor.reset();
}

}  // namespace
