/*
 * Turns each change of the window's search request counter into opening the search sheet, but only
 * while the toolbar is hidden and the sheet is closed. sheetClosed() is the only way back, and
 * each flip emits sheetShownChanged exactly once.
 */
#include "Korvane/shell/SearchPopupRequests.h"

#include <utility>

namespace korvane {

SearchPopupRequests::SearchPopupRequests(WindowModel& model, std::function<bool()> toolbarHidden,
                                         QObject* parent)
    : QObject(parent), toolbarHidden_(std::move(toolbarHidden)) {
    // Only changes count: the counter's value when the page appears opens nothing.
    connect(&model, &WindowModel::searchRequestsChanged, this, &SearchPopupRequests::requested);
}

void SearchPopupRequests::sheetClosed() {
    if (sheetShown_) {
        sheetShown_ = false;
        emit sheetShownChanged(false);
    }
}

void SearchPopupRequests::requested() {
    if (sheetShown_ || !toolbarHidden_()) {
        return;
    }
    sheetShown_ = true;
    emit sheetShownChanged(true);
}

}  // namespace korvane
