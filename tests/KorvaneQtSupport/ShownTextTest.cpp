#include "KorvaneQtSupport/ShownText.h"

#include <gtest/gtest.h>

using namespace korvane;

// Each step maps the shown text back: a character kept maps to itself, a replaced part (a
// written control, a CR LF shown as one break, a "…") is taken whole by a selection that takes
// any of it, and an added character (an isolate, a break) stands for nothing.
TEST(ShownTextTest, MapsSelectionsThroughEveryStepBackToTheStoredCharacters) {
    const QString stored = QString::fromUtf8("a\r\nb\u202Ec\rd\u2029e");
    const ShownText written = ShownText::writtenControls(stored);
    EXPECT_EQ(written.text(), QString::fromUtf8("a\r\nb<U+202E>c\rd\u2029e"));
    const ShownText lines = written.then(ShownText::documentLineEnds(written.text()));
    EXPECT_EQ(lines.text(), "a\nb<U+202E>c\nd\ne");
    ShownText::Builder added(lines.text());
    added.add(u"[");
    added.keep(2);
    added.add(u"|");
    const ShownText shown = lines.then(std::move(added).finish());
    EXPECT_EQ(shown.text(), "[a\n|b<U+202E>c\nd\ne");

    EXPECT_EQ(shown.storedText(0, shown.text().size()), stored);
    EXPECT_EQ(shown.storedText(shown.text().size(), 0), stored) << "either order";
    const struct {
        qsizetype start;
        qsizetype end;
        QString copied;
    } cases[] = {
        {1, 3, "a\r\n"},                           // across the collapsed CR LF
        {2, 3, "\r\n"},                            // the break alone
        {3, 4, ""},                                // the added "|"
        {4, 6, QString::fromUtf8("b\u202E")},      // into the written control
        {7, 14, QString::fromUtf8("\u202Ec")},     // out of it
        {14, 17, QString::fromUtf8("\rd\u2029")},  // lone CR and paragraph separator
        {0, 1, ""},                                // the added "["
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.start);
        EXPECT_EQ(shown.storedText(test.start, test.end), test.copied);
    }
}

TEST(ShownTextTest, AMarkThatStandsForACutPartCopiesAllOfIt) {
    ShownText::Builder builder("/srv/abcdefgh/end");
    builder.keep(6);
    builder.replace(7, u"…");
    const ShownText cut = std::move(builder).finish();
    EXPECT_EQ(cut.text(), "/srv/a…/end");
    EXPECT_EQ(cut.storedText(5, 7), "abcdefgh");
    EXPECT_EQ(cut.storedText(6, 7), "bcdefgh");
    EXPECT_EQ(cut.storedText(7, 11), "/end");
    EXPECT_EQ(ShownText("same").storedText(1, 3), "am");
}
