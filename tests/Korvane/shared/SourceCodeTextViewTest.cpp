/*
 * Tests SourceCodeTextView, a code view built from a text, an optional text shown in its place
 * when it is empty, and a clock that times the copy checkmark. The tests drive it through its copy
 * button, keyboard shortcuts and mouse, then read the system clipboard and the view's copied()
 * state. A ManualClock lets each test step time forward instead of waiting. The helper
 * expectCopiesOf checks that every way of copying yields the stored characters, and it runs both
 * on a bare view and on the command block inside ExplainCommandSheet.
 */
#include "Korvane/shared/views/SourceCodeTextView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>

#include "Korvane/inspector/views/ExplainCommandSheet.h"
#include "inspector/FakeLanguageModel.h"
#include "main/GuiTestSupport.h"
#include "shared/StoredTexts.h"

using namespace korvane;
using namespace std::chrono_literals;

TEST(SourceCodeTextView, ButtonCopiesExactlyTheTextAndShowsTheCheckmark) {
    ManualClock clock;
    // Runs once with a command holding markup, quotes and a line break, and once with an empty
    // text: the empty case shows the placeholder but must copy the empty text, not the
    // placeholder.
    for (const QString& text : {QString("ls -la '<b>x</b>'\n  | wc -l"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        // Seeding the clipboard with other text gives the empty case meaning: a click that wrote
        // nothing would leave "before" there and fail the check.
        QGuiApplication::clipboard()->setText("before");
        SourceCodeTextView view(text, QString("[command is empty]"), clock);
        EXPECT_EQ(view.textArea()->toPlainText(), text.isEmpty() ? "[command is empty]" : text);
        EXPECT_FALSE(view.copied());
        QTest::mouseClick(view.copyButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_TRUE(view.copied());
        // Together with the next test, this pins the checkmark's life at 1500 ms from the first
        // press.
        clock.advance(1500ms);
        EXPECT_FALSE(view.copied());
    }
}

TEST(SourceCodeTextView, SecondPressDoesNotExtendTheCheckmark) {
    ManualClock clock;
    // std::nullopt: no placeholder text is given.
    SourceCodeTextView view("make", std::nullopt, clock);
    view.copyButton()->click();
    clock.advance(1000ms);
    // Clearing first shows that the second press really wrote to the clipboard again.
    QGuiApplication::clipboard()->clear();
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "make") << "copied again";
    // The second press does not restart the timer: 1000 + 499 ms after the first press the
    // checkmark is still shown, and one more millisecond, 1500 in all, hides it.
    EXPECT_TRUE(view.copied());
    clock.advance(499ms);
    EXPECT_TRUE(view.copied());
    clock.advance(1ms);
    EXPECT_FALSE(view.copied());
}

TEST(SourceCodeTextView, AccessibilityHintIsTheFirstEightyCharacters) {
    // Three code units per group; 90 groups expect a hint of 80 groups, 240 units, so the cut
    // counts whole groups, not code units.
    const QString accent = QString("e") + QChar(0x0301) + QChar(0x0308);
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    // The family case expects 80 of 100 repeats and the mixed case 40 of 50 pairs, that is 80
    // items, so each multi-unit sequence counts as one character and no cut splits one.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    struct Case {
        const char* name;
        QString text;
        QString hint;
    };
    const Case cases[] = {
        {"200 characters", QString(200, 'a'), QString(80, 'a')},
        {"10 characters", "0123456789", "0123456789"},
        {"emoji", family.repeated(100), family.repeated(80)},
        {"families and flags", (family + flag).repeated(50), (family + flag).repeated(40)},
        {"combining accents", accent.repeated(90), accent.repeated(80)},
        {"empty", "", ""},
        {"a million characters", QString(1'000'000, 'b'), QString(80, 'b')},
    };
    for (const auto& [name, text, hint] : cases) {
        SCOPED_TRACE(name);
        // The same hint is checked from codeBlockHint and as the copy button's accessible
        // description, so the view uses that cut.
        EXPECT_EQ(codeBlockHint(text), hint);
        SourceCodeTextView view(text);
        EXPECT_EQ(view.copyButton()->accessibleDescription(), hint);
    }
    // The accessible name and tooltip stay fixed whatever the text; only the description carries
    // it.
    SourceCodeTextView view("x");
    EXPECT_EQ(view.copyButton()->accessibleName(), "Copy to Clipboard");
    EXPECT_EQ(view.copyButton()->toolTip(), "Copy to Clipboard");
}

TEST(SourceCodeTextView, KeyboardSelectionCopiesOnlyTheSelection) {
    SourceCodeTextView view("git push origin main");
    view.show();
    view.activateWindow();
    // Key events reach the text area only once the window is active and the area has focus;
    // asserting both makes a setup failure show here rather than as a wrong copy.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.textArea()->setFocus();
    ASSERT_TRUE(view.textArea()->hasFocus());
    QGuiApplication::clipboard()->clear();
    // Home and then three Shift+Right select "git", the first three characters; Ctrl+C must copy
    // just those, and the selection must still be there afterwards.
    QTest::keyClick(view.textArea(), Qt::Key_Home);
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(view.textArea(), Qt::Key_Right, Qt::ShiftModifier);
    }
    QTest::keyClick(view.textArea(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "git");
    EXPECT_EQ(view.textArea()->textCursor().selectedText(), "git");
}

namespace {

// Ctrl+A and Ctrl+C, a selection from one word to another and a double-clicked word in `area`
// copy the stored characters.
void expectCopiesOf(CodeTextArea& area, const korvane::testing::StoredText& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    area.setFocus();
    clipboard->clear();
    QTest::keyClick(&area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toUtf8(), text.stored.toUtf8()) << "Ctrl+A, Ctrl+C";

    // Positions come from the shown text, not the stored one, since the view may show it
    // otherwise; first is searched forward and last backward, so a repeated word still gives a
    // span from one to the other.
    const QString shown = area.toPlainText();
    const qsizetype first = shown.indexOf(text.first);
    const qsizetype last = shown.lastIndexOf(text.last);
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    QTextCursor cursor(area.document());
    cursor.setPosition(static_cast<int>(first));
    // The anchor stays at the start of the first word while the cursor moves to the end of the
    // last, selecting everything between.
    cursor.setPosition(static_cast<int>(last + text.last.size()), QTextCursor::KeepAnchor);
    area.setTextCursor(cursor);
    clipboard->clear();
    QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toUtf8(), korvane::testing::storedBetween(text).toUtf8())
        << "from one word to another";

    // One past the start of the last word puts the cursor inside it, so the double-click below
    // lands on that word and not on the space before it.
    cursor.setPosition(static_cast<int>(last + 1));
    area.setTextCursor(cursor);
    // A word on a very long line may lie outside the viewport; scrolling to the cursor and
    // processing events lets cursorRect give its place on screen.
    area.ensureCursorVisible();
    QApplication::processEvents();
    clipboard->clear();
    // The double-click goes to the viewport, which receives the scroll area's mouse events, at the
    // centre of the cursor's rectangle.
    QTest::mouseDClick(area.viewport(), Qt::LeftButton, {}, area.cursorRect(cursor).center());
    QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toUtf8(), text.last.toUtf8()) << "a double-clicked word";
}

}  // namespace

