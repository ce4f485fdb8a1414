/*
 * Adapts the history search tokens to the generic toolbar search field. Each token gets a string
 * key and becomes a SearchFieldToken with a title and an icon. The token is also remembered in
 * known_ under that key, so that the keys the field hands back in setTokens turn into tokens
 * again, which setHistoryTokens then writes to the model. The constructor forwards the model's
 * filter, selection and list signals to tokensChanged, so the field rereads both the current and
 * the suggested tokens.
 */
#include "Korvane/history/HistoryTokenSource.h"

namespace korvane {

HistoryTokenSource::HistoryTokenSource(SearchViewModel& model, QObject* parent)
    : SearchTokenSource(parent), model_(model) {
    // The selection and the list matter as well, because suggestions depend on the single selected
    // loaded row. itemsChanged carries an ItemsChange argument, so its member pointer type differs
    // from the others' and it is connected on its own.
    for (auto signal :
         {&SearchViewModel::filterWorkingDirectoryChanged, &SearchViewModel::filterSessionIdChanged,
          &SearchViewModel::filterDateChanged, &SearchViewModel::selectedItemIDsChanged}) {
        connect(&model_, signal, this, &SearchTokenSource::tokensChanged);
    }
    connect(&model_, &SearchViewModel::itemsChanged, this, &SearchTokenSource::tokensChanged);
}

// A date key holds the filter's kind and both bounds printed with 17 significant digits, so that
// close but different bounds do not round to one key. Equal filters share a key.
QString HistoryTokenSource::key(const HistorySearchToken& token) {
    switch (token.kind) {
        case HistorySearchToken::Kind::directory:
            return QStringLiteral("directory:") + token.text;
        case HistorySearchToken::Kind::session:
            return QStringLiteral("session:") + token.text;
        case HistorySearchToken::Kind::date:
            return QStringLiteral("date:%1:%2:%3")
                .arg(static_cast<int>(token.date->kind()))
                .arg(QString::number(token.date->from().time_since_epoch().count(), 'g', 17))
                .arg(QString::number(token.date->through().time_since_epoch().count(), 'g', 17));
    }
    return {};
}

// insert_or_assign replaces an earlier entry with the same key. Entries are never erased, so keys
// from earlier lists still resolve.
std::vector<SearchFieldToken> HistoryTokenSource::fieldTokens(
    const std::vector<HistorySearchToken>& tokens) const {
    std::vector<SearchFieldToken> shown;
    for (const auto& token : tokens) {
        const QString tokenKey = key(token);
        known_.insert_or_assign(tokenKey, token);
        shown.push_back({tokenKey, historyTokenTitle(model_, token), historyTokenIcon(token)});
    }
    return shown;
}

std::vector<SearchFieldToken> HistoryTokenSource::tokens() const {
    return fieldTokens(historyTokens(model_));
}

std::vector<SearchFieldToken> HistoryTokenSource::suggestedTokens() const {
    return fieldTokens(suggestedHistoryTokens(model_));
}

// Keeps the field's order of the chips. A key not found in known_ is dropped, which clears its
// filter unless another token of that kind remains in the list.
void HistoryTokenSource::setTokens(const std::vector<SearchFieldToken>& tokens) {
    std::vector<HistorySearchToken> chosen;
    for (const auto& token : tokens) {
        if (const auto found = known_.find(token.key); found != known_.end()) {
            chosen.push_back(found->second);
        }
    }
    setHistoryTokens(model_, chosen);
}

}  // namespace korvane
