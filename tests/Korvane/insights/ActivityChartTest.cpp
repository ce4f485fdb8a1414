#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QTest>

#include "Korvane/insights/views/ActivityCardView.h"
#include "Korvane/insights/views/CalendarCardView.h"
#include "Korvane/insights/views/ColorMark.h"

using namespace korvane;

namespace {

// Made on first use: ICU takes its default locale from the environment when it starts, and
// the test main sets en_US only once it runs.
const Calendar& utcCalendar() {
    static const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    return calendar;
}

Date day(int year, int month, int dayOfMonth) {
    return *utcCalendar().dateFromComponents(year, month, dayOfMonth);
}

// The activity of `period` at noon of `today`, with `runs` runs on each given day.
InsightsActivity activityOf(const InsightsPeriod& period, Date today,
                            const std::vector<std::pair<Date, int64_t>>& runs) {
    std::vector<HourSlot> hours;
    for (const auto& [date, count] : runs) {
        hours.push_back({date, 10, count, count, 0, 0});
    }
    const Date now = today + std::chrono::hours(12);
    const auto interval = period.interval(now, utcCalendar());
    return InsightsActivity::make(hours, interval.start, interval.end, period.bucket(), now,
                                  utcCalendar());
}

// A shown Activity card of `activity` in a window of the dashboard's width.
struct ShownActivity {
    explicit ShownActivity(InsightsActivity activity, const InsightsPeriod& period) {
        InsightsSnapshot snapshot;
        snapshot.activity = std::move(activity);
        view.resize(900, 300);
        view.show();
        view.showContent(InsightsDashboardContent(period, std::move(snapshot), false));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
    }

