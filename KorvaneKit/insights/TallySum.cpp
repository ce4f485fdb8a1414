/*
 * Sums durations the way SQL's SUM does. Whole seconds go into an exact int64, and fractions into
 * a compensated double pair. total stays whole until a double arrives, then combines all three
 * parts in long double and rounds once.
 */
#include "KorvaneKit/insights/TallySum.h"

#include <cmath>

namespace korvane {

double numberValue(const TallyNumber& number) {
    return std::visit([](auto value) { return static_cast<double>(value); }, number);
}

void TallySum::add(const TallyNumber& value) {
    if (const auto* whole = std::get_if<int64_t>(&value)) {
        whole_ += *whole;
    } else {
        fractional_ = true;
        addFraction(std::get<double>(value));
    }
}

// The other sum's fraction and compensation are added as two separate fractions.
void TallySum::add(const TallySum& other) {
    whole_ += other.whole_;
    if (other.fractional_) {
        fractional_ = true;
        addFraction(other.fraction_);
        addFraction(other.compensation_);
    }
}

void TallySum::addFraction(double value) {
    // Neumaier's compensated sum: the low bits each addition drops are kept apart.
    const double sum = fraction_ + value;
    // The larger operand decides which rearrangement recovers the bits the sum dropped.
    compensation_ += std::fabs(fraction_) >= std::fabs(value) ? (fraction_ - sum) + value
                                                              : (value - sum) + fraction_;
    fraction_ = sum;
}

TallyNumber TallySum::total() const {
    if (!fractional_) {
        return whole_;
    }
    return static_cast<double>(static_cast<long double>(whole_) +
                               static_cast<long double>(fraction_) +
                               static_cast<long double>(compensation_));
}

}  // namespace korvane
