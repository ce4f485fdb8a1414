#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "Korvane/shell/SearchTokenSource.h"
#include "Korvane/shell/WindowModel.h"

namespace korvane {

// The toolbar search field of a main window, without the widgets: which text, tokens,
// suggestions and prompt the field shows for the sidebar selection, and where an edit goes.
// History (and no selection) and Statistics edit the history search; the notebook lists edit
// the window's notebooks text and take no tokens. An edit on Statistics, or typing in a
// notebook list other than All Notebooks, then moves the selection, in a queued call made
// after the edit has been stored.
class SearchFieldModel : public QObject {
    Q_OBJECT

  public:
    // `tokens` may be null: no tokens and no suggestions anywhere.
    SearchFieldModel(WindowModel& window, SearchTokenSource* tokens, QObject* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // History's filters, shown as chips: empty on notebook lists and on Statistics (the
    // filters stay, for History).
    std::vector<SearchFieldToken> tokens() const;
    std::vector<SearchFieldToken> suggestedTokens() const;
    // Ignored on notebook lists; on Statistics `tokens` join the filters kept for History.
    void setTokens(const std::vector<SearchFieldToken>& tokens);
    bool acceptsTokens() const;
    QString prompt() const;

  signals:
    // Anything the field shows may have changed (selection, text, tokens).
    void changed();
    // The window asked for the search field (the Search command), after the field first
    // appeared: the field takes the keyboard focus when it is shown.
    void focusRequested();

  private:
    bool editsHistory() const;
    bool showsStatistics() const;
    void moveSelectionLater(const NavigationItem& item);

    WindowModel& window_;
    SearchTokenSource* tokens_;
};

}  // namespace korvane
