#include "Korvane/notebooks/TextReplacement.h"

#include <algorithm>

namespace korvane {

TextReplacement TextReplacement::between(const QString& before, const QString& after) {
    const auto shorter = static_cast<int>(std::min(before.size(), after.size()));
    int start = 0;
    while (start < shorter && before[start] == after[start]) {
        ++start;
    }
    // A common start that ends inside a pair would cut a character in two.
    if (start > 0 && before[start - 1].isHighSurrogate()) {
        --start;
    }
    int end = 0;  // length of the common end, not reaching into the common start
    while (end < shorter - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    if (end > 0 && before[before.size() - end].isLowSurrogate()) {
        --end;
    }
    return {start, static_cast<int>(before.size()) - start - end,
            static_cast<int>(after.size()) - start - end};
}

int TextReplacement::map(int position, Gravity gravity) const {
    if (position < start || (position == start && removed == 0 && gravity == Gravity::before)) {
        return position;
    }
    if (position >= start + removed) {
        return position - removed + inserted;
    }
    return start + std::min(position - start, inserted);
}

}  // namespace korvane
