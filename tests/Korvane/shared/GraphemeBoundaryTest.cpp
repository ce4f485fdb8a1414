#include "KorvaneQtSupport/GraphemeBoundary.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <algorithm>

#include "Korvane/shared/views/CodeTextArea.h"
#include "shared/GraphemeStarts.h"

using namespace korvane;

namespace {

const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");

// `length` UTF-16 units of families and flags in turn, after `before`.
QString emojiWord(const QString& before, qsizetype length) {
    QString text = before;
    for (int turn = 0; text.size() + family.size() <= length; ++turn) {
        text += turn % 2 == 0 ? family : flag;
    }
    return text;
}

}  // namespace

// Every position asked about in a text of families, flags, marks and CR LF line ends gives the
// nearest boundary at or before it: never inside one of them.
TEST(GraphemeBoundary, NeverInsideAFamilyAFlagOrALetterWithMarks) {
    const QString flags = QString(flag).repeated(300);
    const QString marked = QStringLiteral("e\u0301\u0302x").repeated(200);
    for (const QString& text :
         {emojiWord(QStringLiteral("echo "), 2000), flags, marked, QStringLiteral("ab") + flags,
          QStringLiteral("ls\r\ncd\r\n\r\n") + marked}) {
        const std::vector<bool> starts = korvane::testing::graphemeStarts(text);
        qsizetype previous = 0;
        for (qsizetype position = 0; position <= text.size(); ++position) {
            if (starts[static_cast<size_t>(position)]) {
                previous = position;
            }
            ASSERT_EQ(graphemeBoundaryBefore(text, position), previous)
                << "at " << position << " of " << text.left(12).toStdString();
        }
    }
}

// A cluster longer than the stretch looked at (a letter with hundreds of marks) is cut where
// asked, though never inside a surrogate pair, and never before `earliest`.
TEST(GraphemeBoundary, AClusterLongerThanTheStretchIsCutWhereAsked) {
    const QString marks = QStringLiteral("a") + QString(QChar(0x0301)).repeated(1000);
    EXPECT_EQ(graphemeBoundaryBefore(marks, 600), 600);
    const QString pairs = QStringLiteral("a") + QStringLiteral("\U0001F3FB").repeated(500);
    EXPECT_EQ(graphemeBoundaryBefore(pairs, 602), 601);
    EXPECT_EQ(graphemeBoundaryBefore(family, 5, 3), 5);
}

// The inspector's block holds a line of a million characters of emoji sequences as pieces:
// each piece starts where a user-perceived character starts, none is longer than a piece, and
// none holds more than about a hundred pictures, which a layout measures one by one at some
// fifty times the cost of a letter: a piece of them costs what a few lines of them show.
TEST(GraphemeBoundary, TheCodeBlocksPiecesOfALongLineNeverSplitASequence) {
    const QString text = emojiWord(QStringLiteral("echo "), 1'000'000);
    CodeTextArea area;
    area.showText(text);
    QTextDocument& document = *area.document();
    ASSERT_GT(document.blockCount(), text.size() / CodeTextArea::pieceLength);
    const std::vector<bool> starts = korvane::testing::graphemeStarts(text);
    qsizetype shown = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        ASSERT_EQ(area.shownPosition(block.position()), shown);
        ASSERT_TRUE(starts[static_cast<size_t>(shown)])
            << "a piece starts inside a sequence at " << shown;
        ASSERT_LE(block.length() - 1, CodeTextArea::pieceLength);
        const QString piece = block.text();
        const auto pictures = std::count_if(piece.begin(), piece.end(),
                                            [](QChar unit) { return unit.isHighSurrogate(); });
        ASSERT_LE(pictures, 160) << "in the piece at " << shown;
        shown += block.length() - 1;
    }
    EXPECT_EQ(shown, text.size());
}
