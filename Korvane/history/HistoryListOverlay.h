#pragma once

#include <QString>

#include "Korvane/history/SearchViewModel.h"

namespace korvane {

// What stands in the middle of the History list: a progress indicator over an empty list
// before the first search has completed, or while the search as it stands has not (its text
// or a filter changed); over an empty list without a failure, the view for a search without
// results (naming the search text when there is one, also when only filters narrow the list)
// or, with neither, "No History"; nothing otherwise.
struct HistoryListOverlay {
    enum class Kind { none, loading, noResults, noHistory };

    Kind kind = Kind::none;
    QString title;
    QString description;
    // A freedesktop icon name; empty for the progress indicator.
    QString iconName;

    // `hasActiveFilter`: a session, directory or date filter, or failed commands hidden.
    static HistoryListOverlay of(const SearchViewModel& model, bool hasActiveFilter);
};

}  // namespace korvane
