#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace korvane {

// One filter chip of the toolbar search field, as the field shows it: a stable key (two
// tokens with the same key are the same filter), the text of its chip and the freedesktop
// name of its icon (none when empty).
struct SearchFieldToken {
    QString key;
    QString label;
    QString icon;

    bool operator==(const SearchFieldToken& other) const { return key == other.key; }
};

// Where the toolbar field reads and writes the history search's filter tokens and the
// suggestions it offers. The window's history search provides them; until it does, the field
// has no source and shows neither.
class SearchTokenSource : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    virtual std::vector<SearchFieldToken> tokens() const = 0;
    virtual std::vector<SearchFieldToken> suggestedTokens() const = 0;
    // Stores the tokens (a picked suggestion added, a chip removed).
    virtual void setTokens(const std::vector<SearchFieldToken>& tokens) = 0;

  signals:
    // The tokens or the suggestions changed.
    void tokensChanged();
};

}  // namespace korvane
