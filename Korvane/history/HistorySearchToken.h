#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Korvane/history/HistoryDateFilter.h"

namespace korvane {

class SearchViewModel;

// One filter of the history search as the search field shows it: the working directory, the
// session or the date filter. Tokens are no state of their own: they are read from the
// model's three filters and written back to them.
struct HistorySearchToken {
    enum class Kind { directory, session, date };

    Kind kind = Kind::directory;
    QString text;                           // directory or session
    std::optional<HistoryDateFilter> date;  // date

    static HistorySearchToken directory(QString path) { return {Kind::directory, path, {}}; }
    static HistorySearchToken session(QString id) { return {Kind::session, id, {}}; }
    static HistorySearchToken dateFilter(HistoryDateFilter filter) {
        return {Kind::date, {}, filter};
    }

    bool operator==(const HistorySearchToken&) const = default;
};

// The model's tokens, always in the order directory, session, date; a filter shows a token
// when its text is not empty (blanks included) or a date filter is set.
std::vector<HistorySearchToken> historyTokens(const SearchViewModel& model);

// Sets the three filters from `tokens`: a kind that is missing is cleared, and of several
// tokens of one kind the last wins. Each filter changes only when its value differs, so one
// write schedules at most one search.
void setHistoryTokens(SearchViewModel& model, const std::vector<HistorySearchToken>& tokens);

// The directory and session of the only selected loaded row where they differ from the
// filters, then the date presets other than the date filter in force.
std::vector<HistorySearchToken> suggestedHistoryTokens(const SearchViewModel& model);

// "In: ~/src", "Session: …" or the date filter's title for the model's clock.
QString historyTokenTitle(const SearchViewModel& model, const HistorySearchToken& token);
// The icon role: "folder", "utilities-terminal" or "x-office-calendar".
QString historyTokenIcon(const HistorySearchToken& token);

// A filter's directory as the chip, its suggestion, the Filter menu and the window title show
// it: the home folder as "~", direction controls written visibly.
QString shownFilterDirectory(const QString& directory);
// A filter's session identifier as those show it, direction controls written visibly.
QString shownFilterSession(const QString& sessionId);
// "In: " and the shown directory; the token's and the subtitle's text.
QString directoryFilterTitle(const QString& directory);
// "Session: " and the shown identifier.
QString sessionFilterTitle(const QString& sessionId);

}  // namespace korvane