    // The labels the chart draws left of its plot (the count axis), bottom to top, with the
    // scene height of their centres.
    std::vector<std::pair<QString, double>> countLabels() {
        QChart& chart = *view.chart().chart();
        std::vector<std::pair<QString, double>> labels;
        for (QGraphicsItem* item : chart.scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            const QRectF plot = chart.plotArea();
            if (text && text->isVisible() && !text->toPlainText().isEmpty() &&
                text->sceneBoundingRect().right() <= plot.left() + 1 &&
                text->sceneBoundingRect().center().y() > plot.top() - 10 &&
                text->sceneBoundingRect().center().y() < plot.bottom() + 10) {
                labels.emplace_back(text->toPlainText(), text->sceneBoundingRect().center().y());
            }
        }
        std::sort(labels.begin(), labels.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        return labels;
    }

    // The date labels as drawn: text and horizontal span, left to right.
    std::vector<std::tuple<QString, double, double>> dateLabels() {
        std::vector<std::tuple<QString, double, double>> labels;
        for (const QGraphicsSimpleTextItem* label : view.chart().dateLabels()) {
            if (label->isVisible()) {
                const QRectF box = label->sceneBoundingRect();
                labels.emplace_back(label->text(), box.left(), box.right());
            }
        }
        return labels;
    }

    ActivityCardView view;
};

}  // namespace

TEST(ActivityChart, TheCountAxisNamesEachWholeNumberOnceBesideItsGridLine) {
    const Date today = day(2026, 3, 31);
    const struct {
        std::vector<int64_t> counts;
        QStringList labels;
    } cases[] = {
        {{1}, {"0", "1"}},
        {{1, 3, 2}, {"0", "1", "2", "3"}},
        {{2, 1}, {"0", "1", "2"}},
        {{7}, {"0", "2", "4", "6", "8"}},
        {{230}, {"0", "50", "100", "150", "200", "250"}},
    };
    for (const auto& test : cases) {
        std::vector<std::pair<Date, int64_t>> runs;
        for (size_t index = 0; index < test.counts.size(); ++index) {
            runs.emplace_back(
                *utcCalendar().startOfDayByAdding(-static_cast<int64_t>(index), today),
                test.counts[index]);
        }
        ShownActivity shown(activityOf(InsightsPeriod::last30Days, today, runs),
                            InsightsPeriod::last30Days);
        const auto labels = shown.countLabels();
        QStringList texts;
        for (const auto& [text, y] : labels) {
            texts << text;
        }
        EXPECT_EQ(texts, test.labels);
        QChart& chart = *shown.view.chart().chart();
        for (const auto& [text, y] : labels) {
            const double value = text.toDouble();
            const QPointF at = chart.mapToPosition(QPointF(0, value), shown.view.chart().series());
            EXPECT_NEAR(y, at.y(), 2) << text.toStdString();
        }
    }
}

TEST(ActivityChart, EachDateStandsUnderItsOwnBucketFromFirstToLast) {
    const Date today = day(2026, 3, 31);
    const Date farFuture = dateFromSecondsSince1970(4102444800);  // 2100-01-01
    const struct {
        InsightsPeriod period;
        std::vector<std::pair<Date, int64_t>> runs;
        size_t buckets;
        QString first;
        QString last;
    } cases[] = {
        // A run dated far in the future adds no bucket after today to a period that ends then.
        {InsightsPeriod::last90Days, {{day(2026, 2, 1), 3}, {farFuture, 1}}, 90, "Jan 1", "Mar 31"},
        // All time counts runs dated ahead: they stand in one bar after the months, named by
        // their range.
        {InsightsPeriod::allTime,
         {{day(2025, 11, 20), 2}, {today, 1}, {day(2026, 6, 10), 1}},
         6,
         "Nov 2025",
         "Jun 2026"},
        {InsightsPeriod::allTime,
         {{day(2025, 11, 20), 2}, {today, 1}, {farFuture, 1}},
         6,
         "Nov 2025",
         "Jan 2100"},
        // The year's first week starts in December; its label names the first of January.
        {InsightsPeriod::year(2025), {{day(2025, 6, 1), 4}}, 53, "Jan 1", "Dec 28"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.period.rawValue());
        ShownActivity shown(activityOf(test.period, today, test.runs), test.period);
        ASSERT_EQ(shown.view.model().activity()->buckets.size(), test.buckets);
        if (test.period == InsightsPeriod::allTime) {
            // Every run stands in a bar, as every run counts in the tiles.
            int64_t runs = 0;
            for (const auto& [date, count] : test.runs) {
                runs += count;
            }
            int64_t barred = 0;
            for (const ActivityBucket& bucket : shown.view.model().activity()->buckets) {
                barred += bucket.total();
            }
            EXPECT_EQ(barred, runs);
        }
        const auto labels = shown.dateLabels();
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(std::get<0>(labels.front()), test.first);
        EXPECT_EQ(std::get<0>(labels.back()), test.last);
        // Every label is drawn below the middle of its own bucket, the labels in order and
        // apart.
        const auto& chart = shown.view.chart();
        for (size_t index = 0; index < chart.dateLabels().size(); ++index) {
            const QGraphicsSimpleTextItem* label = chart.dateLabels()[index];
            if (!label->isVisible()) {
                continue;
            }
            EXPECT_EQ(label->text(), shown.view.model().dateLabel(index));
            const auto [left, right] = chart.bucketSpan(index);
            const QRectF box = label->sceneBoundingRect();
            EXPECT_LE(box.left(), (left + right) / 2) << label->text().toStdString();
            EXPECT_GE(box.right(), (left + right) / 2) << label->text().toStdString();
            EXPECT_GE(box.top(), shown.view.chart().chart()->plotArea().bottom());
        }
        for (size_t index = 1; index < labels.size(); ++index) {
            EXPECT_LT(std::get<2>(labels[index - 1]), std::get<1>(labels[index]));
        }
    }
}

TEST(ActivityChart, AYearWhollyInTheFutureShowsTheEmptyStateInActivityAndCalendar) {
    const InsightsPeriod future = InsightsPeriod::year(2100);
    const InsightsActivity activity =
        activityOf(future, day(2026, 3, 31), {{dateFromSecondsSince1970(4102444800), 1}});
    ShownActivity shown(activity, future);
    EXPECT_EQ(shown.view.card().state(), InsightCard::State::empty);

    CalendarCardView calendar(utcCalendar());
    InsightsSnapshot snapshot;
    snapshot.activity = activity;
    calendar.showContent(InsightsDashboardContent(future, std::move(snapshot), false));
    EXPECT_EQ(calendar.card().state(), InsightCard::State::empty);
}

TEST(ActivityChart, TheTooltipStandsBesideTheBarOnThePanelAndTheLegendKeepsItsColours) {
    const Date today = day(2026, 3, 31);
    std::vector<std::pair<Date, int64_t>> runs;
    for (int64_t back = 0; back < 30; ++back) {
        runs.emplace_back(*utcCalendar().startOfDayByAdding(-back, today), 1 + back % 4);
    }
    ShownActivity shown(activityOf(InsightsPeriod::last30Days, today, runs),
                        InsightsPeriod::last30Days);
    ActivityChart& chart = shown.view.chart();
    for (const size_t bucket : {size_t{2}, size_t{15}, size_t{29}}) {
        const auto [left, right] = chart.bucketSpan(bucket);
        const QRectF plot = chart.chart()->plotArea();
        QTest::mouseMove(chart.viewport(),
                         chart.mapFromScene(QPointF((left + right) / 2, plot.center().y())));
        ASSERT_EQ(shown.view.model().selectedBucket(), std::optional<size_t>(bucket));
        const QWidget& tooltip = chart.tooltip();
        ASSERT_TRUE(tooltip.isVisible());
        EXPECT_TRUE(chart.rect().contains(tooltip.geometry()));
        // Beside the bar, never over it.
        const int barLeft = chart.mapFromScene(QPointF(left, 0)).x();
        const int barRight = chart.mapFromScene(QPointF(right, 0)).x();
        EXPECT_TRUE(tooltip.geometry().left() >= barRight || tooltip.geometry().right() < barLeft)
            << bucket;
        // The dashboard's panel: the window's background under the panel's faint fill.
        const QImage picture = const_cast<QWidget&>(tooltip).grab().toImage();
        const QColor drawn = picture.pixelColor(4, picture.height() / 2);
        const QColor window = shown.view.palette().color(QPalette::Window);
        ASSERT_EQ(window.alpha(), 255);
        const QColor text = tooltip.palette().color(QPalette::WindowText);
        EXPECT_EQ(drawn.alpha(), 255);  // the bars never show through
        EXPECT_NEAR(drawn.red(), window.red() * 0.95 + text.red() * 0.05, 3);
        EXPECT_NEAR(drawn.green(), window.green() * 0.95 + text.green() * 0.05, 3);
        EXPECT_NEAR(drawn.blue(), window.blue() * 0.95 + text.blue() * 0.05, 3);
        // The legend names the outcomes, not the selection: its marks keep their colours
        // while the other bars fade.
        for (const QWidget* mark : shown.view.legend().findChildren<ColorMark*>()) {
            const QImage swatch = const_cast<QWidget*>(mark)->grab().toImage();
            EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2).alpha(), 255);
        }
    }
}

