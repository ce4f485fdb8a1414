#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace korvane {

// One cell of a card's rows, as a statement gives it: text is handed out as stored.
using TallyCell = std::variant<std::monostate, int64_t, double, std::string>;

// A run's duration as stored: whole seconds, as every writer of ours stores it, or a fraction
// (a database edited elsewhere). SQL weighs both as numbers and gives a fraction back as one.
struct TallyElapsed {
    int64_t whole = 0;
    // The value as a number; for a whole one, the whole converted.
    double value = 0;
    bool fraction = false;

    static TallyElapsed of(int64_t seconds) {
        return {seconds, static_cast<double>(seconds), false};
    }
    static TallyElapsed of(double seconds) { return {0, seconds, true}; }

    TallyCell cell() const { return fraction ? TallyCell(value) : TallyCell(whole); }
    // As SQL compares numbers: whole ones exactly.
    bool operator<(const TallyElapsed& other) const {
        return fraction || other.fraction ? value < other.value : whole < other.whole;
    }
};

// Durations summed as SQL's SUM sums them: a whole sum while every value is whole, else the sum
// of them all as doubles, added in turn.
struct TallyElapsedSum {
    int64_t whole = 0;
    double value = 0;
    bool fraction = false;

    void add(const TallyElapsed& elapsed) {
        value += elapsed.value;
        fraction = fraction || elapsed.fraction;
        if (!elapsed.fraction) {
            whole += elapsed.whole;
        }
    }
    void add(const TallyElapsedSum& sum) {
        value += sum.value;
        fraction = fraction || sum.fraction;
        whole += sum.whole;
    }
    // As a number, for ordering and averages (AVG divides the sum as doubles).
    double number() const { return fraction ? value : static_cast<double>(whole); }
    TallyCell cell() const { return fraction ? TallyCell(value) : TallyCell(whole); }
};

}  // namespace korvane