// The inspector's command block and the explanation sheet's show line ends, direction controls,
// right-to-left words and very long lines otherwise than they are stored; every copy gives the
// stored characters.
TEST(SourceCodeTextView, CodeBlockCopiesTheStoredText) {
    ManualClock clock;
    for (const auto& text : korvane::testing::storedTexts()) {
        SCOPED_TRACE(text.name);
        {
            SourceCodeTextView view(text.stored, std::nullopt, clock);
            view.resize(500, 300);
            korvane::testing::showActive(view);
            expectCopiesOf(*view.textArea(), text);
        }
        korvane::testing::FakeLanguageModel model;
        ExplainCommandSheet sheet(text.stored, model, nullptr, clock);
        sheet.resize(600, 500);
        korvane::testing::showActive(sheet);
        expectCopiesOf(*sheet.commandBlock()->textArea(), text);
        // Closes the sheet before it is destroyed at the end of the iteration.
        sheet.reject();
    }
}

// A line that starts with a right-to-left word still reads left to right, as the History list
// shows it: "שלום עולם > hello.txt" is not drawn "hello.txt < שלום עולם".
TEST(SourceCodeTextView, ALineThatStartsRightToLeftKeepsItsWrittenOrder) {
    SourceCodeTextView view(QString::fromUtf8("שלום עולם > hello.txt"));
    view.resize(500, 100);
    korvane::testing::showActive(view);
    CodeTextArea* area = view.textArea();
    // Positions are looked up in the shown text, because the view may show it otherwise than
    // stored.
    const QString shown = area->toPlainText();
    QTextCursor cursor(area->document());
    cursor.setPosition(static_cast<int>(shown.indexOf(QString::fromUtf8("שלום"))));
    const int hebrew = area->cursorRect(cursor).x();
    cursor.setPosition(static_cast<int>(shown.indexOf("hello")));
    const int latin = area->cursorRect(cursor).x();
    // With the line laid out left to right, the cursor before the Hebrew word lies left of the one
    // before "hello".
    EXPECT_LT(hebrew, latin) << "the Hebrew words on the left, where they are written";
}