// The legend stands at the top trailing edge, right above the bars, in the outcomes' order.
TEST(ActivityCardView, TheLegendStandsAtTheTopTrailingEdge) {
    const Date today = day(2026, 3, 31);
    ShownActivity shown(activityOf(InsightsPeriod::last30Days, today, {{today, 4}}),
                        InsightsPeriod::last30Days);
    const QWidget& legend = shown.view.legend();
    const auto entries = legend.findChildren<QWidget*>("legendEntry");
    ASSERT_EQ(entries.size(), 3);
    QStringList names;
    for (const QWidget* entry : entries) {
        names << entry->findChild<QLabel*>()->text();
    }
    EXPECT_EQ(names, (QStringList{"Succeeded", "Failed", "Interrupted"}));
    const QWidget& chart = shown.view.chart();
    const auto right = [&](const QWidget* widget) {
        return widget->mapTo(&shown.view, QPoint(widget->width(), 0)).x();
    };
    EXPECT_EQ(right(entries.back()), right(&chart));
    // Nothing above it in the card's content but the card's heading.
    const int legendBottom = legend.mapTo(&shown.view, QPoint(0, legend.height())).y();
    EXPECT_LE(legendBottom, chart.mapTo(&shown.view, QPoint()).y());
    EXPECT_EQ(legend.parentWidget()->layout()->indexOf(const_cast<QWidget*>(&legend)), 0);
    EXPECT_FALSE(shown.view.chart().chart()->legend()->isVisible());
}

