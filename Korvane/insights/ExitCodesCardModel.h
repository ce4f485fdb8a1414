#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Korvane/insights/CardRecords.h"
#include "KorvaneKit/insights/InsightsRecords.h"

namespace korvane {

// The exit-code card: a donut of the period's non-zero exit codes with a legend that explains
// each code. The six most frequent codes get a sector each; the rest share one "Other"
// sector. Hovering a legend row or a sector selects its slice: the others fade and the
// donut's centre shows the selected count.
class ExitCodesCardModel : public CardRecords<ExitCodeCount> {
    Q_DECLARE_TR_FUNCTIONS(ExitCodesCardModel)

  public:
    // The donut's geometry: its side, the inner radius as a share of the outer one, and the
    // gap between neighbouring sectors.
    static constexpr int donutSide = 130;
    static constexpr double innerRadiusRatio = 0.62;
    static constexpr double angularInset = 1.5;
    // Codes with a sector of their own; the rest form "Other".
    static constexpr size_t shownCodes = 6;
    // The identifier of the "Other" slice.
    static constexpr int64_t otherId = -1;
    // The opacity of a sector and of a legend row that is not selected while one is.
    static constexpr double fadedSectorOpacity = 0.35;
    static constexpr double fadedRowOpacity = 0.5;

    struct Slice {
        std::optional<int64_t> code;  // none for "Other"
        int64_t count = 0;
        QString color;  // a colour role
        int64_t id() const { return code.value_or(otherId); }
        bool operator==(const Slice&) const = default;
    };

    // The colours of codes without a colour of their own, in the order they are handed out.
    static const std::vector<QString>& palette();

    using CardRecords::CardRecords;

    static QString title();
    static QString subtitle();
    // What the card says without a non-zero code: that every run exited with 0, or, when the
    // period's summary counts no run with an exit code at all (a history imported without
    // them), that none were recorded. Without a summary it cannot tell and says the first.
    static QString emptyText(const std::optional<InsightsSummary>& summary = std::nullopt);

    // The sectors in order: the first six codes, then "Other" with the sum of the rest when
    // that sum is at least 1. Codes 1, 2, 127, 130 and 146 keep fixed colours; the others take
    // the palette's colours in order, then gray.
    std::vector<Slice> slices() const;
    // The sum of the slices' counts.
    int64_t total() const;

    // The selected slice: the legend row under the pointer (`hoveredCode`) when set, else
    // the first slice at which the running count exceeds `selectedAngle`; none when nothing
    // matches.
    std::optional<Slice> selectedSlice(std::optional<int64_t> hoveredCode,
                                       std::optional<int64_t> selectedAngle) const;
    // The value of the running-count scale at `degrees` clockwise from the top of the donut.
    int64_t angleValue(double degrees) const;

    // The donut's centre: the selected count, or the total, in the locale's digits…
    QString centerNumber(const std::optional<Slice>& selected) const;
    // …over "non-zero", "Other", or the selected code.
    static QString centerCaption(const std::optional<Slice>& selected);

    // A legend row's code ("Other" for the grouping slice), its meaning (none for codes
    // without one and for "Other") and its share of the total ("33%").
    static QString codeText(const Slice& slice);
    static std::optional<QString> meaning(const Slice& slice);
    QString share(const Slice& slice) const;
};

// The pointer state of the exit-code card: the legend row under it and its angle on the donut.
// Leaving a row clears the hover only while it still names that row, so that moving straight
// onto the next row keeps the next one, whichever of the two events comes first.
class ExitCodesHover {
  public:
    const std::optional<int64_t>& hoveredCode() const { return hoveredCode_; }
    const std::optional<int64_t>& selectedAngle() const { return selectedAngle_; }

    void enterRow(int64_t id) { hoveredCode_ = id; }
    void leaveRow(int64_t id) {
        if (hoveredCode_ == id) {
            hoveredCode_.reset();
        }
    }
    void setSelectedAngle(std::optional<int64_t> value) { selectedAngle_ = value; }

  private:
    std::optional<int64_t> hoveredCode_;
    std::optional<int64_t> selectedAngle_;
};

}  // namespace korvane
