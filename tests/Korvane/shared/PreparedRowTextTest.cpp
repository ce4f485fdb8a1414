#include "Korvane/shared/views/PreparedRowText.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace korvane;

// A text is cut and laid out once for each width, font and way of cutting it, however many
// rows show it and however often they are painted.
TEST(PreparedRowText, CutsEachTextOnceForEachWidthFontAndKind) {
    PreparedRowText prepared;
    int cuts = 0;
    const auto cut = [&](const QString& line) {
        return [&cuts, line] {
            ++cuts;
            return QStringList{line, line + "…"};
        };
    };
    const QFont font = QGuiApplication::font();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() + 3);
    for (int row = 0; row < 40; ++row) {
        const auto& lines = prepared.lines("echo one", 300, font, 0, cut("echo"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text(), "echo");
        EXPECT_EQ(lines[1].text(), "echo…");
    }
    EXPECT_EQ(cuts, 1);
    prepared.lines("echo one", 200, font, 0, cut("ec"));
    prepared.lines("echo one", 300, font, 1, cut("e…"));
    prepared.lines("echo one", 300, larger, 0, cut("echo"));
    prepared.lines("echo two", 300, font, 0, cut("echo"));
    EXPECT_EQ(cuts, 5);
    EXPECT_EQ(prepared.lines("echo one", 200, font, 0, cut("x")).front().text(), "ec");
    EXPECT_EQ(cuts, 5);
}
