#include "Korvane/shared/views/SourceCodeTextView.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace korvane;
using namespace std::chrono_literals;

TEST(SourceCodeTextView, ButtonCopiesExactlyTheTextAndShowsTheCheckmark) {
    ManualClock clock;
    for (const QString& text : {QString("ls -la '<b>x</b>'\n  | wc -l"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        QGuiApplication::clipboard()->setText("before");
        SourceCodeTextView view(text, QString("[command is empty]"), clock);
        EXPECT_EQ(view.textArea()->toPlainText(), text.isEmpty() ? "[command is empty]" : text);
        EXPECT_FALSE(view.copied());
        QTest::mouseClick(view.copyButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_TRUE(view.copied());
        clock.advance(1500ms);
        EXPECT_FALSE(view.copied());
    }
}

TEST(SourceCodeTextView, SecondPressDoesNotExtendTheCheckmark) {
    ManualClock clock;
    SourceCodeTextView view("make", std::nullopt, clock);
    view.copyButton()->click();
    clock.advance(1000ms);
    QGuiApplication::clipboard()->clear();
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "make") << "copied again";
    EXPECT_TRUE(view.copied());
    clock.advance(499ms);
    EXPECT_TRUE(view.copied());
    clock.advance(1ms);
    EXPECT_FALSE(view.copied());
}

TEST(SourceCodeTextView, AccessibilityHintIsTheFirstEightyCharacters) {
    const QString accent = QString("e") + QChar(0x0301) + QChar(0x0308);
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    struct Case {
        const char* name;
        QString text;
        QString hint;
    };
    const Case cases[] = {
        {"200 characters", QString(200, 'a'), QString(80, 'a')},
        {"10 characters", "0123456789", "0123456789"},
        {"emoji", family.repeated(100), family.repeated(80)},
        {"combining accents", accent.repeated(90), accent.repeated(80)},
        {"empty", "", ""},
        {"a million characters", QString(1'000'000, 'b'), QString(80, 'b')},
    };
    for (const auto& [name, text, hint] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(codeBlockHint(text), hint);
        SourceCodeTextView view(text);
        EXPECT_EQ(view.copyButton()->accessibleDescription(), hint);
    }
    SourceCodeTextView view("x");
    EXPECT_EQ(view.copyButton()->accessibleName(), "Copy to Clipboard");
    EXPECT_EQ(view.copyButton()->toolTip(), "Copy to Clipboard");
}

TEST(SourceCodeTextView, KeyboardSelectionCopiesOnlyTheSelection) {
    SourceCodeTextView view("git push origin main");
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.textArea()->setFocus();
    ASSERT_TRUE(view.textArea()->hasFocus());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view.textArea(), Qt::Key_Home);
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(view.textArea(), Qt::Key_Right, Qt::ShiftModifier);
    }
    QTest::keyClick(view.textArea(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "git");
    EXPECT_EQ(view.textArea()->textCursor().selectedText(), "git");
}
