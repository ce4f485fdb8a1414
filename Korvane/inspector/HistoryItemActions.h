#pragma once

#include <QString>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace korvane {

// What the command inspector hands back to the History page: it never changes the list, the
// filters or the history itself. An unset callback leaves its control out.
struct HistoryItemActions {
    // The Session row's filter button: filter the list by this session.
    std::function<void(const QString& sessionId)> filterSession;
    // The Working Directory row's filter button: filter the list by this full directory.
    std::function<void(const QString& directory)> filterDirectory;
    // "Add to Notebook": the command texts to append to a notebook that the user chooses.
    std::function<void(const std::vector<std::string>& commands)> addToNotebook;
    // "Delete from History": the page's deletion, with its confirmation, of these runs.
    std::function<void(const std::set<std::string>& ids)> deleteRuns;
    // "Explain Command…": the explanation of this command text.
    std::function<void(const QString& command)> explainCommand;
};

}  // namespace korvane
