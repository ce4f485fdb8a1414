/*
 * Translates between the search model's three filters and the list of tokens the search field
 * shows, and gives each token a title and an icon role. historyTokens reads the filters into
 * tokens, and setHistoryTokens writes an edited list back through the model's setters.
 * suggestedHistoryTokens builds offers from the single selected loaded row and from the date
 * presets. Directory and session titles are built here from the token's text, while a date token's
 * title is asked of the model, so it follows the model's clock and calendar.
 */
#include "Korvane/history/HistorySearchToken.h"

#include <QCoreApplication>

#include "Korvane/history/SearchViewModel.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

std::vector<HistorySearchToken> historyTokens(const SearchViewModel& model) {
    std::vector<HistorySearchToken> tokens;
    if (!model.filterWorkingDirectory().isEmpty()) {
        tokens.push_back(HistorySearchToken::directory(model.filterWorkingDirectory()));
    }
    if (!model.filterSessionId().isEmpty()) {
        tokens.push_back(HistorySearchToken::session(model.filterSessionId()));
    }
    // The filter's value goes into the token by value, so a token stays as it was when the date
    // filter changes later.
    if (model.filterDate()) {
        tokens.push_back(HistorySearchToken::dateFilter(*model.filterDate()));
    }
    return tokens;
}

// Collects into locals first, so that each kind ends up with its last token and a kind with no
// token ends up empty. All three setters then run once each; a setter given an equal value returns
// early, so only real changes clear the shown list.
void setHistoryTokens(SearchViewModel& model, const std::vector<HistorySearchToken>& tokens) {
    QString directory;
    QString session;
    std::optional<HistoryDateFilter> date;
    for (const auto& token : tokens) {
        switch (token.kind) {
            case HistorySearchToken::Kind::directory:
                directory = token.text;
                break;
            case HistorySearchToken::Kind::session:
                session = token.text;
                break;
            case HistorySearchToken::Kind::date:
                date = token.date;
                break;
        }
    }
    // A change reschedules the pending search, so several changes still make one search.
    model.setFilterWorkingDirectory(directory);
    model.setFilterSessionId(session);
    // With no date token, `date` is still nullopt here, so this clears the date filter.
    model.setFilterDate(date);
}

// Suggestions come only from loaded rows, because itemsWithIDs looks the selected IDs up in the
// loaded items. A selection of zero or several rows, or of a row no longer loaded, offers no
// directory or session token.
std::vector<HistorySearchToken> suggestedHistoryTokens(const SearchViewModel& model) {
    std::vector<HistorySearchToken> tokens;
    const auto selected = model.itemsWithIDs(model.selectedItemIDs());
    if (selected.size() == 1) {
        const auto directory = QString::fromStdString(selected.front().pwdCleaned());
        // A row whose directory already equals the filter in force offers no directory token, so
        // the suggestion never repeats a chip that is already shown.
        if (!directory.isEmpty() && directory != model.filterWorkingDirectory()) {
            tokens.push_back(HistorySearchToken::directory(directory));
        }
        const auto session = QString::fromStdString(selected.front().sessionId());
        if (!session.isEmpty() && session != model.filterSessionId()) {
            tokens.push_back(HistorySearchToken::session(session));
        }
    }
    // Offers every preset except the one equal to the filter in force. With no date filter, the
    // empty optional compares unequal to every preset, so all of them are offered.
    for (const auto& preset : HistoryDateFilter::presets()) {
        if (model.filterDate() != preset) {
            tokens.push_back(HistorySearchToken::dateFilter(preset));
        }
    }
    return tokens;
}

// The home folder is abbreviated on the std::string form first, and the visible-text pass then
// runs on the result.
QString shownFilterDirectory(const QString& directory) {
    return VisibleText::shown(
        QString::fromStdString(abbreviatingUserHome(directory.toStdString())));
}

QString shownFilterSession(const QString& sessionId) {
    return VisibleText::shown(sessionId);
}

QString directoryFilterTitle(const QString& directory) {
    //: A directory filter of the history search; %1 is the directory
    return QCoreApplication::translate("HistorySearchToken", "In: %1")
        .arg(shownFilterDirectory(directory));
}

QString sessionFilterTitle(const QString& sessionId) {
    //: A session filter of the history search; %1 is the terminal session's identifier
    return QCoreApplication::translate("HistorySearchToken", "Session: %1")
        .arg(shownFilterSession(sessionId));
}

// A date token's `date` is dereferenced without a check; tokens made by dateFilter always set it.
QString historyTokenTitle(const SearchViewModel& model, const HistorySearchToken& token) {
    switch (token.kind) {
        case HistorySearchToken::Kind::directory:
            return directoryFilterTitle(token.text);
        case HistorySearchToken::Kind::session:
            return sessionFilterTitle(token.text);
        case HistorySearchToken::Kind::date:
            return model.title(*token.date);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString historyTokenIcon(const HistorySearchToken& token) {
    switch (token.kind) {
        case HistorySearchToken::Kind::directory:
            return QStringLiteral("folder");
        case HistorySearchToken::Kind::session:
            return QStringLiteral("utilities-terminal");
        case HistorySearchToken::Kind::date:
            return QStringLiteral("x-office-calendar");
    }
    return {};
}

}  // namespace korvane
