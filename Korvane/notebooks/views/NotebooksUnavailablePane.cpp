/*
 * Builds the store-failure view from the shared unavailable layout and adds an unsaved-changes
 * notice and a copy button under the message. show() fills in the message and keeps the notebook
 * only when changes were not saved. The copy button appears only in that case, and copyMarkdown
 * puts that notebook's Markdown on the clipboard.
 */
#include "Korvane/notebooks/views/NotebooksUnavailablePane.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/notebooks/NotebookMarkdownClipboard.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/UnavailableView.h"
#include "KorvaneKit/notebooks/NotebookMarkdown.h"

namespace korvane {

NotebooksUnavailablePane::NotebooksUnavailablePane(QWidget* parent)
    : QWidget(parent), message_(nullptr), unsaved_(nullptr), copy_(nullptr) {
    const UnavailableView view = unavailableView(QStringLiteral("dialog-warning"),
                                                 tr("Notebooks Unavailable"), QString(), this);
    message_ = view.description;
    // The path in the message is worth copying into a terminal.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Relies on the view's layout being a QVBoxLayout that ends with a stretch. Each insert at
    // count()-1 lands just above that stretch, so the spacing, the notice and the button row end
    // up in that order.
    auto* layout = static_cast<QVBoxLayout*>(view.widget->layout());
    // Under the message, before the closing stretch.
    unsaved_ = wrappedLabel(QString(), view.widget);
    copy_ = new QPushButton(icons::copy(), tr("Copy as Markdown"), view.widget);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(copy_);
    buttonRow->addStretch(1);
    layout->insertSpacing(layout->count() - 1, 12);
    layout->insertWidget(layout->count() - 1, unsaved_);
    layout->insertLayout(layout->count() - 1, buttonRow);
    // The 560 px cap and the 1:4:1 stretches centre the content across the pane.
    view.widget->setMaximumWidth(560);
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(view.widget, 4);
    outer->addStretch(1);
    connect(copy_, &QPushButton::clicked, this, &NotebooksUnavailablePane::copyMarkdown);
}

void NotebooksUnavailablePane::show(const QString& message, bool unsavedChanges,
                                    std::shared_ptr<Notebook> notebook) {
    message_->setText(message);
    // Without unsaved changes the notebook is not held, since nothing would be lost.
    notebook_ = unsavedChanges ? std::move(notebook) : nullptr;
    unsaved_->setVisible(unsavedChanges);
    unsaved_->setText(
        notebook_ ? tr("Your latest notebook changes could not be saved and will be lost when "
                       "Korvane quits. Copy “%1” as Markdown to keep it.")
                        .arg(QString::fromStdString(notebook_->name()))
                  : tr("Your latest notebook changes could not be saved and will be lost when "
                       "Korvane quits."));
    // Example: unsavedChanges is true but no notebook is given, so the notice shows the shorter
    // text and no button appears.
    copy_->setVisible(notebook_ != nullptr);
}

void NotebooksUnavailablePane::copyMarkdown() {
    if (notebook_) {
        // release() hands the mime data over to the clipboard, which takes ownership of it.
        QGuiApplication::clipboard()->setMimeData(
            notebookMarkdownMimeData(notebookMarkdown(*notebook_)).release());
    }
}

}  // namespace korvane
