#include <gtest/gtest.h>
#include <sched.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "Screenshots/Scenes.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// A picture of one colour (or nearly: a caret, a hairline) shows nothing.
size_t distinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours.size();
}

// Where two pictures of one size differ, as x, y, width and height; empty when they do not.
std::string differingArea(const QImage& first, const QImage& second) {
    QRect area;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            if (first.pixel(x, y) != second.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    if (area.isNull()) {
        return {};
    }
    return std::to_string(area.x()) + ", " + std::to_string(area.y()) + ", " +
           std::to_string(area.width()) + " x " + std::to_string(area.height());
}

// Scenes of the real programs at work: the times and folders in them are the run's own.
const std::set<std::string> ofRealPrograms = {"log-export-real"};

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

// One processor this process may run on, as taskset names it.
std::string oneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                return std::to_string(cpu);
            }
        }
    }
    return "0";
}

}  // namespace

// Every scene is rendered twice, by two processes side by side, one of them with all its
// threads on a single processor, where a worker's result comes later against the event loop
// than with processors to spare (as on a loaded machine): the pictures are complete and the
// same to the byte, so that neither the clock nor a thread, a timer or an animation decides
// what a scene shows.
TEST(Screenshots, EverySceneRendersCompleteNotBlankAndTheSameEachTime) {
    korvane::testing::TemporaryDirectory out;
    const auto program = korvane::testing::builtProgram("korvane-screenshots").string();
    const auto listed = korvane::testing::runProcess({program, "--list"});
    ASSERT_EQ(listed.status, 0) << listed.standardError;
    std::vector<std::string> names;
    std::istringstream lines(listed.standardOutput);
    for (std::string name; std::getline(lines, name);) {
        names.push_back(name);
    }
    ASSERT_EQ(names.size(), screenshots::scenes().size());

    const auto first = out / "first";
    const auto second = out / "second";
    auto firstRender = std::async(std::launch::async, [&] {
        return korvane::testing::runProcess({program, "--out", first.string()});
    });
    const auto secondRendered = korvane::testing::runProcess(
        {"/usr/bin/taskset", "-c", oneProcessor(), program, "--out", second.string()});
    const auto firstRendered = firstRender.get();
    ASSERT_EQ(firstRendered.status, 0) << firstRendered.standardError;
    ASSERT_EQ(secondRendered.status, 0) << secondRendered.standardError;
    for (const auto& scene : screenshots::scenes()) {
        const std::string name = scene.name.toStdString();
        SCOPED_TRACE(name);
        const auto file = first / (name + ".png");
        QImageReader reader(QString::fromStdString(file.string()));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull())
            << "unreadable or truncated: " << reader.errorString().toStdString();
        // A window pictured opening a pane grows past its first size, as on screen.
        EXPECT_EQ(image.height(), scene.size.height());
        EXPECT_GE(image.width(), scene.size.width());
        EXPECT_GT(distinctColours(image), 8u) << "blank";

        const auto again = second / (name + ".png");
        if (fileBytes(file) != fileBytes(again) && !ofRealPrograms.contains(name)) {
            const QImage other(QString::fromStdString(again.string()));
            ADD_FAILURE() << "differs from one render to the next"
                          << (other.size() != image.size()
                                  ? " in size"
                                  : " in the area " + differingArea(image, other));
        }
    }
}

// A scene looks the same on a machine whose fonts differ: here every family the caller's font
// configuration offers is a serif one.
TEST(Screenshots, ASceneLooksTheSameWhateverFontsTheMachineOffers) {
    korvane::testing::TemporaryDirectory out;
    const auto serifOnly = out / "fonts.conf";
    std::ofstream(serifOnly) << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <match target="pattern">
    <edit name="family" mode="assign_replace"><string>DejaVu Serif</string></edit>
  </match>
</fontconfig>
)";
    const auto program = korvane::testing::builtProgram("korvane-screenshots").string();
    const std::string scene = "history-flat";
    const auto ours =
        korvane::testing::runProcess({program, "--out", (out / "ours").string(), scene});
    ASSERT_EQ(ours.status, 0) << ours.standardError;
    const auto theirs =
        korvane::testing::runProcess({program, "--out", (out / "theirs").string(), scene},
                                     {.environment = {{"FONTCONFIG_FILE", serifOnly.string()}}});
    ASSERT_EQ(theirs.status, 0) << theirs.standardError;
    const auto file = scene + ".png";
    EXPECT_TRUE(fileBytes(out / "ours" / file) == fileBytes(out / "theirs" / file))
        << "drawn with the machine's fonts";
}

TEST(Screenshots, UnknownSceneIsAnError) {
    korvane::testing::TemporaryDirectory out;
    const auto result = korvane::testing::runProcess(
        {korvane::testing::builtProgram("korvane-screenshots").string(), "--out",
         out.path().string(), "no-such-scene"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.standardError.find("no scene named no-such-scene"), std::string::npos);
}
