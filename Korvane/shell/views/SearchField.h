#pragma once

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "Korvane/shell/SearchFieldModel.h"

namespace korvane {

// The toolbar search field: removable token chips before a line edit with a clear button, and
// a suggestion list that Down opens and Return picks from. Backspace at the start of the text
// removes the last chip. Draws a SearchFieldModel and forwards the edits to it.
class SearchField : public QWidget {
    Q_OBJECT

  public:
    explicit SearchField(SearchFieldModel& model, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* suggestionList() const { return suggestions_; }
    // The chips' buttons, in token order.
    QList<QWidget*> chips() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void present();
    void focusRequested();
    void openSuggestions();
    void pickSuggestion(int row);
    void removeToken(int position);

    SearchFieldModel& model_;
    QHBoxLayout* chipLayout_;
    QLineEdit* edit_;
    QListWidget* suggestions_;
    std::vector<SearchFieldToken> shownTokens_;
};

}  // namespace korvane
