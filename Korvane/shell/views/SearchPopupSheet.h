#pragma once

#include <QDialog>
#include <QToolButton>

#include "Korvane/shared/views/VisibleTextEditing.h"
#include "Korvane/shell/views/SearchBar.h"

namespace korvane {

// The small search sheet a window opens for its Search command while the toolbar with the
// search field is hidden: one search bar that edits the page's search text keystroke by
// keystroke, and on History a help button for the search syntax. Return closes it keeping
// the text; Escape puts back the text it found when it opened, then closes. The search's
// direction controls show written ("<U+202E>") while the search itself keeps them.
class SearchPopupSheet : public QDialog {
    Q_OBJECT

  public:
    static constexpr int maximumSide = 400;

    SearchPopupSheet(const QString& search, bool showHistorySearchHelp, QWidget* parent = nullptr);

    SearchBar* searchBar() const { return bar_; }
    // The help button, null without one.
    QToolButton* helpButton() const { return help_; }
    const QString& savedSearch() const { return savedSearch_; }

    void reject() override;

    void setVisible(bool visible) override;

  signals:
    // The text changed in the bar (typing, the clear button, or Escape restoring it).
    void searchEdited(const QString& text);
    void helpRequested();

  private:
    SearchBar* bar_;
    VisibleTextEditing* editing_;
    QToolButton* help_ = nullptr;
    QString savedSearch_;
};

}  // namespace korvane
