#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "KorvaneKit/notebooks/Notebook.h"

namespace korvane {

// What the notebooks page shows while the notebook store cannot be used: why (the store's
// message, which names the file and the reason), and, when changes made in this run could
// not be saved, that they will be lost at quit, with "Copy as Markdown" of the notebook the
// window had open so that its text can be kept elsewhere.
class NotebooksUnavailablePane : public QWidget {
    Q_OBJECT

  public:
    explicit NotebooksUnavailablePane(QWidget* parent = nullptr);

    // `notebook`: the one the window showed when the store failed, or none.
    void show(const QString& message, bool unsavedChanges, std::shared_ptr<Notebook> notebook);

    QLabel* message() const { return message_; }
    QLabel* unsavedNotice() const { return unsaved_; }
    QPushButton* copyButton() const { return copy_; }

  private:
    void copyMarkdown();

    QLabel* message_;
    QLabel* unsaved_;
    QPushButton* copy_;
    std::shared_ptr<Notebook> notebook_;
};

}  // namespace korvane
