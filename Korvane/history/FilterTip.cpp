/*
 * Decides whether the filter tip may show, and retires it for good once the user acts on it or
 * closes it. Eligibility reads two tips-store parameters: the retirement flag must be absent or 0,
 * and the history count must be above 100. One file-wide flag lets only one tip show per process,
 * across every window, until resetShownThisStart clears it. Both enableFilter and close end in
 * invalidate, which writes the retirement flag.
 */
#include "Korvane/history/FilterTip.h"

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

// Once per start of the application, whichever window shows it.
bool shownThisStart = false;

}  // namespace

FilterTip::FilterTip(TipsStore* tips, SearchViewModel& model, QObject* parent)
    : QObject(parent), tips_(tips), model_(model) {}

QString FilterTip::title() {
    return tr("Filter History");
}

QString FilterTip::message() {
    return tr("You can group duplicate commands and exclude failed commands.");
}

QString FilterTip::actionTitle() {
    return tr("Enable Filter");
}

bool FilterTip::isEligible() const {
    // A missing parameter counts as 0, and a null store makes the tip ineligible for good.
    if (tips_ == nullptr || tips_->parameter(invalidatedKey).value_or(0) != 0) {
        return false;
    }
    // The comparison is strict: 100 commands is not enough, 101 is.
    return tips_->parameter(TipsStore::filterTipTotalHistoryCount).value_or(0) > 100;
}

bool FilterTip::takeShowing() {
    // The flag is shared by every FilterTip, so once one window takes the showing, the others get
    // false.
    if (shownThisStart || !isEligible()) {
        return false;
    }
    shownThisStart = true;
    return true;
}

// Both toggles are set before retiring, so a failed store write still leaves the filter on.
void FilterTip::enableFilter() {
    model_.setGroupDuplicateCommands(true);
    model_.setHideFailedCommands(true);
    invalidate();
}

void FilterTip::close() {
    invalidate();
}

void FilterTip::resetShownThisStart() {
    shownThisStart = false;
}

void FilterTip::invalidate() {
    if (tips_ == nullptr) {
        return;
    }
    try {
        tips_->set(invalidatedKey, 1);
    } catch (const std::exception& error) {
        // Kept in memory: the tip stays away for this start at least.
        Logger(Logger::korvaneSubsystem(), "application")
            .error("Failed to retire the filter tip. {}", Public(error.what()));
    }
}

}  // namespace korvane
