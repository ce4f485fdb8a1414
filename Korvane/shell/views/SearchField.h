#pragma once

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "Korvane/shared/views/VisibleTextEditing.h"
#include "Korvane/shell/SearchFieldModel.h"
#include "Korvane/shell/views/PressOutsideCloser.h"

namespace korvane {

// The toolbar search field: token chips (their ✕ removes them) before a line edit with a clear
// button, and a suggestion list that Down opens, that opens by itself while the word being typed
// begins a word of a suggestion, and that a click or Return picks from. The keyboard stays with
// the edit while the list shows; a click elsewhere closes the list and still acts. Backspace at
// the start of the text removes the last chip. Draws a SearchFieldModel and forwards the edits
// to it. However long the chips' titles, the edit keeps its minimum width. A search's direction
// controls show written ("<U+202E>") while the search itself keeps them.
class SearchField : public QWidget {
    Q_OBJECT

  public:
    explicit SearchField(SearchFieldModel& model, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* suggestionList() const { return suggestions_; }
    // The chips (FilterChip), in token order.
    QList<QWidget*> chips() const;
    static constexpr int editMinimumWidth = 220;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void present();
    void focusRequested();
    // All suggestions, the list taking the keyboard.
    void openSuggestions();
    // The suggestions that the word being typed begins, while the edit keeps the keyboard.
    void suggestWhileTyping();
    void showSuggestions(const std::vector<SearchFieldToken>& suggestions);
    void pickSuggestion(int row);
    // Makes every suggestion as wide as the list shows it.
    void fitSuggestionRows();
    // A key for the edit; true when it was taken here (for the list, or to open it).
    bool editKeyPressed(QKeyEvent* key);
    // The word being typed: the text after the last space, when the cursor is at the end.
    QString typedWord() const;
    void removeToken(int position);

    SearchFieldModel& model_;
    QHBoxLayout* chipLayout_;
    QLineEdit* edit_;
    VisibleTextEditing* editing_;
    QListWidget* suggestions_;
    PressOutsideCloser outsidePress_;
    std::vector<SearchFieldToken> shownTokens_;
    std::vector<SearchFieldToken> shownSuggestions_;
    // The suggestions follow the typed word (else the list was opened with Down).
    bool suggestingTyped_ = false;
};

}  // namespace korvane
