/*
 * Points the window's History search at one command or one directory, clearing the other filters
 * first.
 */
#include "Korvane/insights/HistoryLinks.h"

namespace korvane::history_links {

void showCommand(WindowModel& window, const QString& command) {
    SearchViewModel& search = window.searchVM();
    search.setFilterSessionId(QString());
    search.setFilterWorkingDirectory(QString());
    search.setSearch(command);
    // History is selected last, after the filters and the search words are set.
    window.setSelectedItem(NavigationItem::search());
}

void showDirectory(WindowModel& window, const QString& directory) {
    SearchViewModel& search = window.searchVM();
    search.setFilterSessionId(QString());
    search.setSearch(QString());
    search.setFilterWorkingDirectory(directory);
    window.setSelectedItem(NavigationItem::search());
}

}  // namespace korvane::history_links
