#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/views/LinePieces.h"
#include "notebooks/NotebookTestStore.h"
#include "shared/GraphemeStarts.h"

using namespace korvane;

namespace {

// A command row's field over a command of a million characters in one word: what it lays out,
// what it holds, and what a user's edits make of the row.
class NotebookRowEditorPiecesTest : public ::testing::Test {
  protected:
    std::shared_ptr<NotebookRow> commandRow(const std::string& text) {
        auto notebook = store_.notebook("Long");
        auto row = std::make_shared<NotebookRow>(0, text, NotebookRowType::command);
        store_.store().insert(row);
        row->setNotebook(notebook);
        return row;
    }

    // The field over `row`, shown and drawn.
    std::unique_ptr<NotebookRowEditor> shownField(const std::shared_ptr<NotebookRow>& row) {
        auto field = std::make_unique<NotebookRowEditor>(store_.store(), row);
        field->resize(600, 300);
        field->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(field.get()));
        field->repaint();
        return field;
    }

    korvane::testing::NotebookTestStore store_;
};

// The characters of the paragraphs the field has laid out.
qsizetype laidOutCharacters(const QTextDocument& document) {
    qsizetype characters = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0) {
            characters += block.length();
        }
    }
    return characters;
}

QString asciiCommand() {
    return QStringLiteral("echo ") + QString(1'000'000, QLatin1Char('x'));
}

QString emojiCommand() {
    const QString family =
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString text = QStringLiteral("echo ");
    for (int turn = 0; text.size() + family.size() <= 1'000'000; ++turn) {
        text += turn % 2 == 0 ? family : flag;
    }
    return text;
}

// Every paragraph of the field's document starts where a user-perceived character of `text`
// starts, and none is longer than a piece.
void expectPiecesAtCharacters(const QTextDocument& document, const QString& text) {
    const std::vector<bool> starts = korvane::testing::graphemeStarts(text);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int start = line_pieces::textPosition(document, block.position());
        ASSERT_TRUE(starts[static_cast<size_t>(start)])
            << "a piece starts inside a character at " << start;
        // A piece grows by what is typed into it.
        ASSERT_LE(block.length() - 1, 2 * line_pieces::pieceLength);
    }
}

}  // namespace

// Opened on the command, the field lays out only the pieces in sight, before and after its
// caret blinked for a while, and holds the whole command: copied whole, it is the command.
TEST_F(NotebookRowEditorPiecesTest, AMillionCharacterCommandIsLaidOutOnlyWhereItIsInSight) {
    for (const QString& command : {asciiCommand(), emojiCommand()}) {
        SCOPED_TRACE(command.left(6).toStdString());
        const auto row = commandRow(command.toStdString());
        const auto field = shownField(row);
        field->setFocus();
        QTest::qWait(1200);
        EXPECT_GT(laidOutCharacters(*field->document()), 0);
        EXPECT_LE(laidOutCharacters(*field->document()), 3 * line_pieces::pieceLength);
        EXPECT_GT(field->document()->blockCount(), command.size() / line_pieces::pieceLength);
        expectPiecesAtCharacters(*field->document(), command);
        field->selectAll();
        field->copy();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == command);
    }
}

// Pasted into an empty command row, a command of a million characters is held in pieces, the
// row stores it exactly, and typing at a piece's edges changes the row as it changes the line.
TEST_F(NotebookRowEditorPiecesTest, APastedMillionCharacterCommandIsStoredExactlyAndEdited) {
    const auto row = commandRow("");
    const auto field = shownField(row);
    field->setFocus();
    const QString command = asciiCommand();
    QGuiApplication::clipboard()->setText(command);
    field->paste();
    field->repaint();
    ASSERT_EQ(row->text(), command.toStdString());
    // The pieces at the caret, at the text's end, and those laid out before the paste.
    EXPECT_LE(laidOutCharacters(*field->document()), 8 * line_pieces::pieceLength);
    expectPiecesAtCharacters(*field->document(), command);

    // Backspace at the start of the second piece takes the character before it; Delete at the
    // first piece's end the one after it.
    const QTextBlock second = field->document()->firstBlock().next();
    ASSERT_TRUE(line_pieces::continuesLine(second));
    const int boundary = line_pieces::textPosition(*field->document(), second.position());
    QTextCursor cursor(second);
    field->setTextCursor(cursor);
    QTest::keyClick(field.get(), Qt::Key_Backspace);
    QString expected = command;
    expected.remove(boundary - 1, 1);
    ASSERT_EQ(row->text(), expected.toStdString());
    cursor = QTextCursor(field->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    field->setTextCursor(cursor);
    QTest::keyClick(field.get(), Qt::Key_Delete);
    QTest::keyClicks(field.get(), QStringLiteral("ab"));
    expected.remove(boundary - 1, 1);
    expected.insert(boundary - 1, QStringLiteral("ab"));
    ASSERT_EQ(row->text(), expected.toStdString());
    // A line break typed inside a piece is one of the text.
    QTest::keyClick(field.get(), Qt::Key_Return, Qt::ControlModifier);
    expected.insert(boundary + 1, QLatin1Char('\n'));
    ASSERT_EQ(row->text(), expected.toStdString());

    // Another change of the row (an undo, another window) arrives with the caret kept.
    row->setText(command.toStdString());
    field->showRowText();
    field->selectAll();
    field->copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text() == command);
    expectPiecesAtCharacters(*field->document(), command);
}