// A clock set wrong dates runs decades away (ranges are written with thin spaces around the
// dash, as ICU writes them): all time keeps the months of the real history one
// bar each, gathers what lies after tomorrow into one last bar and what lies before 1990 into
// one first bar, each named by its range, and its header names the range the bars show.
TEST(RunsDatedAheadOrBefore, StandInOneBarEachBesideTheRealMonths) {
    const Date today = day(2026, 3, 31);
    const struct {
        const char* name;
        std::vector<std::pair<Date, int64_t>> runs;
        QStringList labels;  // of every bar, in order
        std::vector<int64_t> totals;
        QString header;
    } cases[] = {
        {"ahead",
         {{day(2025, 12, 20), 2}, {today, 1}, {day(2100, 1, 1), 1}},
         {"Dec 2025", "Jan 2026", "Feb 2026", "Mar 2026", "Jan 2100"},
         {2, 0, 0, 1, 1},
         "Dec 20, 2025\u2009–\u2009Jan 1, 2100"},
        // Years apart: no bar for the units between them, however many.
        {"far ahead",
         {{day(2026, 2, 3), 4}, {day(2382, 12, 1), 2}, {day(9000, 1, 5), 1}},
         {"Feb 2026", "Mar 2026", "Dec 2382\u2009–\u2009Jan 9000"},
         {4, 0, 3},
         "Feb 3, 2026\u2009–\u2009Jan 5, 9000"},
        {"before",
         {{day(1970, 1, 1), 3}, {day(1985, 6, 2), 1}, {day(2026, 1, 15), 2}},
         {"Jan 1970\u2009–\u2009Jun 1985", "Jan 2026", "Feb 2026", "Mar 2026"},
         {4, 2, 0, 0},
         "Jan 1, 1970\u2009–\u2009Mar 31, 2026"},
        // Tomorrow is a day of the history (a clock a little ahead, another time zone).
        {"tomorrow",
         {{day(2026, 3, 20), 1}, {day(2026, 4, 1), 2}},
         {"Mar 2026", "Apr 2026"},
         {1, 2},
         "Mar 20\u2009–\u200931, 2026"},
        {"only wrong clocks",
         {{day(1970, 1, 2), 1}, {day(2100, 5, 6), 1}},
         {"Jan 1970", "Mar 2026", "May 2100"},
         {1, 0, 1},
         "Jan 2, 1970\u2009–\u2009May 6, 2100"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ShownActivity shown(activityOf(InsightsPeriod::allTime, today, test.runs),
                            InsightsPeriod::allTime);
        const ActivityCardModel& model = shown.view.model();
        const auto& buckets = model.activity()->buckets;
        QStringList labels;
        std::vector<int64_t> totals;
        for (size_t index = 0; index < buckets.size(); ++index) {
            labels << model.dateLabel(index);
            totals.push_back(buckets[index].total());
        }
        EXPECT_EQ(labels, test.labels);
        EXPECT_EQ(totals, test.totals);
        // The first and the last bar carry their labels on the chart.
        const auto drawn = shown.dateLabels();
        ASSERT_GE(drawn.size(), 2u);
        EXPECT_EQ(std::get<0>(drawn.front()), test.labels.front());
        EXPECT_EQ(std::get<0>(drawn.back()), test.labels.back());
        InsightsSnapshot snapshot;
        snapshot.activity = model.activity();
        EXPECT_EQ(InsightsDashboardContent(InsightsPeriod::allTime, snapshot, false)
                      .header()
                      .dateRange.value_or("none"),
                  test.header);
    }
}
