#include "Korvane/shared/views/CappedLayout.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "shared/GraphemeStarts.h"

using namespace korvane;

namespace {

// A row's command lines: a word wrapped at any character, as a terminal does.
LayOut wrappedAnywhere(int width) {
    return wrappedLayOut(QFontDatabase::systemFont(QFontDatabase::FixedFont),
                         QTextOption::WrapAnywhere, width);
}

// One word of `length` UTF-16 units, `unit` after `unit`.
QString word(const QString& unit, qsizetype length) {
    return unit.repeated(length / unit.size());
}

}  // namespace

// Ten lines of a long word of letters, of wide ideographs, or of families and flags: the
// beginnings laid out on the way add up to a few times what the lines show, however different
// the characters' widths, and the "…" that ends the cut lines follows a whole user-perceived
// character, never half a family or a flag.
TEST(CappedLayout, ALongWordCostsAFewTimesItsLinesAndIsCutBetweenCharacters) {
    const QString ellipsis(QChar(0x2026));
    const QString family =
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const LayOut wrapped = wrappedAnywhere(400);
    for (const QString& text :
         {word(QStringLiteral("x"), 200'000), word(QStringLiteral("\u4E2D\u6587"), 200'000),
          word(family + flag, 200'000), word(family, 200'000)}) {
        SCOPED_TRACE(text.left(8).toStdString());
        qsizetype laidOut = 0;
        const CappedLayout capped = cappedLayout(
            text, 10,
            [&](const QString& beginning, int lines) {
                laidOut += beginning.size();
                return wrapped(beginning, lines);
            },
            false, ellipsis);
        ASSERT_TRUE(capped.cut);
        EXPECT_EQ(capped.layout->lineCount(), 10);
        EXPECT_EQ(capped.layout->text(), text.left(capped.shownLength) + ellipsis);
        EXPECT_TRUE(korvane::testing::graphemeStarts(
            text.left(capped.shownLength + 16))[static_cast<size_t>(capped.shownLength)])
            << "cut at " << capped.shownLength;
        EXPECT_LE(laidOut, 4 * capped.shownLength) << "shown " << capped.shownLength;

        EXPECT_EQ(cappedLineCount(text, 10, wrapped), 10);
    }
}
