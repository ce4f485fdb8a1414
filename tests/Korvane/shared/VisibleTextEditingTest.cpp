/*
 * Tests VisibleTextEditing, which attaches to a QLineEdit and keeps two texts: the stored one,
 * read by text() and sent with textEdited, and the shown one in the line edit, where a direction
 * control is written out as its code. Each case sets a stored start, shows the edit with focus,
 * performs one edit through keys, the clipboard or the edit's own slots, and then compares the
 * stored text, the shown text, the last textEdited value and, for copy and cut, the clipboard.
 */
#include "Korvane/shared/views/VisibleTextEditing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "main/GuiTestSupport.h"

using namespace korvane;

// A search field shows "a\u202Eb" as "a<U+202E>b" and edits it as the user sees it: the
// written control stands for its one character, so that the search keeps exactly the
// characters the user did not touch, and what the user types goes in as typed.
TEST(VisibleTextEditingTest, EditsTheShownTextAndKeepsTheStoredOneExact) {
    // Shown as 1 + 8 + 1 characters: position 1 is just before the written control, positions 2 to
    // 8 are inside it, and 9 is just after it.
    const QString stored = QString::fromUtf8("a\u202Eb");  // shown "a<U+202E>b", 10 long
    const struct {
        const char* name;
        QString start;
        std::function<void(QLineEdit&)> edit;
        QString stored;
        QString shown;
        QString copied;
    } cases[] = {
        {"typed at the end",
         stored,
         [](QLineEdit& edit) {
             edit.end(false);
             QTest::keyClicks(&edit, "x");
         },
         QString::fromUtf8("a\u202Ebx"),
         "a<U+202E>bx",
         {}},
        {"typed before the control",
         stored,
         [](QLineEdit& edit) {
             edit.setCursorPosition(1);
             QTest::keyClicks(&edit, "<");
         },
         QString::fromUtf8("a<\u202Eb"),
         "a<<U+202E>b",
         {}},
        {"typed inside the written control lands after it",
         stored,
         [](QLineEdit& edit) {
             // Position 5 is inside the written form; the typed x goes in after the control, not
             // into its code.
             edit.setCursorPosition(5);
             QTest::keyClicks(&edit, "x");
         },
         QString::fromUtf8("a\u202Exb"),
         "a<U+202E>xb",
         {}},
        {"Backspace after the control removes it whole",
         stored,
         [](QLineEdit& edit) {
             // From just after the control, one Backspace removes all eight shown characters and
             // the one stored character behind them.
             edit.setCursorPosition(9);
             QTest::keyClick(&edit, Qt::Key_Backspace);
         },
         "ab",
         "ab",
         {}},
        {"Delete before the control removes it whole",
         stored,
         [](QLineEdit& edit) {
             // From just before the control, one Delete likewise removes it whole.
             edit.setCursorPosition(1);
             QTest::keyClick(&edit, Qt::Key_Delete);
         },
         "ab",
         "ab",
         {}},
        {"a pasted control is shown written",
         stored,
         [](QLineEdit& edit) {
             // A control that arrives by paste is written out too, while the stored text keeps the
             // character itself.
             QApplication::clipboard()->setText(QString::fromUtf8("\u2067q"));
             edit.end(false);
             edit.paste();
         },
         QString::fromUtf8("a\u202Eb\u2067q"),
         "a<U+202E>b<U+2067>q",
         {}},
        {"the written form typed by hand stays text",
         "",
         [](QLineEdit& edit) { QTest::keyClicks(&edit, "<U+202E>"); },
         "<U+202E>",
         "<U+202E>",
         {}},
        {"Copy gives the exact characters", stored,
         [](QLineEdit& edit) {
             edit.selectAll();
             QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
         },
         stored, "a<U+202E>b", stored},
        {"Cut of part of the control takes it whole", stored,
         [](QLineEdit& edit) {
             // Selecting 0 to 4 covers a and part of the written control; the cut widens to the
             // whole control, so the clipboard gets the two stored characters and only b is left.
             edit.setSelection(0, 4);
             QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
         },
         "b", "b", QString::fromUtf8("a\u202E")},
        {"the clear button", stored, [](QLineEdit& edit) { edit.clear(); }, "", "", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QLineEdit edit;
        VisibleTextEditing editing(edit);
        editing.setText(test.start);
        // The spy is attached after setText, so only signals from the edit below are counted.
        QSignalSpy edited(&editing, &VisibleTextEditing::textEdited);
        korvane::testing::showActive(edit);
        edit.setFocus();
        // The clipboard is cleared so that cases expecting a copy see only what the edit put
        // there.
        QApplication::clipboard()->clear();
        test.edit(edit);
        EXPECT_EQ(editing.text(), test.stored);
        EXPECT_EQ(edit.text(), test.shown);
        // Only cases that change the stored text require a textEdited, and its last value must be
        // the new stored text.
        if (test.stored != test.start) {
            ASSERT_GE(edited.count(), 1);
            EXPECT_EQ(edited.last().value(0).toString(), test.stored);
        }
        if (!test.copied.isEmpty()) {
            EXPECT_EQ(QApplication::clipboard()->text(), test.copied);
        }
    }
}
