#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace korvane {

// How the dashboard arranges its cards for a width, around a band of the window (a fold)
// that the cards must leave free.
class InsightsLayout {
  public:
    // Equal card columns (1 or 2).
    struct Columns {
        int count = 1;
        bool operator==(const Columns&) const = default;
    };
    // A leading column of width `leading` that ends before the band, the band (`gap`), then
    // the trailing column.
    struct Split {
        double leading = 0;
        double gap = 0;
        bool operator==(const Split&) const = default;
    };
    // A closed range of horizontal positions, in points from the dashboard's leading edge.
    struct Fold {
        double lower = 0;
        double upper = 0;
    };
    // Extra empty space at the dashboard's leading and trailing edges.
    struct Insets {
        double leading = 0;
        double trailing = 0;
        bool operator==(const Insets&) const = default;
    };

    static constexpr double padding = 16;
    static constexpr double minimumColumn = 280;

    static InsightsLayout columns(int count) { return InsightsLayout(Columns{count}); }
    static InsightsLayout split(double leading, double gap) {
        return InsightsLayout(Split{leading, gap});
    }

    // 2 columns from a width of 760 points, else 1.
    static int columnsForWidth(double width);
    // The layout for `width` and its insets. Without a fold inside the width: plain columns.
    // When both sides of the fold leave a column of at least 280 points after the padding:
    // a split around it. Otherwise the cards take the larger side (the leading one on a
    // tie), with 2 columns when that side is at least 760 points wide, and the other side
    // becomes an inset.
    static std::pair<InsightsLayout, Insets> make(double width, std::optional<Fold> fold);

    const std::variant<Columns, Split>& value() const { return value_; }
    bool operator==(const InsightsLayout&) const = default;

  private:
    explicit InsightsLayout(std::variant<Columns, Split> value) : value_(value) {}

    std::variant<Columns, Split> value_;
};

}  // namespace korvane
