#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>
#include <vector>

#include "Korvane/notebooks/views/NotebookRowDelegate.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/views/CodeTextArea.h"
#include "notebooks/NotebookTestStore.h"

using namespace korvane;

namespace {

// One word of families and flags: every glyph of it comes from a colour emoji font, whose
// glyphs are decoded from pictures each time a line is shaped.
QString emojiWord(int sequences) {
    const QString family =
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString word = QStringLiteral("echo ");
    for (int sequence = 0; sequence < sequences; ++sequence) {
        word += sequence % 2 == 0 ? family : flag;
    }
    return word;
}

// The paragraphs laid out, and of those the ones that keep their shaped glyphs for drawing.
struct LaidOut {
    int paragraphs = 0;
    int keepingGlyphs = 0;
};

LaidOut laidOut(const QTextDocument& document) {
    LaidOut counted;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0) {
            ++counted.paragraphs;
            counted.keepingGlyphs += block.layout()->cacheEnabled() ? 1 : 0;
        }
    }
    return counted;
}

// A repaint, a caret blink included, draws what the last layout shaped: the paragraphs in
// sight keep their glyphs, in the command block and in a notebook row's field alike.
TEST(ShapedLinesKept, ParagraphsInSightAreDrawnFromTheirLayoutsGlyphs) {
    const QString word = emojiWord(2'000);
    CodeTextArea area;
    area.showText(word);
    area.resize(400, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.viewport()->repaint();
    const LaidOut inArea = laidOut(*area.document());
    EXPECT_GT(inArea.paragraphs, 1);
    EXPECT_EQ(inArea.keepingGlyphs, inArea.paragraphs);

    korvane::testing::NotebookTestStore store;
    auto row = std::make_shared<NotebookRow>(0, word.toStdString(), NotebookRowType::command);
    store.store().insert(row);
    row->setNotebook(store.notebook("Emoji"));
    NotebookRowEditor field(store.store(), row);
    field.resize(400, 300);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral("ab"));
    field.viewport()->repaint();
    const LaidOut inField = laidOut(*field.document());
    EXPECT_GT(inField.paragraphs, 1);
    EXPECT_EQ(inField.keepingGlyphs, inField.paragraphs);
    EXPECT_EQ(QString::fromStdString(row->text()), word + QStringLiteral("ab"));
}

// A field made at its row's size lays its text out at the width it shows it, before it shows,
// and showing it keeps those lines: it opens at its text's end with the caret in sight, as the
// caret's place is its text's end.
TEST(ShapedLinesKept, AFieldMadeAtItsSizeLaysItsLinesOutOnceWhereItShowsThem) {
    korvane::testing::NotebookTestStore store;
    auto row =
        std::make_shared<NotebookRow>(0, emojiWord(2'000).toStdString(), NotebookRowType::command);
    store.store().insert(row);
    row->setNotebook(store.notebook("Emoji"));
    NotebookRowEditor field(store.store(), row, nullptr, QSize(400, 150));
    // Each paragraph laid out before the field shows, with its lines' width.
    std::vector<std::pair<int, qreal>> laidOutBeforeShown;
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0) {
            // Moved aside: a line laid out again would stand where its layout puts it.
            block.layout()->lineAt(0).setPosition(QPointF(0, 0.25));
            laidOutBeforeShown.emplace_back(block.blockNumber(), block.layout()->lineAt(0).width());
        }
    }
    ASSERT_FALSE(laidOutBeforeShown.empty());

    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.viewport()->repaint();
    const qreal shownWidth = field.viewport()->width() - 2 * field.document()->documentMargin();
    for (const auto& [number, width] : laidOutBeforeShown) {
        SCOPED_TRACE(number);
        EXPECT_EQ(width, shownWidth);
        const QTextLayout* lines = field.document()->findBlockByNumber(number).layout();
        ASSERT_GT(lines->lineCount(), 0);
        EXPECT_EQ(lines->lineAt(0).position().y(), 0.25);
    }
    EXPECT_EQ(field.verticalScrollBar()->value(), field.verticalScrollBar()->maximum());
    EXPECT_TRUE(field.viewport()->rect().contains(field.cursorRect()));
}

// The command block's height at each width, asked narrowest last as a splitter drag asks it,
// is the height a block that was never measured gives: a text that went on below the cap at a
// wider width is not laid out there again, and still measured right where it is narrower.
TEST(ShapedLinesKept, ACappedBlockMeasuresEachWidthAsAFreshOne) {
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"emoji word", emojiWord(300)},
        {"short line", QStringLiteral("git status")},
        {"a few lines", QStringLiteral("make\nmake install\nmake clean")},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.name);
        CodeTextArea dragged;
        dragged.setMaximumLines(6);
        dragged.showText(text.text);
        for (const int width : {900, 600, 420, 300, 180, 90}) {
            CodeTextArea fresh;
            fresh.setMaximumLines(6);
            fresh.showText(text.text);
            EXPECT_EQ(dragged.heightForWidth(width), fresh.heightForWidth(width)) << width;
        }
    }
}

// Once placed, a block wants the height of its lines at the width it has, which its layout
// measured already, not at a width it never shows (which would lay its lines out once more).
TEST(ShapedLinesKept, APlacedBlockWantsItsHeightAtItsOwnWidth) {
    CodeTextArea area;
    area.setMaximumLines(6);
    area.showText(emojiWord(40));
    const int unplaced = area.sizeHint().height();
    EXPECT_EQ(unplaced, area.heightForWidth(area.sizeHint().width()));
    for (const int width : {900, 300, 120}) {
        area.resize(width, 100);
        EXPECT_EQ(area.sizeHint().height(), area.heightForWidth(width)) << width;
    }
    EXPECT_GT(area.heightForWidth(120), area.heightForWidth(900));
}

// A field's extent is kept for the list and the field to share, by text, type, font and width:
// any of them changed measures anew.
TEST(ShapedLinesKept, AFieldsExtentFollowsItsTextTypeFontAndWidth) {
    const QString text = emojiWord(120);
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 2);
    const auto extent = [&](const QString& shown, NotebookRowType type, const QFont& in,
                            int width) {
        return NotebookRowDelegate::fieldExtent(shown, type, in, width);
    };
    const auto wide = extent(text, NotebookRowType::command, font, 900);
    const auto narrow = extent(text, NotebookRowType::command, font, 200);
    EXPECT_LT(wide.height, narrow.height);
    EXPECT_EQ(extent(text, NotebookRowType::command, font, 900).height, wide.height);
    EXPECT_GT(extent(text, NotebookRowType::command, larger, 900).height, wide.height);
    EXPECT_LT(extent(QStringLiteral("ls"), NotebookRowType::command, font, 900).height,
              wide.height);
    // A link keeps one line, whatever its text.
    EXPECT_LT(extent(text, NotebookRowType::link, font, 200).height, narrow.height);
    EXPECT_FALSE(extent(text, NotebookRowType::link, font, 200).cut);
}

}  // namespace
