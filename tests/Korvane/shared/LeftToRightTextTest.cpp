#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QTextLayout>

#include "Korvane/inspector/views/MiddleElidedLabel.h"
#include "Korvane/shared/LeftToRightText.h"

using namespace korvane;

namespace {

// The left edge of each character of `text` as Qt lays out `laidOut` (the text itself or its
// isolated form, whose positions `positions` gives) on one line.
std::vector<double> leftEdges(const QString& text, const QString& laidOut,
                              const std::vector<int>& positions) {
    QTextLayout layout(laidOut, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    std::vector<double> edges;
    for (int index = 0; index < text.size(); ++index) {
        const int at = positions[static_cast<size_t>(index)];
        // A character's two cursor edges, whichever way it runs.
        edges.push_back(std::min(line.cursorToX(at), line.cursorToX(at + 1)));
    }
    return edges;
}

std::vector<int> identity(const QString& text) {
    std::vector<int> positions;
    for (int index = 0; index <= text.size(); ++index) {
        positions.push_back(index);
    }
    return positions;
}

// The visual order of `parts` of `text`: true when each part's characters all lie left of
// the next part's.
bool inWrittenOrder(const QString& text, const std::vector<double>& edges,
                    const std::vector<QString>& parts) {
    double before = -1;
    int from = 0;
    for (const QString& part : parts) {
        const int start = static_cast<int>(text.indexOf(part, from));
        double lowest = 1e9;
        double highest = -1;
        for (int index = start; index < start + part.size(); ++index) {
            lowest = std::min(lowest, edges[static_cast<size_t>(index)]);
            highest = std::max(highest, edges[static_cast<size_t>(index)]);
        }
        if (lowest <= before) {
            return false;
        }
        before = highest;
        from = start + static_cast<int>(part.size());
    }
    return true;
}

}  // namespace

TEST(LeftToRightText, PathsAndCommandsKeepTheirWrittenOrderAroundRightToLeftWords) {
    const struct {
        QString text;
        std::vector<QString> parts;  // in written order, each to be drawn left of the next
        bool plainKeepsOrder = false;
    } cases[] = {
        {"/srv/שלום/עולם", {"/srv/", "שלום", "/", "עולם"}},
        {"cd /srv/שלום/עולם && ls", {"cd /srv/", "שלום", "/", "עולם", " && ls"}},
        {"echo \"مرحبا\" \"بالعالم\"", {"echo \"", "مرحبا", "\" \"", "بالعالم", "\""}},
        {"\"שלום\" | wc", {"\"", "שלום", "\" | wc"}},
        {"git commit -m 'שלום עולם'", {"git commit -m '", "שלום עולם", "'"}, true},
    };
    for (const auto& test : cases) {
        const QString isolated = LeftToRightText::isolated(test.text);
        EXPECT_TRUE(inWrittenOrder(
            test.text, leftEdges(test.text, isolated, LeftToRightText::positions(test.text)),
            test.parts))
            << test.text.toStdString();
        // Laid out as it is, the text mostly does not keep that order.
        EXPECT_EQ(inWrittenOrder(test.text, leftEdges(test.text, test.text, identity(test.text)),
                                 test.parts),
                  test.plainKeepsOrder)
            << test.text.toStdString();
    }
    // A phrase of right-to-left words still reads right to left within its run.
    const QString phrase = "echo 'שלום עולם'";
    const auto edges =
        leftEdges(phrase, LeftToRightText::isolated(phrase), LeftToRightText::positions(phrase));
    EXPECT_TRUE(inWrittenOrder(phrase, edges, {"echo '", "עולם"}));
    // (Second letters: a cursor at a run's edge stands where the run meets its neighbour.)
    EXPECT_GT(edges[static_cast<size_t>(phrase.indexOf("לום"))],
              edges[static_cast<size_t>(phrase.indexOf("ולם"))]);
}

TEST(LeftToRightText, PositionsFollowTheTextIntoItsIsolatedForm) {
    const QStringList texts = {"ls -la", "/srv/שלום/עולם", "echo שלום",
                               "שלום",   "a\U0001F600ש",   "echo 'שלום'\nls /srv/עולם/x\n\nשלום"};
    for (const QString& text : texts) {
        const QString isolated = LeftToRightText::isolated(text);
        const auto positions = LeftToRightText::positions(text);
        ASSERT_EQ(positions.size(), static_cast<size_t>(text.size()) + 1);
        for (int index = 0; index < text.size(); ++index) {
            EXPECT_EQ(isolated[positions[static_cast<size_t>(index)]], text[index])
                << text.toStdString() << " at " << index;
        }
        EXPECT_LE(positions.back(), isolated.size());
        EXPECT_GE(positions.back(), isolated.size() - 1);
    }
    EXPECT_EQ(LeftToRightText::isolated("ls -la"), "ls -la");
}

TEST(LeftToRightText, TheInspectorsPathsAreLaidOutLeftToRight) {
    MiddleElidedLabel label(1);
    label.resize(600, 30);
    label.setFullText("/srv/שלום/עולם");
    EXPECT_EQ(label.text(), LeftToRightText::isolated("/srv/שלום/עולם"));
    label.setFullText("/usr/local/bin");
    EXPECT_EQ(label.text(), "/usr/local/bin");
}
