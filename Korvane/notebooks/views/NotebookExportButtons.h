#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "Korvane/notebooks/NotebookExportFile.h"
#include "Korvane/notebooks/views/NotebookSaveDialog.h"
#include "KorvaneKit/notebooks/Notebook.h"

namespace korvane {

// The notebook editor's ways out as Markdown, beside its Edit toggle: "Markdown File" saves
// the notebook as a .markdown file, "Copy as Markdown" puts it on the clipboard as Markdown
// and as plain text. Both take the notebook as it is at the moment of the click.
class NotebookExportButtons : public QWidget {
    Q_OBJECT

  public:
    explicit NotebookExportButtons(std::shared_ptr<Notebook> notebook, QWidget* parent = nullptr);

    QToolButton* exportButton() const { return export_; }
    QToolButton* copyButton() const { return copy_; }
    void setSaveDialog(std::unique_ptr<NotebookSaveDialog> dialog) { dialog_ = std::move(dialog); }

    // Asks where to save and writes the file; a failed write is shown in a warning.
    void exportMarkdownFile();
    void copyMarkdown();
    // The warning about a failed write while it is open.
    QMessageBox* failure() const { return failure_; }

    // "The notebook could not be exported." with the path and the system's reason, plain text.
    static std::unique_ptr<QMessageBox> failureAlert(const NotebookExportFailure& failure,
                                                     QWidget* parent);

  private:
    std::shared_ptr<Notebook> notebook_;
    std::unique_ptr<NotebookSaveDialog> dialog_;
    QToolButton* export_;
    QToolButton* copy_;
    QPointer<QMessageBox> failure_;
};

}  // namespace korvane
