/*
 * Builds a warning bar from the store's save failure text, a notice about unsaved changes and a
 * copy button. It keeps the bar current by calling refresh() when the store reports a save failure
 * or a change of availability, or updates the notebook last named. refresh() reads the store's
 * state and the shown-notebook callback and remembers that notebook in notebook_. copyMarkdown()
 * copies only that remembered notebook, so the button acts on the notebook the bar last named.
 */
#include "Korvane/notebooks/views/NotebookSaveFailureBar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/notebooks/NotebookMarkdownClipboard.h"
#include "Korvane/shared/views/Icons.h"
#include "KorvaneKit/notebooks/NotebookMarkdown.h"

namespace korvane {

NotebookSaveFailureBar::NotebookSaveFailureBar(NotebookStore& store, ShownNotebook shownNotebook,
                                               QWidget* parent)
    : QFrame(parent),
      store_(store),
      shownNotebook_(std::move(shownNotebook)),
      message_(new QLabel(this)),
      unsaved_(new QLabel(this)),
      copy_(new QPushButton(icons::copy(), tr("Copy as Markdown"), this)) {
    setFrameShape(QFrame::StyledPanel);
    setAccessibleName(tr("Notebooks Not Saved"));
    auto* icon = new QLabel(this);
    icon->setPixmap(icons::named("exclamationmark.triangle").pixmap(24, 24));
    icon->setAlignment(Qt::AlignTop);
    for (QLabel* label : {message_, unsaved_}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    // The path in the message is worth copying into a terminal.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(message_);
    texts->addWidget(unsaved_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(icon);
    layout->addLayout(texts, 1);
    layout->addWidget(copy_, 0, Qt::AlignVCenter);
    connect(copy_, &QPushButton::clicked, this, &NotebookSaveFailureBar::copyMarkdown);
    notifications_ = store_.observeNotifications([this](const StoreNotification& notification) {
        if (notification.name == storeSaveFailureNotification ||
            notification.name == storeAvailabilityNotification) {
            refresh();
        }
    });
    // A renamed notebook is named anew.
    changes_ = store_.observeChanges([this](const ChangeSet& changes) {
        // Only a change to the notebook the bar last named matters. With none remembered
        // (notebook_ null), changes are ignored until the next refresh.
        if (notebook_ && changes.updated.contains(notebook_->id())) {
            refresh();
        }
    });
    refresh();
}

void NotebookSaveFailureBar::refresh() {
    const auto& failure = store_.saveFailure();
    // A failure while the store is unavailable is left to the notebooks page. The bar hides and
    // forgets the notebook, which also keeps copyMarkdown() from doing anything.
    const bool shown = failure.has_value() && store_.isAvailable();
    if (!shown) {
        notebook_ = nullptr;
        setVisible(false);
        return;
    }
    // An empty callback is allowed and counts as no notebook. Then the notice drops the copy
    // sentence and the button hides.
    notebook_ = shownNotebook_ ? shownNotebook_() : nullptr;
    message_->setText(QString::fromStdString(*failure));
    unsaved_->setText(
        notebook_ ? tr("Until then your latest notebook changes are kept only in memory and are "
                       "lost if Korvane quits. Copy “%1” as Markdown to keep it.")
                        .arg(QString::fromStdString(notebook_->name()))
                  : tr("Until then your latest notebook changes are kept only in memory and are "
                       "lost if Korvane quits."));
    copy_->setVisible(notebook_ != nullptr);
    setVisible(true);
}

void NotebookSaveFailureBar::copyMarkdown() {
    if (notebook_) {
        QGuiApplication::clipboard()->setMimeData(
            notebookMarkdownMimeData(notebookMarkdown(*notebook_)).release());
    }
}

}  // namespace korvane
