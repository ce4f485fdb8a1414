#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "KorvaneKit/notebooks/NotebookComparison.h"

namespace korvane {

// Predicates and sort orders of a store fetch, evaluated in memory on the store's thread.
template <typename T>
using FetchPredicate = std::function<bool(const T&)>;
// Negative, zero or positive as the first object sorts before, with or after the second.
template <typename T>
using SortComparator = std::function<int(const T&, const T&)>;

// By `name()` in the localized standard order.
template <typename T>
SortComparator<T> sortByName(std::shared_ptr<const LocalizedStandardComparison> comparison,
                             bool ascending = true) {
    return [comparison = std::move(comparison), ascending](const T& a, const T& b) {
        const int result = comparison->compare(a.name(), b.name());
        return ascending ? result : -result;
    };
}

// By `name()` in code-point order (folder names in menus).
template <typename T>
SortComparator<T> sortByNameCodePoints(bool ascending = true) {
    return [ascending](const T& a, const T& b) {
        const int result = compareCodePoints(a.name(), b.name());
        return ascending ? result : -result;
    };
}

}  // namespace korvane
