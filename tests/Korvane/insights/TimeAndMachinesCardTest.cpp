/*
 * Checks the card models that turn time per program and counts per host and shell into display
 * values, and the two card views that draw them. The model tests pin the derived numbers: chart
 * height, the scale's headroom, duration texts, label shortening, and per-block shares and
 * colours. Each view test fills a snapshot, passes it through showContent, then shows the widget
 * and waits for exposure before reading labels, bar segment spans or chart boxes, since geometry
 * is only valid once the window is laid out.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QLabel>
#include <QTest>

#include "Korvane/insights/MachinesCardModel.h"
#include "Korvane/insights/TimeByProgramCardModel.h"
#include "Korvane/insights/views/MachinesCardView.h"
#include "Korvane/insights/views/TimeByProgramCardView.h"

using namespace korvane;

TEST(TimeByProgramCardModel, HeightScaleAndDurations) {
    const TimeByProgramCardModel one(std::vector<ProgramTime>{{"make", 90, 3}});
    // One bar gives 38 px and eight give 248, a step of 30 px per bar over an 8 px base; the
    // two-bar view below gets 68.
    EXPECT_EQ(one.chartHeight(), 38);
    // The scale's top is 1.3 times the longest bar, so 90 s gives 117. An empty list gives 1.3, as
    // if the longest bar were 1.
    EXPECT_DOUBLE_EQ(one.scaleMaximum(), 117);
    EXPECT_EQ(one.bars()[0].duration, "1m 30s");
    std::vector<ProgramTime> eight;
    for (int index = 0; index < 8; ++index) {
        eight.push_back({"p" + std::to_string(index), 86400.0 + index, 1});
    }
    const TimeByProgramCardModel full(eight);
    EXPECT_EQ(full.chartHeight(), 248);
    // The first program's 86,400 s is exactly one day, so it reads "1d" with no smaller units.
    EXPECT_EQ(full.bars()[0].duration, "1d");
    EXPECT_DOUBLE_EQ(TimeByProgramCardModel(std::vector<ProgramTime>{}).scaleMaximum(), 1.3);
}

TEST(MachinesCardModel, LabelsOfHostsAndShells) {
    // Only a lowercase ".local" suffix is dropped; "server.LOCAL" keeps its name.
    EXPECT_EQ(MachinesCardModel::hostLabel("mac-mini.local"), "mac-mini");
    EXPECT_EQ(MachinesCardModel::hostLabel("server.LOCAL"), "server.LOCAL");
    EXPECT_EQ(MachinesCardModel::shellLabel("zsh"), "zsh");
    // A shell path shortens to its last component, with a trailing slash ignored; "/" alone stays
    // as it is.
    EXPECT_EQ(MachinesCardModel::shellLabel("/usr/local/bin/fish/"), "fish");
    EXPECT_EQ(MachinesCardModel::shellLabel("/"), "/");
}

TEST(MachinesCardModel, SharesAndColoursPerBlock) {
    const MachinesCardModel model(std::vector<NamedCount>{{"a.local", 3}, {"b", 1}},
                                  std::vector<NamedCount>{{"/bin/zsh", 2}});
    const auto blocks = model.blocks();
    ASSERT_EQ(blocks.size(), 2U);
    // Hosts total 4, so 3 is 75% and 1 is 25%. Colours are given per block in order, so the shell
    // block's first entry starts over.
    EXPECT_EQ(blocks[0][0].share, "75%");
    EXPECT_EQ(blocks[0][1].share, "25%");
    EXPECT_EQ(blocks[0][0].color, "blue");
    EXPECT_EQ(blocks[0][1].color, "green");
    EXPECT_EQ(blocks[1][0].label, "zsh");
    EXPECT_EQ(blocks[1][0].share, "100%");
    EXPECT_TRUE(
        MachinesCardModel(std::vector<NamedCount>{}, std::vector<NamedCount>{}).blocks().empty());
    // Only a missing list makes the model unloaded; two empty lists count as loaded, and not
    // empty, even though they yield no blocks.
    EXPECT_FALSE(MachinesCardModel(std::vector<NamedCount>{}, std::nullopt).isLoaded());
    EXPECT_FALSE(MachinesCardModel(std::vector<NamedCount>{}, std::vector<NamedCount>{}).isEmpty());
}

TEST(MachinesCardView, NamesThatReadTheSameAreOneChipWithTheirCountsAdded) {
    InsightsSnapshot snapshot;
    snapshot.hosts =
        std::vector<NamedCount>{{"build", 5}, {"laptop.local", 3}, {"laptop", 3}, {"desk", 1}};
    snapshot.shells = std::vector<NamedCount>{{"zsh", 4}, {"fish", 3}, {"/usr/bin/fish", 3}};
    MachinesCardView view;
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList labels;
    for (const QLabel* label : view.findChildren<QLabel*>("machineLabel")) {
        labels << label->text();
    }
    EXPECT_EQ(labels, (QStringList{"laptop", "build", "desk", "fish", "zsh"}));
    const auto bars = view.findChildren<ProportionBar*>("proportionBar");
    ASSERT_EQ(bars.size(), 2);
    const auto hosts = bars[0]->segmentSpans();
    ASSERT_EQ(hosts.size(), 3U);
    EXPECT_NEAR(hosts[0].second, bars[0]->width() * 0.5, 0.01);
    const auto shells = bars[1]->segmentSpans();
    ASSERT_EQ(shells.size(), 2U);
    EXPECT_NEAR(shells[0].second, bars[1]->width() * 0.6, 0.01);
    const auto blocks = MachinesCardModel(snapshot.hosts, snapshot.shells).blocks();
    EXPECT_EQ(blocks[1][0].share, "60%");
    // The merged fish chip and zsh get distinct colours.
    EXPECT_NE(blocks[1][0].color, blocks[1][1].color);
}

TEST(MachinesCardView, TheBarSplitsInProportionAndNamesShowLiterally) {
    InsightsSnapshot snapshot;
    // A host name that looks like markup must appear as its literal text.
    snapshot.hosts = std::vector<NamedCount>{{"<img src=x>", 3}, {"b", 1}};
    snapshot.shells = std::vector<NamedCount>{{"zsh", 1}};
    MachinesCardView view;
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto bars = view.findChildren<ProportionBar*>("proportionBar");
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->height(), 14);
    const auto spans = bars[0]->segmentSpans();
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_DOUBLE_EQ(spans[0].second, bars[0]->width() * 0.75);
    // The last segment ends exactly at the bar's right edge, with no gap left by rounding.
    EXPECT_DOUBLE_EQ(spans[1].first + spans[1].second, bars[0]->width());
    const auto labels = view.findChildren<QLabel*>("machineLabel");
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "<img src=x>");
    EXPECT_EQ(labels[0]->textFormat(), Qt::PlainText);
}

TEST(TimeByProgramCardView, OneBarPerProgramWithItsDuration) {
    InsightsSnapshot snapshot;
    snapshot.timeByProgram = std::vector<ProgramTime>{{"make", 5400, 3}, {"cargo", 90, 2}};
    TimeByProgramCardView view;
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.card().state(), InsightCard::State::content);
    // Two bars give 8 + 2 × 30 = 68 px, the same rule as the model test.
    EXPECT_EQ(view.chart().height(), 68);
    // 5400 s is shown as "1h 30m"; smaller units are dropped once hours appear.
    EXPECT_EQ(view.chart().annotations(), (QStringList{"1h 30m", "1m 30s"}));
    EXPECT_EQ(view.chart().names(), (QStringList{"make", "cargo"}));
}

TEST(TimeByProgramCardView, ANewCardDrawsDurationsPastTheBarsAndNamesBesideThem) {
    // Built, filled and shown once, never resized afterwards: the chart lays out its plot
    // area only after the first placement.
    InsightsSnapshot snapshot;
    snapshot.timeByProgram = std::vector<ProgramTime>{
        {"pytest", 4560, 3}, {"cargo-build-release", 1200, 2}, {"make", 30, 1}};
    TimeByProgramCardView view;
    view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    view.resize(520, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    QChart& chart = *view.chart().chart();
    const QRectF plot = chart.plotArea();
    const auto durations = view.chart().annotationBoxes();
    const auto names = view.chart().nameBoxes();
    ASSERT_EQ(durations.size(), 3u);
    ASSERT_EQ(names.size(), 3u);
    const double seconds[] = {4560, 1200, 30};
    for (size_t index = 0; index < 3; ++index) {
        // The first program sits at y = 2 and the last at y = 0, so bars go from top to bottom in
        // list order, and each bar ends at x equal to its seconds.
        const QPointF end = chart.mapToPosition(
            QPointF(seconds[index], 2 - static_cast<int>(index)), chart.series().first());
        // Each duration box starts 6 px after its bar's end, within 1 px, and is centred on the
        // bar vertically.
        EXPECT_NEAR(durations[index].left(), end.x() + 6, 1) << index;
        EXPECT_NEAR(durations[index].center().y(), end.y(), 1) << index;
        // Names lie wholly left of the plot area, so they never overlap the bars.
        EXPECT_LE(names[index].right(), plot.left()) << index;
        EXPECT_NEAR(names[index].center().y(), end.y(), 1) << index;
    }
}
