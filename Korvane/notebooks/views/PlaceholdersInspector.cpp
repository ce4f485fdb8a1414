/*
 * Shows the PlaceholdersView of the page's editor in a side pane whose open state lives in a user
 * default. The editor's toggle writes that default through setOpen. The defaults' changed signal
 * then calls showOpen, which brings both the toggle and the pane's visibility in line with it, so
 * every inspector on the same defaults follows the one key.
 */
#include "Korvane/notebooks/views/PlaceholdersInspector.h"

#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Korvane/notebooks/views/NotebookEditorView.h"

namespace korvane {

PlaceholdersInspector::PlaceholdersInspector(NotebookStore& store, UserDefaults& defaults,
                                             TipsStore* tips, QWidget* parent)
    : QWidget(parent), store_(store), defaults_(defaults), tips_(tips) {
    setMinimumWidth(paneMinimumWidth);
    setMaximumWidth(paneMaximumWidth);
    setAccessibleName(tr("Placeholders"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only a change to the inspector key brings the pane back in line.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(PlaceholdersModel::inspectorKey)) {
            showOpen();
        }
    });
    // Starts hidden. showOpen shows the pane once there is an editor and the default is true.
    hide();
}

bool PlaceholdersInspector::isOpen() const {
    return defaults_.boolValue(QString::fromLatin1(PlaceholdersModel::inspectorKey), false);
}

void PlaceholdersInspector::setOpen(bool open) {
    defaults_.setValue(QString::fromLatin1(PlaceholdersModel::inspectorKey), open);
}

void PlaceholdersInspector::showEditor(NotebookEditorView* editor) {
    // Returns early for the same editor when its view already exists, or when there was no editor
    // before and none now.
    if (editor == editor_ && (view_ || !editor)) {
        return;
    }
    if (view_) {
        layout()->removeWidget(view_);
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
    editor_ = editor;
    if (editor_) {
        // A fresh view on the new editor's notebook replaces the old one.
        view_ = new PlaceholdersView(store_, editor_->model().notebook(), tips_, this);
        layout()->addWidget(view_);
        connect(editor_->placeholdersToggle(), &QToolButton::toggled, this,
                &PlaceholdersInspector::setOpen);
    }
    showOpen();
}

void PlaceholdersInspector::showOpen() {
    const bool open = isOpen();
    if (editor_) {
        editor_->placeholdersToggle()->setChecked(open);
    }
    const bool shown = open && editor_;
    // Returns when the visibility already matches, so the sizes are redistributed only when the
    // pane opens.
    if (shown == !isHidden()) {
        return;
    }
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (shown && splitter) {
        // The pane opens at its ideal width, taken from the pane before it.
        QList<int> sizes = splitter->sizes();
        const int at = splitter->indexOf(this);
        if (at > 0) {
            // Example: sizes [300, 900, 0] with the pane at index 2 become [300, 620, 280]. The
            // max keeps a narrow neighbour at 0 rather than below.
            sizes[at - 1] = std::max(0, sizes[at - 1] - paneIdealWidth);
            sizes[at] = paneIdealWidth;
        }
        setVisible(true);
        splitter->setSizes(sizes);
    } else {
        setVisible(shown);
    }
}

}  // namespace korvane
