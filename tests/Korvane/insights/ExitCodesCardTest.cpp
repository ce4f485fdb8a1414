/*
 * Tests the exit-codes card. ExitCodesCardModel turns code counts into at most six coloured slices
 * plus a gray "Other" for the rest, picks a slice by hovered code or by angle, and formats the
 * centre and legend texts. ExitCodesHover tracks which legend row is hovered. ExitCodesCardView
 * joins these to a donut and legend rows that select on hover, focus or pointer, fade the
 * unselected rows and change layout with width. Hover is simulated by sending enter and leave
 * events straight to rows, and TextRecorder captures the donut's drawn text so the test can check
 * where the centre total lands.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QTest>
#include <algorithm>
#include <climits>

#include "Korvane/insights/ExitCodesCardModel.h"
#include "Korvane/insights/views/ExitCodesCardView.h"

using namespace korvane;
using Slice = ExitCodesCardModel::Slice;

namespace {

// `count` codes 10, 11, … with counts 100, 99, …
std::vector<ExitCodeCount> codes(int count) {
    std::vector<ExitCodeCount> list;
    for (int index = 0; index < count; ++index) {
        list.push_back({10 + index, 100 - index});
    }
    return list;
}

// Only exitCodes is set. A nullopt here leaves the card loading, as the loading test checks.
InsightsDashboardContent contentWith(std::optional<std::vector<ExitCodeCount>> exitCodes) {
    InsightsSnapshot snapshot;
    snapshot.exitCodes = std::move(exitCodes);
    return InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false);
}

void hoverEnter(QWidget* row) {
    // The event goes straight to the row instead of moving the pointer, so the test controls the
    // order of enter and leave events between rows.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), row->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(row, &event);
}

void hoverLeave(QWidget* row) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(row, &event);
}

}  // namespace

TEST(ExitCodesCardModel, SixCodesHaveSectorsAndTheRestShareOther) {
    struct Case {
        int codes;
        size_t slices;
        std::optional<int64_t> other;  // the "Other" count
    };
    // With 6 codes every code gets a sector. With 7, the seventh (code 16, count 94) becomes
    // "Other". With 12, the codes from 16 on are summed into "Other": 94 + 93 + 92 + 91 + 90 + 89.
    for (const Case& test :
         {Case{6, 6, std::nullopt}, Case{7, 7, 94}, Case{12, 7, 94 + 93 + 92 + 91 + 90 + 89}}) {
        const ExitCodesCardModel model(codes(test.codes));
        const auto slices = model.slices();
        ASSERT_EQ(slices.size(), test.slices) << test.codes;
        // The sixth slice is code 15 (10 + 5) in all three cases, so the first six codes keep
        // their own sectors.
        EXPECT_EQ(slices[5].code, 15);
        if (test.other) {
            EXPECT_EQ(slices.back(), (Slice{std::nullopt, *test.other, "gray"}));
            EXPECT_EQ(slices.back().id(), ExitCodesCardModel::otherId);
        } else {
            EXPECT_TRUE(slices.back().code.has_value());
        }
        int64_t sum = 0;
        for (const auto& slice : slices) {
            sum += slice.count;
        }
        // The model's total equals the sum of the slice counts, so Other's count must cover every
        // code past the sixth.
        EXPECT_EQ(model.total(), sum);
    }
    // A rest that adds up to nothing makes no "Other".
    auto zeros = codes(6);
    zeros.push_back({99, 0});
    EXPECT_EQ(ExitCodesCardModel(zeros).slices().size(), 6U);
    // No exit codes at all (nullopt) gives no slices.
    EXPECT_TRUE(ExitCodesCardModel(std::nullopt).slices().empty());
}

TEST(ExitCodesCardModel, KnownCodesKeepTheirColoursAndOthersTakeThePaletteInOrder) {
    using Colours = std::vector<QString>;
    const auto colours = [](std::vector<int64_t> list) {
        std::vector<ExitCodeCount> counts;
        for (const int64_t code : list) {
            counts.push_back({code, 1});
        }
        Colours result;
        for (const auto& slice : ExitCodesCardModel(counts).slices()) {
            result.push_back(slice.color);
        }
        return result;
    };
    // Codes 146, 130 and 127 keep fixed colours wherever they appear in the list, while 3 and 4
    // take teal and indigo, the first two palette entries.
    EXPECT_EQ(colours({146, 3, 130, 4, 127, 2}),
              (Colours{"yellow", "teal", "orange", "indigo", "purple", "pink"}));
    // Code 1 keeps red and uses up no palette entry, so 5, 6, 7 and 8 take teal, indigo, mint and
    // brown in turn.
    EXPECT_EQ(colours({5, 1, 6, 7, 8}), (Colours{"teal", "red", "indigo", "mint", "brown"}));
    // Six codes without fixed colours show the whole palette in order: teal, indigo, mint, brown,
    // cyan, pink.
    EXPECT_EQ(colours({3, 4, 5, 6, 7, 8}),
              (Colours{"teal", "indigo", "mint", "brown", "cyan", "pink"}));
    // Codes 141 and 146 are codes like any other.
    EXPECT_EQ(colours({141, 146}), (Colours{"teal", "yellow"}));
}

TEST(ExitCodesCardModel, SelectionByHoverThenByAngle) {
    // Slices 1:50, 2:30, 127:20 and "Other" (7 more codes) after six.
    std::vector<ExitCodeCount> list{{1, 50}, {2, 30}, {127, 20}, {3, 10}, {4, 5}, {5, 3}, {6, 2}};
    // The total is 120. The six sectors' running sums end at 50, 80, 100, 110, 115 and 118, and
    // Other covers 118 to 120.
    const ExitCodesCardModel model(list);
    const auto code = [&](std::optional<int64_t> hovered, std::optional<int64_t> angle) {
        const auto slice = model.selectedSlice(hovered, angle);
        return slice ? std::optional<int64_t>(slice->id()) : std::nullopt;
    };
    // A hovered id of -1 selects Other, because Other's id() is -1.
    EXPECT_EQ(code(-1, std::nullopt), -1);   // "Other"
    // The angle of 10 would pick code 1, but a hovered code with no slice does not fall back to
    // the angle.
    EXPECT_EQ(code(200, 10), std::nullopt);  // a stale code selects nothing
    EXPECT_EQ(code(std::nullopt, 0), 1);
    EXPECT_EQ(code(std::nullopt, 49), 1);
    // At 49 the first running sum, 50, exceeds the angle. At 50 it no longer does, and code 2's
    // sum of 80 is the first to exceed it.
    EXPECT_EQ(code(std::nullopt, 50), 2);  // the running sum must exceed the angle
    EXPECT_EQ(code(std::nullopt, 119), -1);
    // An angle of 120 reaches the total and exceeds no running sum, so nothing is selected.
    EXPECT_EQ(code(std::nullopt, 120), std::nullopt);
    EXPECT_EQ(code(2, 0), 2);  // hover wins over the angle
    EXPECT_EQ(code(std::nullopt, std::nullopt), std::nullopt);
    // The angle on the running-count scale: a quarter turn of 120 is 30.
    EXPECT_EQ(model.angleValue(90), 30);
    // Negative degrees wrap around: -90 becomes 270 degrees, three quarters of 120, which is 90.
    EXPECT_EQ(model.angleValue(-90), 90);
}

TEST(ExitCodesCardModel, CentreAndLegendTexts) {
    const ExitCodesCardModel model(std::vector<ExitCodeCount>{
        {3, 1000}, {137, 1000}, {131, 500}, {200, 500}, {1, 500}, {2, 500}, {9, 1}});
    const auto slices = model.slices();
    // With nothing selected, the centre shows the total with thousands separators under the
    // caption "non-zero".
    EXPECT_EQ(model.centerNumber(std::nullopt), "4,001");
    EXPECT_EQ(ExitCodesCardModel::centerCaption(std::nullopt), "non-zero");
    EXPECT_EQ(model.centerNumber(slices.back()), "1");
    EXPECT_EQ(ExitCodesCardModel::centerCaption(slices.back()), "Other");
    EXPECT_EQ(ExitCodesCardModel::centerCaption(slices[1]), "137");
    // Code 3 has no meaning, 137 reads "Killed", 131 reads "Signal 3" (131 − 128), and neither 200
    // nor Other has a meaning.
    EXPECT_EQ(ExitCodesCardModel::meaning(slices[0]), std::nullopt);
    EXPECT_EQ(ExitCodesCardModel::meaning(slices[1]), "Killed");
    EXPECT_EQ(ExitCodesCardModel::meaning(slices[2]), "Signal 3");
    EXPECT_EQ(ExitCodesCardModel::meaning(slices[3]), std::nullopt);
    EXPECT_EQ(ExitCodesCardModel::meaning(slices.back()), std::nullopt);
    EXPECT_EQ(ExitCodesCardModel::codeText(slices.back()), "Other");
    const ExitCodesCardModel thirds(std::vector<ExitCodeCount>{{1, 1}, {2, 1}, {3, 1}});
    // Each third is 33.3%, shown rounded to a whole percent.
    EXPECT_EQ(thirds.share(thirds.slices()[0]), "33%");
}

TEST(ExitCodesHover, LeavingARowClearsOnlyItsOwnHover) {
    // Two event orders are tested: leaving row 1 before entering row 2, and entering row 2 before
    // row 1 reports leaving. In both, the later hover survives, because a leave clears only the
    // row it names.
    ExitCodesHover leaveFirst;
    leaveFirst.enterRow(1);
    leaveFirst.leaveRow(1);
    leaveFirst.enterRow(2);
    EXPECT_EQ(leaveFirst.hoveredCode(), 2);
    ExitCodesHover enterFirst;
    enterFirst.enterRow(1);
    enterFirst.enterRow(2);
    enterFirst.leaveRow(1);
    EXPECT_EQ(enterFirst.hoveredCode(), 2);
    enterFirst.leaveRow(2);
    EXPECT_EQ(enterFirst.hoveredCode(), std::nullopt);
}

TEST(ExitCodesCardView, HoverSelectsTheNextRowInBothEventOrdersAndFadesTheOthers) {
    // Where an earlier test left the pointer, the window would open with a row under it.
    QCursor::setPos(-1000, -1000);
    ExitCodesCardView view;
    view.showContent(contentWith(codes(8)));
    view.resize(520, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Showing the window may focus its first row, which selects like the pointer.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    const auto& rows = view.legendRows();
    // Eight codes give six sectors plus Other, which makes seven legend rows.
    ASSERT_EQ(rows.size(), 7U);
    EXPECT_EQ(view.donut().centerCaption(), "non-zero");

    hoverEnter(rows[0]);
    hoverLeave(rows[0]);
    hoverEnter(rows[1]);
    // rows[1] is code 11, the second code made by codes().
    EXPECT_EQ(view.hover().hoveredCode(), 11);

    hoverEnter(rows[6]);  // "Other", entered before the previous row reports leaving
    hoverLeave(rows[1]);
    EXPECT_EQ(view.hover().hoveredCode(), ExitCodesCardModel::otherId);
    EXPECT_EQ(view.donut().centerCaption(), "Other");
    // Other holds codes 16 and 17, so its count is 94 + 93.
    EXPECT_EQ(view.donut().centerNumber(), QString::number(94 + 93));
    for (size_t index = 0; index < rows.size(); ++index) {
        // Every row is faded except the selected Other row.
        EXPECT_EQ(rows[index]->isFaded(), index != 6) << index;
    }
    hoverLeave(rows[6]);
    // After the last leave nothing is selected, and the rows are no longer faded.
    EXPECT_EQ(view.selectedSlice(), std::nullopt);
    EXPECT_FALSE(rows[0]->isFaded());

    // Keyboard focus selects like the pointer.
    rows[2]->setFocus();
    EXPECT_TRUE(rows[2]->hasFocus());
    EXPECT_EQ(view.hover().hoveredCode(), 12);
}

TEST(ExitCodesCardView, TheDonutReportsTheValueUnderThePointer) {
    ExitCodesCardView view;
    // The total is 4. Going clockwise from twelve o'clock, code 1 covers the first three quarters
    // of the turn and code 2 the last quarter.
    view.showContent(contentWith(std::vector<ExitCodeCount>{{1, 3}, {2, 1}}));
    view.resize(520, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    ExitCodesDonut& donut = view.donut();
    const QPointF centre = QRectF(donut.rect()).center();
    // The test moves the pointer to 0.8 of half the donut's side from the centre, where it expects
    // the ring to be.
    const double ring = ExitCodesCardModel::donutSide / 2.0 * 0.8;
    const auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, donut.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&donut, &move);
    };
    // Three o'clock is a quarter of 4: code 1; nine o'clock three quarters: code 2.
    moveTo(centre + QPointF(ring, 0));
    ASSERT_TRUE(view.selectedSlice().has_value());
    EXPECT_EQ(view.selectedSlice()->id(), 1);
    // Nine o'clock is 270 degrees, a value of 3 on a scale of 4. Code 1's running sum of 3 does
    // not exceed it, so code 2 is picked and becomes the centre caption.
    moveTo(centre - QPointF(ring, 0));
    ASSERT_TRUE(view.selectedSlice().has_value());
    EXPECT_EQ(view.selectedSlice()->id(), 2);
    EXPECT_EQ(donut.centerCaption(), "2");
    EXPECT_EQ(donut.valueAt(centre), std::nullopt);  // the hole
}

TEST(ExitCodesCardView, SideBySideWhileItFitsElseStacked) {
    ExitCodesCardView view;
    view.showContent(
        contentWith(std::vector<ExitCodeCount>{{130, 3}, {127, 2}, {146, 1}, {137, 1}}));
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // At a width of 600 the donut and the legend sit side by side.
    EXPECT_TRUE(view.isSideBySide());
    view.resize(320, 400);
    QApplication::processEvents();
    // The view keeps the narrow width instead of growing back. In the stacked layout, the donut's
    // bottom edge lies above the first legend row, compared in the donut parent's coordinates.
    EXPECT_EQ(view.width(), 320);
    EXPECT_FALSE(view.isSideBySide());
    EXPECT_LT(view.donut().geometry().bottom(),
              view.legendRows()[0]->mapTo(view.donut().parentWidget(), QPoint(0, 0)).y());
}

TEST(ExitCodesCardView, LoadingEmptyAndMeanings) {
    ExitCodesCardView view;
    view.showContent(contentWith(std::nullopt));
    // Missing exit codes put the card in its loading state, and an empty list puts it in its empty
    // state.
    EXPECT_EQ(view.card().state(), InsightCard::State::loading);
    view.showContent(contentWith(std::vector<ExitCodeCount>{}));
    EXPECT_EQ(view.card().state(), InsightCard::State::empty);
    EXPECT_EQ(view.card().emptyLabel().text(), "Every command exited with 0.");
    view.showContent(contentWith(std::vector<ExitCodeCount>{{137, 2}, {3, 1}}));
    EXPECT_EQ(view.card().state(), InsightCard::State::content);
    const auto meanings = view.findChildren<QLabel*>("exitCodeMeaning");
    // Only code 137 has a meaning, so there is one meaning label and code 3 gets none.
    ASSERT_EQ(meanings.size(), 1);
    EXPECT_EQ(meanings[0]->text(), "Killed");
    const auto shares = view.findChildren<QLabel*>("exitCodeShare");
    ASSERT_EQ(shares.size(), 2);
    // Two of three runs rounds to 67%.
    EXPECT_EQ(shares[0]->text(), "67%");
}

TEST(ExitCodesCardView, APeriodWithoutExitCodesSaysNoneWereRecorded) {
    // The empty text depends on the summary. A summary whose succeeded field is left unset, even
    // with 40 commands, reads as none recorded. A summary with a succeeded count, or no summary at
    // all, reads as every command exiting with 0.
    const struct {
        std::optional<InsightsSummary> summary;
        const char* text;
    } cases[] = {
        {InsightsSummary{.commands = 40}, "No exit codes were recorded in this period."},
        {InsightsSummary{}, "No exit codes were recorded in this period."},
        {InsightsSummary{.commands = 40, .succeeded = 1}, "Every command exited with 0."},
        {std::nullopt, "Every command exited with 0."},
    };
    // One view is reused for every case, so each showContent call must replace the previous empty
    // text.
    ExitCodesCardView view;
    for (const auto& test : cases) {
        InsightsSnapshot snapshot;
        snapshot.exitCodes = std::vector<ExitCodeCount>{};
        snapshot.summary = test.summary;
        view.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
        EXPECT_EQ(view.card().state(), InsightCard::State::empty);
        EXPECT_EQ(view.card().emptyLabel().text(), test.text);
    }
}

namespace {

// A paint device that keeps every text drawn on it, with the font and the place it was drawn
// in, and draws nothing else.
class TextRecorder final : public QPaintDevice {
  public:
    // Holds one drawn text, with its position already mapped through the painter's transform.
    struct Drawn {
        QString text;
        QFont font;
        QPointF at;  // the baseline's start
    };

    // The engine is mutable because paintEngine is const, yet the recording happens through it.
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<Drawn>& texts() const { return engine_.texts; }

  protected:
    // Reports a square device of donutSide pixels at 96 dpi with a pixel ratio of 1, so font
    // metrics taken on this device match the drawing.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return ExitCodesCardModel::donutSide;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    class Engine final : public QPaintEngine {
      public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            // Only transform changes are kept, because drawTextItem needs them to turn the item's
            // point into device coordinates.
            if (state.state() & QPaintEngine::DirtyTransform) {
                transform = state.transform();
            }
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        // Texts are the only thing recorded; pixmaps, paths and polygons are dropped.
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            texts.push_back({item.text(), item.font(), transform.map(at)});
        }
        Type type() const override { return User; }

        QTransform transform;
        std::vector<Drawn> texts;
    };
    mutable Engine engine_;
};

}  // namespace

TEST(DonutCentreTotal, TotalsOfUpToTenDigitsAreDrawnWholeInsideTheHole) {
    // Totals of six, seven and ten digits: 149,685, 1,234,567 and 9,876,543,210.
    for (const int64_t total : {int64_t{149'685}, int64_t{1'234'567}, int64_t{9'876'543'210}}) {
        SCOPED_TRACE(total);
        ExitCodesCardView view;
        view.resize(420, 300);
        view.showContent(contentWith(std::vector<ExitCodeCount>{{1, total}}));
        view.show();
        QApplication::processEvents();
        ExitCodesDonut& donut = view.donut();
        // The expected text uses US English grouping with commas, and the centre number must match
        // it exactly.
        const QString expected = QLocale(QLocale::English, QLocale::UnitedStates)
                                     .toString(static_cast<qlonglong>(total));
        ASSERT_EQ(donut.centerNumber(), expected);

        TextRecorder recorder;
        // Rendering into the recorder captures every text the donut draws, together with its font
        // and the start of its baseline.
        donut.render(&recorder, QPoint(), QRegion(), QWidget::DrawChildren);
        const auto drawn = std::find_if(recorder.texts().begin(), recorder.texts().end(),
                                        [&](const auto& text) { return text.text == expected; });
        // On failure, the message lists every text that was drawn.
        ASSERT_NE(drawn, recorder.texts().end()) << "drawn: " << [&] {
            std::string all;
            for (const auto& text : recorder.texts()) {
                all += text.text.toStdString() + " | ";
            }
            return all;
        }();
        // Inside the hole, whatever the font: the number's advance in the font it was drawn
        // in lies between the ring's inner edges.
        const QFontMetricsF metrics(drawn->font, &recorder);
        const double inner =
            ExitCodesCardModel::donutSide / 2.0 * ExitCodesCardModel::innerRadiusRatio;
        const double centre = ExitCodesCardModel::donutSide / 2.0;
        // For 9,876,543,210, the whole thirteen-character string must fit between centre − inner
        // and centre + inner.
        EXPECT_GE(drawn->at.x(), centre - inner);
        EXPECT_LE(drawn->at.x() + metrics.horizontalAdvance(drawn->text), centre + inner);
    }
}
