#pragma once

#include <QString>
#include <map>
#include <vector>

#include "Korvane/history/HistorySearchToken.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/shell/SearchTokenSource.h"

namespace korvane {

// The toolbar search field's tokens and suggestions from a window's history search: each
// token becomes a chip with its title and icon, and the field's edits of its chips set the
// model's filters. Announces a change whenever a filter, the selection or the list changes.
class HistoryTokenSource final : public SearchTokenSource {
    Q_OBJECT

  public:
    // `model` must outlive the source.
    explicit HistoryTokenSource(SearchViewModel& model, QObject* parent = nullptr);

    std::vector<SearchFieldToken> tokens() const override;
    std::vector<SearchFieldToken> suggestedTokens() const override;
    // Keys it never handed out are ignored.
    void setTokens(const std::vector<SearchFieldToken>& tokens) override;

    static QString key(const HistorySearchToken& token);

  private:
    std::vector<SearchFieldToken> fieldTokens(const std::vector<HistorySearchToken>& tokens) const;

    SearchViewModel& model_;
    // Every token handed out, by key, so that the field's keys turn back into tokens.
    mutable std::map<QString, HistorySearchToken> known_;
};

}  // namespace korvane
