/*
 * Runs the built korvane-screenshots program as a child process, first with --list to check that
 * it names as many scenes as screenshots::scenes() holds, then with --out to render every scene
 * into a temporary folder. Each scene's PNG must read back whole, keep its scene height, be at
 * least its scene width and show more than eight colours. A second test checks that an unknown
 * scene name makes the program exit with status 2 and name that scene on standard error.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <set>
#include <sstream>

#include "Korvane/screenshots/Scenes.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// A picture of one colour (or nearly: a caret, a hairline) shows nothing.
size_t distinctColours(const QImage& image) {
    // Every pixel's full ARGB value goes into the set, so the result is the count of different
    // values over the whole image.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

}  // namespace

TEST(Screenshots, EverySceneRendersCompleteAndNotBlank) {
    korvane::testing::TemporaryDirectory out;
    const auto program = korvane::testing::builtProgram("korvane-screenshots").string();
    const auto listed = korvane::testing::runProcess({program, "--list"});
    ASSERT_EQ(listed.status, 0) << listed.standardError;
    std::vector<std::string> names;
    std::istringstream lines(listed.standardOutput);
    // Each output line is one scene name; a final line break ends the last name without adding an
    // empty one.
    for (std::string name; std::getline(lines, name);) {
        names.push_back(name);
    }
    ASSERT_EQ(names.size(), screenshots::scenes().size());

    const auto rendered = korvane::testing::runProcess({program, "--out", out.path().string()});
    ASSERT_EQ(rendered.status, 0) << rendered.standardError;
    for (const auto& scene : screenshots::scenes()) {
        const std::string name = scene.name.toStdString();
        SCOPED_TRACE(name);
        const auto file = out / (name + ".png");
        QImageReader reader(QString::fromStdString(file.string()));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull())
            << "unreadable or truncated: " << reader.errorString().toStdString();
        // A window pictured opening a pane grows past its first size, as on screen.
        EXPECT_EQ(image.height(), scene.size.height());
        EXPECT_GE(image.width(), scene.size.width());
        // Eight is the limit: a plain background with a caret or a hairline stays at or below it.
        EXPECT_GT(distinctColours(image), 8u) << "blank";
    }
}

TEST(Screenshots, UnknownSceneIsAnError) {
    korvane::testing::TemporaryDirectory out;
    const auto result = korvane::testing::runProcess(
        {korvane::testing::builtProgram("korvane-screenshots").string(), "--out",
         out.path().string(), "no-such-scene"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.standardError.find("no scene named no-such-scene"), std::string::npos);
}
