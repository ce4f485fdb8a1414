#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

#include "KorvaneKit/notebooks/Notebook.h"
#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// A bar over a window's pages while the usable notebook store fails to save (a full disk, a
// folder that refuses the file): the store's reason, which names the file and says that
// Korvane keeps trying, that the latest changes are only in memory until then, and "Copy as
// Markdown" of the notebook the window shows (by its current name), as the page of an
// unavailable store offers.
// Hidden while saves go through and while the store is unavailable (the notebooks page then
// says so itself).
class NotebookSaveFailureBar : public QFrame {
    Q_OBJECT

  public:
    using ShownNotebook = std::function<std::shared_ptr<Notebook>()>;

    // `store` outlives the bar; `shownNotebook` gives the notebook the window shows, or none.
    NotebookSaveFailureBar(NotebookStore& store, ShownNotebook shownNotebook,
                           QWidget* parent = nullptr);

    QLabel* message() const { return message_; }
    QLabel* unsavedNotice() const { return unsaved_; }
    QPushButton* copyButton() const { return copy_; }

  public slots:
    // Reads the store's state and the shown notebook again.
    void refresh();

  private:
    void copyMarkdown();

    NotebookStore& store_;
    ShownNotebook shownNotebook_;
    QLabel* message_;
    QLabel* unsaved_;
    QPushButton* copy_;
    std::shared_ptr<Notebook> notebook_;
    StoreObservation notifications_;
    StoreObservation changes_;
};

}  // namespace korvane
