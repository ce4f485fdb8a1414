#include "Korvane/history/HistoryListOverlay.h"

#include <QCoreApplication>

#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("HistoryListOverlay", text);
}

}  // namespace

HistoryListOverlay HistoryListOverlay::of(const SearchViewModel& model, bool hasActiveFilter) {
    if (!model.items().empty() || (model.isLoaded() && model.error())) {
        return {};
    }
    // Nothing is known yet of the rows of the search as it stands: not that there are none.
    if (!model.isLoaded() || model.isSearching()) {
        return {Kind::loading, {}, {}, {}};
    }
    const QString searchIcon = QStringLiteral("edit-find");
    //: Description of the History list's view for a search without results
    const QString tryAgain = tr("Check the spelling or try a new search.");
    if (!model.search().isEmpty()) {
        //: Title of the History list's view for a search without results; %1 is the search
        return {Kind::noResults, tr("No Results for “%1”").arg(VisibleText::shown(model.search())),
                tryAgain, searchIcon};
    }
    if (hasActiveFilter) {
        //: Title of the History list's view when the filters leave no runs
        return {Kind::noResults, tr("No Results"), tryAgain, searchIcon};
    }
    //: Title of the History list's view over an empty history
    return {Kind::noHistory, tr("No History"),
            //: Description of the History list's view over an empty history
            tr("Commands you run in the terminal appear here."), QStringLiteral("clock")};
}

}  // namespace korvane
