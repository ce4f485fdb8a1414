/*
 * Builds the two toolbar buttons that send a notebook out as Markdown, and carries out each click.
 * The export click asks the save dialog for a path, renders the notebook to Markdown and writes it
 * to that path. A write that reports a failure is shown in a window-modal warning that deletes
 * itself when closed and is tracked through failure_. The copy click renders the same Markdown and
 * hands the clipboard a mime data object built from it. The dialog is held behind
 * NotebookSaveDialog, so setSaveDialog can replace it.
 */
#include "Korvane/notebooks/views/NotebookExportButtons.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "Korvane/notebooks/NotebookMarkdownClipboard.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"
#include "KorvaneKit/notebooks/NotebookMarkdown.h"

namespace korvane {

namespace {

// The icon-only style draws no text, but the title is still set as the button's text and
// accessible name.
QToolButton* iconButton(const QIcon& icon, const QString& title, const QString& tip,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setText(title);
    button->setAccessibleName(title);
    setPlainToolTip(*button, tip);
    return button;
}

}  // namespace

NotebookExportButtons::NotebookExportButtons(std::shared_ptr<Notebook> notebook, QWidget* parent)
    : QWidget(parent),
      notebook_(std::move(notebook)),
      dialog_(std::make_unique<FileNotebookSaveDialog>()),
      export_(iconButton(icons::named(QStringLiteral("document-save-as")), tr("Markdown File"),
                         //: Tooltip on the notebook toolbar button that saves the notebook as a
                         //: Markdown file
                         tr("Export as Markdown File…"), this)),
      copy_(iconButton(icons::copy(), tr("Copy as Markdown"), tr("Copy as Markdown"), this)) {
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(divider);
    layout->addWidget(export_);
    layout->addWidget(copy_);
    connect(export_, &QToolButton::clicked, this, &NotebookExportButtons::exportMarkdownFile);
    connect(copy_, &QToolButton::clicked, this, &NotebookExportButtons::copyMarkdown);
}

void NotebookExportButtons::exportMarkdownFile() {
    const QString name = notebookExportFileName(QString::fromStdString(notebook_->name()));
    const auto path = dialog_->choosePath(window(), name);
    // An empty result from the dialog ends the export with nothing written.
    if (!path) {
        return;
    }
    // Read after the dialog, so that the file holds the notebook as it is now.
    const auto failed = writeNotebookMarkdownFile(*path, notebookMarkdown(*notebook_));
    if (!failed) {
        return;
    }
    // The alert is released to Qt: WA_DeleteOnClose deletes it once it is closed, and the QPointer
    // failure_ then reads null. open() shows it window-modal without blocking, so this method
    // returns at once.
    auto alert = failureAlert(*failed, window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    failure_ = alert.get();
    alert.release()->open();
}

void NotebookExportButtons::copyMarkdown() {
    // The clipboard takes ownership of the released mime data.
    QGuiApplication::clipboard()->setMimeData(
        notebookMarkdownMimeData(notebookMarkdown(*notebook_)).release());
}

std::unique_ptr<QMessageBox> NotebookExportButtons::failureAlert(
    const NotebookExportFailure& failure, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Export Failed"));
    box->setText(tr("The notebook could not be exported."));
    // The system's reason names the file as a rule; where it does not, the path comes first.
    box->setInformativeText(failure.reason.contains(failure.path)
                                ? failure.reason
                                : tr("“%1”: %2").arg(failure.path, failure.reason));
    // The informative label is found by Qt's internal object name; when no such child exists, the
    // box keeps its defaults.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        // Plain text keeps a path or reason that contains markup characters from being read as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        // Wide enough for a path to break rarely.
        label->setMinimumWidth(420);
    }
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

}  // namespace korvane
