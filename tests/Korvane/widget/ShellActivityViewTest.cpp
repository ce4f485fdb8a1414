/*
 * Tests the shell activity view at the small and medium widget sizes. It checks which rows and
 * which chart the view shows for an entry, how it writes counts, rates, streaks and the most used
 * program, and how the chart colours runs without exit codes. It also checks what a click, Enter
 * or Space does. Opening goes through the xdg-open found on PATH, so tests put a stub script first
 * on PATH and read what it was given. Other tests make the stub fail or leave it out, and check
 * that the failure is logged and told in one message box.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneWidget/views/ShellActivityChart.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "KorvaneWidget/views/WidgetColors.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace korvane {
namespace {

using testing::eventually;

const Date now = dateFromSecondsSince1970(1'718'020'800);  // 2024-06-10 12:00 UTC, a Monday

// The placeholder's numbers are the ones the summary tests read back: 214 commands, 94% success, a
// 4-day streak and git as most used.
ShellActivityEntry placeholder() {
    return ShellActivityEntry::placeholder(now, Calendar::current());
}

// The view at its family's size, shown offscreen.
struct ShownView {
    // The view gets its family and fixed size before the entry, and events are processed after
    // show. So visibility and layout are settled before a test looks.
    explicit ShownView(WidgetFamily family, const ShellActivityEntry& entry) {
        view.setFamily(family);
        const WidgetSize size = familySize(family);
        view.setFixedSize(size.width, size.height);
        view.setEntry(entry);
        view.show();
        QApplication::processEvents();
    }
    // isVisibleTo judges a part by whether it would show as part of the view, whatever the
    // top-level window's state.
    bool shows(QWidget* part) const { return part->isVisibleTo(&view); }

    ShellActivityView view;
};

TEST(ShellActivityViewTest, SmallShowsTheSummaryOnly) {
    ShownView shown(WidgetFamily::small, placeholder());
    EXPECT_EQ(shown.view.heading()->text(), "Today");
    EXPECT_EQ(shown.view.count()->text(), "214");
    EXPECT_TRUE(shown.shows(shown.view.successRow()));
    EXPECT_EQ(shown.view.successRate()->text(), "94%");
    EXPECT_EQ(shown.view.successRow()->accessibleName(), "Success Rate");
    EXPECT_TRUE(shown.shows(shown.view.streakRow()));
    EXPECT_EQ(shown.view.streak()->text(), "4-day streak");
    // The small family hides the chart and the most used row.
    EXPECT_FALSE(shown.shows(shown.view.chartColumn()));
    EXPECT_FALSE(shown.shows(shown.view.programRow()));
    EXPECT_EQ(shown.view.accessibleName(), "Shell Activity");
}

TEST(ShellActivityViewTest, MediumAddsMostUsedAndSevenBarPairs) {
    ShownView shown(WidgetFamily::medium, placeholder());
    EXPECT_TRUE(shown.shows(shown.view.chartColumn()));
    EXPECT_TRUE(shown.shows(shown.view.programRow()));
    EXPECT_EQ(shown.view.program()->text(), "git");
    EXPECT_EQ(shown.view.findChild<QLabel*>("mostUsed")->text(), "Most used");
    EXPECT_EQ(shown.view.chart()->days().size(), 7u);
    // The days run from oldest to newest and end on the Monday of now, so they go Tuesday through
    // Monday.
    EXPECT_EQ(shown.view.chart()->letters(), QStringList({"T", "W", "T", "F", "S", "S", "M"}));
    EXPECT_EQ(shown.view.chart()->accessibleName(), "Commands in the last 7 days");
    EXPECT_EQ(shown.view.streak()->text(), "4-day streak");
}

// A week of imported history has no exit codes: its bars are neither success nor failure.
TEST(ShellActivityViewTest, RunsWithoutAnExitCodeAreDrawnNeutralNotAsFailures) {
    // Counts pixels of exactly the given colour. rgb() sets alpha to opaque on both sides, so only
    // red, green and blue are compared.
    const auto count = [](const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                found += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
            }
        }
        return found;
    };
    ShellActivityEntry imported = placeholder();
    // Every day gets 40 runs without an exit code and none that succeeded or failed otherwise.
    for (auto& day : imported.days) {
        day.succeeded = 0;
        day.other = 0;
        day.noExitCode = 40;
    }
    ShownView shown(WidgetFamily::medium, imported);
    const QImage drawn = shown.view.chart()->grab().toImage();
    EXPECT_EQ(count(drawn, widgetcolors::other()), 0);
    // More than 100 neutral pixels show that the bars are drawn, not merely left out.
    EXPECT_GT(count(drawn, widgetcolors::noExitCode()), 100);

    // One failure among them is still orange.
    imported.days.back().other = 20;
    shown.view.setEntry(imported);
    // Twenty runs marked other on the last day add orange pixels to the chart again.
    EXPECT_GT(count(shown.view.chart()->grab().toImage(), widgetcolors::other()), 10);
}

TEST(ShellActivityViewTest, RowsFollowTheEntry) {
    struct Case {
        const char* name;
        InsightsSummary today;
        int64_t streak;
        std::optional<std::string> program;
        bool successRow;
        QString rate;
        bool streakRow;
        QString count;
    };
    // Two of three succeeded gives 67%. With only interrupted runs, or no succeeded or failed
    // runs, the success row hides. A streak of 2 or more shows its row, and a streak of 0 or 1
    // hides it. An empty program word still shows the program row, and only a missing program
    // hides it.
    const Case cases[] = {
        {"only interrupted runs",
         {.commands = 3, .interrupted = 3},
         3,
         "sleep",
         false,
         "",
         true,
         "3"},
        {"streak of one",
         {.commands = 3, .succeeded = 2, .failed = 1},
         1,
         "ls",
         true,
         "67%",
         false,
         "3"},
        {"streak of two", {.commands = 1, .succeeded = 1}, 2, "ls", true, "100%", true, "1"},
        {"empty program word", {.commands = 1, .succeeded = 1}, 0, "", true, "100%", false, "1"},
        {"markup as program", {.commands = 5}, 0, "<b>x</b>", false, "", false, "5"},
        {"nothing today", {}, 0, std::nullopt, false, "", false, "0"},
    };
    for (const Case& testCase : cases) {
        ShellActivityEntry entry = ShellActivityEntry::empty(now);
        entry.today = testCase.today;
        entry.streak = testCase.streak;
        entry.topProgram = testCase.program;
        ShownView shown(WidgetFamily::medium, entry);
        EXPECT_EQ(shown.view.count()->text(), testCase.count) << testCase.name;
        EXPECT_EQ(shown.shows(shown.view.successRow()), testCase.successRow) << testCase.name;
        if (testCase.successRow) {
            EXPECT_EQ(shown.view.successRate()->text(), testCase.rate) << testCase.name;
        }
        EXPECT_EQ(shown.shows(shown.view.streakRow()), testCase.streakRow) << testCase.name;
        if (testCase.streakRow) {
            EXPECT_EQ(shown.view.streak()->text(), QString::number(testCase.streak) + "-day streak")
                << testCase.name;
        }
        EXPECT_EQ(shown.shows(shown.view.programRow()), testCase.program.has_value())
            << testCase.name;
        EXPECT_EQ(shown.view.program()->text().toStdString(), testCase.program.value_or(""))
            << testCase.name;
        // Plain text, so a program word written as markup shows literally instead of being
        // rendered.
        EXPECT_EQ(shown.view.program()->textFormat(), Qt::PlainText) << testCase.name;
        // The empty entry has no days, so the chart has none to draw.
        EXPECT_TRUE(shown.view.chart()->days().empty()) << testCase.name;
    }
}

TEST(ShellActivityViewTest, SixDigitCountStaysOnOneLine) {
    ShellActivityEntry entry = ShellActivityEntry::empty(now);
    entry.today.commands = 123456;
    ShownView shown(WidgetFamily::small, entry);
    QLabel* count = shown.view.count();
    // The digits are grouped in threes.
    EXPECT_EQ(count->text(), "123,456");
    EXPECT_FALSE(count->wordWrap());
    const QFontMetrics metrics(count->font());
    // The six digits must fit the label's width at a font size from 20 to 33 pixels, without
    // wrapping.
    EXPECT_LE(metrics.horizontalAdvance(count->text()), count->width());
    EXPECT_GE(count->font().pixelSize(), 20);
    EXPECT_LT(count->font().pixelSize(), 34);
}

// A stub xdg-open first on PATH that writes its argument count and arguments to a file.
class StubOpener {
  public:
    // path_ is built from folder_, which works only because folder_ is declared first. In the same
    // order, the environment is restored before the folder is removed.
    StubOpener() : path_("PATH", (folder_.path().string() + ":" + std::getenv("PATH"))) {
        const auto script = folder_ / "xdg-open";
        // The stub writes its argument count and each argument, one per line, to a temporary file
        // and then renames it. So opened() never sees a half-written file.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" +
                                     (folder_ / "opened.tmp").string() + "\"\nmv \"" +
                                     (folder_ / "opened.tmp").string() + "\" \"" +
                                     (folder_ / "opened").string() + "\"\n";
        // owner_all gives the owner read, write and execute, so the script can be run.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // What the stub was given, once it ran; empty until then.
    std::string opened() const {
        std::ifstream stream(folder_ / "opened");
        // A missing file leaves the stream failed, and the range read from it is then empty.
        return {std::istreambuf_iterator<char>(stream), {}};
    }
    void reset() const { std::filesystem::remove(folder_ / "opened"); }

  private:
    testing::TemporaryDirectory folder_;
    testing::ScopedEnvironment path_;
};

TEST(ShellActivityViewTest, ClickEnterAndSpaceOpenTheApplication) {
    StubOpener opener;
    ShownView shown(WidgetFamily::small, placeholder());
    // The opener gets exactly one argument: the application's search link with an empty query.
    const std::string expected = "1\nkovo://?search=\n";

    // A click inside the small view. eventually is needed because the stub runs as a separate
    // process.
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(eventually([&] { return !opener.opened().empty(); }));
    EXPECT_EQ(opener.opened(), expected);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Removing the last result makes the wait see only the run for this key.
        opener.reset();
        QTest::keyClick(&shown.view, key);
        ASSERT_TRUE(eventually([&] { return !opener.opened().empty(); })) << key;
        EXPECT_EQ(opener.opened(), expected);
    }
}

TEST(ShellActivityViewTest, ALongProgramWordEndsInAnEllipsisAndItsToolTipNamesItWhole) {
    ShellActivityEntry entry = placeholder();
    entry.topProgram = "./scripts/deploy-the-production-cluster";
    ShownView shown(WidgetFamily::medium, entry);
    const EndElidedLabel* program = shown.view.program();
    const QString drawn = program->shownText();
    // U+2026 is the ellipsis. The start of the word stays, so it is cut at its end.
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith("./scripts/")) << drawn.toStdString();
    // The shown text fits within the label's contents rectangle.
    EXPECT_LE(program->fontMetrics().horizontalAdvance(drawn), program->contentsRect().width());
    // The label ends inside the widget, beside "Most used".
    EXPECT_LE(program->mapTo(&shown.view, QPoint(program->width(), 0)).x(), shown.view.width());
    EXPECT_EQ(program->text(), "./scripts/deploy-the-production-cluster");
    EXPECT_NE(program->toolTip().indexOf("deploy-the-production-cluster"), -1);
}

// A click that xdg-open starts for but cannot serve (no handler for kovo:) is logged.
TEST(ShellActivityViewTest, AClickThatOpensNothingIsLogged) {
    const testing::TemporaryDirectory folder;
    const auto script = folder / "xdg-open";
    // This stub starts but exits with status 3, a failure the view must log.
    std::ofstream(script) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const testing::ScopedEnvironment path("PATH",
                                          folder.path().string() + ":" + std::getenv("PATH"));
    ShownView shown(WidgetFamily::small, placeholder());
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(40, 40));
    const auto logged = [] {
        bool found = false;
        // Scans every log entry of this program for an error with the expected start.
        LogStore::currentProgram().forEachEntry(
            std::nullopt, std::nullopt, [&](const LogEntry& entry) {
                found = found || (entry.level == LogLevel::error &&
                                  entry.message.starts_with("cannot open the application: "));
            });
        return found;
    };
    EXPECT_TRUE(eventually(logged)) << "awaited the logged failure of xdg-open";
    // And told, in one message for two clicks.
    ASSERT_TRUE(eventually([&] {
        return shown.view.openFailure() != nullptr && shown.view.openFailure()->isVisible();
    }));
    EXPECT_TRUE(shown.view.openFailure()->text().startsWith("Korvane could not be opened."))
        << shown.view.openFailure()->text().toStdString();
    // A second click while the box is open keeps the same box: same pointer, and only one box
    // visible.
    QMessageBox* first = shown.view.openFailure();
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::qWait(300);
    EXPECT_EQ(shown.view.openFailure(), first);
    EXPECT_EQ(testing::visibleMessageBoxes().size(), 1U);
    // Accepting closes the box before the test ends.
    first->accept();
}

// Without any xdg-open on the path, the click says so as well.
TEST(ShellActivityViewTest, AClickWithoutAnOpenerIsTold) {
    const testing::TemporaryDirectory folder;
    // PATH holds only an empty folder, so no xdg-open can be found.
    const testing::ScopedEnvironment path("PATH", folder.path().string());
    ShownView shown(WidgetFamily::small, placeholder());
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(eventually([&] {
        return shown.view.openFailure() != nullptr && shown.view.openFailure()->isVisible();
    }));
    shown.view.openFailure()->accept();
}

}  // namespace
}  // namespace korvane
