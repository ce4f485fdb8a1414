#include "Korvane/notebooks/PlaceholderTip.h"

#include <QPointer>
#include <set>
#include <vector>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

// The tips of every open inspector, so that closing one closes them all.
std::set<PlaceholderTip*>& openTips() {
    static std::set<PlaceholderTip*> tips;
    return tips;
}

// Closed during this run (the tips store may be missing or fail to write).
bool closedThisRun = false;

}  // namespace

PlaceholderTip::PlaceholderTip(TipsStore* tips, QObject* parent) : QObject(parent), tips_(tips) {
    openTips().insert(this);
}

PlaceholderTip::~PlaceholderTip() {
    openTips().erase(this);
}

QString PlaceholderTip::title() {
    return tr("Placeholders");
}

QString PlaceholderTip::message() {
    //: Tip in the notebook Placeholders inspector; keep the double braces, they are the
    //: placeholder syntax
    return tr(
        "Add placeholders with values to replace occurrences of {{placeholder}} with the "
        "specified value.");
}

bool PlaceholderTip::isShown() const {
    if (closedThisRun) {
        return false;
    }
    return tips_ == nullptr || tips_->parameter(invalidatedKey).value_or(0) == 0;
}

void PlaceholderTip::close() {
    closedThisRun = true;
    if (tips_ != nullptr) {
        try {
            tips_->set(invalidatedKey, 1);
        } catch (const std::exception& error) {
            Logger::application().error("Failed to retire the placeholders tip. {}",
                                        Public(error.what()));
        }
    }
    // A hint that goes away may take other tips with it.
    std::vector<QPointer<PlaceholderTip>> tips(openTips().begin(), openTips().end());
    for (const auto& tip : tips) {
        if (tip) {
            emit tip->shownChanged();
        }
    }
}

void PlaceholderTip::resetClosedThisRun() {
    closedThisRun = false;
}

}  // namespace korvane
