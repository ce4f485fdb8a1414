#pragma once

#include <cstdint>
#include <variant>

namespace korvane {

// A duration as the history holds it: whole seconds as Korvane writes them, or a fraction that
// only a database edited elsewhere holds.
using TallyNumber = std::variant<int64_t, double>;

double numberValue(const TallyNumber& number);

// The sum of durations as SQL's SUM gives it: whole while every value added is whole, else a
// double. Whole values are added exactly; fractions with compensation, so that the order in
// which the two readers hand the runs over does not show in the result.
class TallySum {
  public:
    void add(const TallyNumber& value);
    void add(const TallySum& other);
    TallyNumber total() const;
    double value() const { return numberValue(total()); }

  private:
    void addFraction(double value);

    int64_t whole_ = 0;
    bool fractional_ = false;
    double fraction_ = 0;
    double compensation_ = 0;
};

}  // namespace korvane
