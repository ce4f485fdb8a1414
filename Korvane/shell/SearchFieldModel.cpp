#include "Korvane/shell/SearchFieldModel.h"

#include <QMetaObject>

namespace korvane {

SearchFieldModel::SearchFieldModel(WindowModel& window, SearchTokenSource* tokens, QObject* parent)
    : QObject(parent), window_(window), tokens_(tokens) {
    connect(&window_, &WindowModel::selectedItemChanged, this, &SearchFieldModel::changed);
    connect(&window_, &WindowModel::notebooksSearchTextChanged, this, &SearchFieldModel::changed);
    connect(&window_.searchVM(), &SearchViewModel::searchChanged, this, &SearchFieldModel::changed);
    if (tokens_ != nullptr) {
        connect(tokens_, &SearchTokenSource::tokensChanged, this, &SearchFieldModel::changed);
    }
    connect(&window_, &WindowModel::searchRequestsChanged, this, &SearchFieldModel::focusRequested);
}

bool SearchFieldModel::editsHistory() const {
    const auto& item = window_.selectedItem();
    return !item || item->kind != NavigationItem::Kind::notebook;
}

QString SearchFieldModel::text() const {
    return editsHistory() ? window_.searchVM().search() : window_.notebooksSearchText();
}

void SearchFieldModel::setText(const QString& text) {
    const auto item = window_.selectedItem();
    if (editsHistory()) {
        window_.searchVM().setSearch(text);
        if (item && item->kind == NavigationItem::Kind::stats && !text.isEmpty()) {
            moveSelectionLater(NavigationItem::search());
        }
        return;
    }
    window_.setNotebooksSearchText(text);
    if (item->notebookItem.kind != NotebookNavigationItem::Kind::all && !text.isEmpty()) {
        moveSelectionLater(NavigationItem::notebook(NotebookNavigationItem::all()));
    }
}

std::vector<SearchFieldToken> SearchFieldModel::tokens() const {
    // History's filters are History's: shown beside the period picker of Statistics, they
    // would read as if they filtered the dashboard.
    return acceptsTokens() && !showsStatistics() ? tokens_->tokens()
                                                 : std::vector<SearchFieldToken>{};
}

bool SearchFieldModel::showsStatistics() const {
    const auto& item = window_.selectedItem();
    return item && item->kind == NavigationItem::Kind::stats;
}

std::vector<SearchFieldToken> SearchFieldModel::suggestedTokens() const {
    return acceptsTokens() ? tokens_->suggestedTokens() : std::vector<SearchFieldToken>{};
}

void SearchFieldModel::setTokens(const std::vector<SearchFieldToken>& tokens) {
    if (!acceptsTokens()) {
        return;
    }
    if (!showsStatistics()) {
        tokens_->setTokens(tokens);
        return;
    }
    // On Statistics the field shows none of History's filters: a token picked there joins
    // them, and History shows them all.
    auto kept = tokens_->tokens();
    kept.insert(kept.end(), tokens.begin(), tokens.end());
    tokens_->setTokens(kept);
    if (!tokens.empty()) {
        moveSelectionLater(NavigationItem::search());
    }
}

bool SearchFieldModel::acceptsTokens() const {
    return tokens_ != nullptr && editsHistory();
}

QString SearchFieldModel::prompt() const {
    if (editsHistory()) {
        //: Placeholder of the search field while History or Statistics is shown
        return tr("Search history");
    }
    //: Placeholder of the search field while notebooks are shown
    return tr("Search notebooks");
}

void SearchFieldModel::moveSelectionLater(const NavigationItem& item) {
    // The field's own update of the edit finishes first; the page then changes under it.
    QMetaObject::invokeMethod(
        this, [this, item] { window_.setSelectedItem(item); }, Qt::QueuedConnection);
}

}  // namespace korvane
