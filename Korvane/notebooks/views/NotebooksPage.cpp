/*
 * Builds the notebooks page as a stack: a splitter holding the list pane, the editor stack and the
 * placeholders inspector, or the unavailable pane while the store cannot be used.
 * NotebooksListModel holds the state, and the page mirrors its selection, no-match flag, shown
 * notebook and availability through its signals. In the other direction, the page feeds the user's
 * selections, deletions, renames and context-menu choices back to the model. The editor for the
 * shown notebook is created and dropped here. Its actions, like New Notebook, are published to the
 * window's focused actions only while the page is active. syncingSelection_ stops the page's own
 * selection writes from flowing back into the model.
 */
#include "Korvane/notebooks/views/NotebooksPage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

#include "Korvane/history/views/MenuBuilder.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebooksListDelegate.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/UnavailableView.h"
#include "Korvane/shell/WindowModel.h"

namespace korvane {

namespace {

// Width bounds for the list pane; the splitter also starts the pane at the minimum.
constexpr int listMinimumWidth = 300;
constexpr int listMaximumWidth = 600;

}  // namespace

// Widgets made here without a parent get one when they are added to the layouts, stacks and
// splitter below. noneSelected_ is set in the body once its view exists.
NotebooksPage::NotebooksPage(NotebookStore& store, WindowModel& window, QWidget* parent)
    : QWidget(parent),
      store_(store),
      window_(window),
      model_(std::make_unique<NotebooksListModel>(store, window)),
      pageStack_(new QStackedWidget(this)),
      splitter_(new QSplitter),
      unavailable_(new NotebooksUnavailablePane),
      newNotebook_(new QToolButton),
      listStack_(new QStackedWidget),
      list_(new QListView),
      noMatch_(unavailableView({}, tr("No Notebooks Found"),
                               tr("No notebooks match your search query."), nullptr)
                   .widget),
      detail_(new QStackedWidget),
      noneSelected_(nullptr),
      inspector_(new PlaceholdersInspector(store, window.defaults(), window.tips())) {
    newNotebook_->setIcon(icons::document());
    newNotebook_->setText(tr("New Notebook"));
    newNotebook_->setToolTip(tr("New Notebook"));
    newNotebook_->setAccessibleName(tr("New Notebook"));
    newNotebook_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newNotebook_->setAutoRaise(true);
    connect(newNotebook_, &QToolButton::clicked, model_.get(), &NotebooksListModel::addNewNotebook);

    list_->setModel(model_.get());
    // The delegate is parented to the list and receives the store so that it can rename notebooks.
    list_->setItemDelegate(new NotebooksListDelegate(store, list_));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Renames also arrive from the model's renameRequested signal, through rename().
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    // Uniform sizes match the delegate, whose sizeHint is the same for every row.
    list_->setUniformItemSizes(true);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(tr("Notebooks"));
    // Commands dropped onto a notebook join it; the list is never a drag source.
    list_->setDragDropMode(QAbstractItemView::DropOnly);
    // In overwrite mode a drop targets the row under the cursor rather than a gap between rows.
    list_->setDragDropOverwriteMode(true);
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->setDropIndicatorShown(true);
    // Lets the page see the list's key presses, for Delete and Backspace.
    list_->installEventFilter(this);
    connect(list_, &QWidget::customContextMenuRequested, this, &NotebooksPage::showMenu);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NotebooksPage::readSelection);
    // Switches between the list and the "No Notebooks Found" view.
    listStack_->addWidget(list_);
    listStack_->addWidget(noMatch_);

    auto* listPane = new QWidget;
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 4, 0, 0);
    listLayout->setSpacing(2);
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(6, 0, 6, 0);
    toolbar->addWidget(newNotebook_);
    toolbar->addStretch(1);
    listLayout->addLayout(toolbar);
    listLayout->addWidget(listStack_, 1);
    listPane->setMinimumWidth(listMinimumWidth);
    listPane->setMaximumWidth(listMaximumWidth);

    // This view is index 0 of detail_, and showNotebook returns to it with setCurrentIndex(0). Its
    // title label is kept for noneSelected().
    const UnavailableView noneSelected =
        unavailableView({}, tr("No Notebook Selected"), std::nullopt, nullptr);
    detail_->addWidget(noneSelected.widget);
    noneSelected_ = noneSelected.title;

    splitter_->addWidget(listPane);
    splitter_->addWidget(detail_);
    splitter_->addWidget(inspector_);
    // Only the editor stretches, so the list and the inspector keep their widths. The 10'000 is a
    // large share that the splitter scales down to the real width.
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({listMinimumWidth, 10'000});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // pageStack_ holds the splitter at index 0 and the unavailable pane at index 1.
    pageStack_->addWidget(splitter_);
    pageStack_->addWidget(unavailable_);
    layout->addWidget(pageStack_);

    connect(model_.get(), &NotebooksListModel::noMatchChanged, this, &NotebooksPage::showNoMatch);
    connect(model_.get(), &NotebooksListModel::selectionChanged, this, [this] {
        showSelection();
        // A notebook that the list selected itself (a new one, the next after a restore)
        // may lie below the rows in sight.
        const auto& ids = model_->selectedNotebookIds();
        // Scrolls to ids.back(), the notebook selected last, given the order readSelection builds.
        // An empty selection scrolls nowhere.
        for (int row = 0; !ids.empty() && row < model_->rowCount(); ++row) {
            if (model_->notebookAt(row)->id() == ids.back()) {
                list_->scrollTo(model_->index(row));
            }
        }
    });
    // Before a reset, the last selected notebook is remembered only if its row is on screen now.
    // modelReset then scrolls to wherever it lands, so a renamed notebook that moves stays in
    // sight, while one already scrolled away is not brought back.
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        keptInSight_.clear();
        const auto& ids = model_->selectedNotebookIds();
        for (int row = 0; !ids.empty() && row < model_->rowCount(); ++row) {
            if (model_->notebookAt(row)->id() == ids.back() &&
                list_->viewport()->rect().intersects(list_->visualRect(model_->index(row)))) {
                keptInSight_ = ids.back();
            }
        }
    });
    // The selection is rebuilt against the new rows before scrolling. keptInSight_ is cleared
    // afterwards, so the next reset starts with nothing remembered.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
        showSelection();
        for (int row = 0; !keptInSight_.empty() && row < model_->rowCount(); ++row) {
            if (model_->notebookAt(row)->id() == keptInSight_) {
                list_->scrollTo(model_->index(row));
            }
        }
        keptInSight_.clear();
    });
    connect(model_.get(), &NotebooksListModel::shownNotebookChanged, this,
            &NotebooksPage::showNotebook);
    connect(model_.get(), &NotebooksListModel::storeAvailabilityChanged, this,
            &NotebooksPage::showAvailability);
    connect(model_.get(), &NotebooksListModel::renameRequested, this, &NotebooksPage::rename);
    connect(model_.get(), &NotebooksListModel::titleChanged, this, &NotebooksPage::titleChanged);
    // Both run once, so the page starts in the model's current state instead of waiting for a
    // signal.
    showNoMatch();
    showAvailability();
}

// Withdraws New Notebook and the editor's actions from the window before the page and its model
// go.
NotebooksPage::~NotebooksPage() {
    setActive(false);
    // The editor's fields write to the store through its model: it goes first.
    delete editor_.data();
}

void NotebooksPage::show(const NotebookNavigationItem& collection) {
    model_->setCollection(collection);
    // The button follows whether the new collection offers New Notebook.
    newNotebook_->setVisible(model_->offersNewNotebook());
    emit titleChanged();
}

void NotebooksPage::setActive(bool active) {
    active_ = active;
    FocusedActions& actions = window_.focusedActions();
    // New Notebook needs both an active page and an available store; otherwise its key is
    // withdrawn. For example, an active page whose store has failed still withdraws it.
    if (active && model_->isStoreAvailable()) {
        actions.publish(FocusedActions::Key::newNotebook, [this] { model_->addNewNotebook(); });
    } else {
        actions.withdraw(FocusedActions::Key::newNotebook);
    }
    // The editor's actions follow active alone, whether or not the store can be used.
    if (editor_) {
        if (active) {
            editor_->model().publishActions(actions);
        } else {
            editor_->model().withdrawActions();
        }
    }
}

QString NotebooksPage::windowTitle() const {
    return editor_ ? editor_->model().windowTitle() : model_->titleText();
}

void NotebooksPage::showAvailability() {
    // A store that is still loading shows the splitter, not the failure pane.
    if (model_->isStoreAvailable() || model_->store().state() == NotebookStore::State::loading) {
        pageStack_->setCurrentWidget(splitter_);
        // A page built while the store loaded offers what it could not then.
        newNotebook_->setVisible(model_->offersNewNotebook());
        if (active_) {
            // Publishes New Notebook now that the store can be used.
            setActive(true);
        }
        return;
    }
    // The notebook open when the store failed stays in memory: its text can still be copied.
    unavailable_->show(model_->unavailableMessage(), model_->store().hasUnsavedChanges(),
                       editor_ ? editor_->model().notebook() : nullptr);
    pageStack_->setCurrentWidget(unavailable_);
    newNotebook_->setVisible(false);
    // With the store unusable this withdraws New Notebook, while the editor's actions still follow
    // active_.
    setActive(active_);
}

// Finds the row by id and opens the delegate's editor on it; an id not in the list does nothing.
void NotebooksPage::rename(const QString& id) {
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->index(row).data(NotebooksListModel::idRole).toString() == id) {
            list_->edit(model_->index(row));
            return;
        }
    }
}

void NotebooksPage::showNoMatch() {
    listStack_->setCurrentWidget(model_->showsNoMatch() ? noMatch_ : list_);
}

// Rebuilds the view's selection from the model's ids, and ClearAndSelect drops every row not
// listed. syncingSelection_ makes readSelection ignore the selectionChanged that this write
// raises.
void NotebooksPage::showSelection() {
    QItemSelection selection;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const auto notebook = model_->notebookAt(row);
        const auto& ids = model_->selectedNotebookIds();
        if (std::find(ids.begin(), ids.end(), notebook->id()) != ids.end()) {
            selection.select(model_->index(row), model_->index(row));
        }
    }
    syncingSelection_ = true;
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

void NotebooksPage::readSelection(const QItemSelection& selected,
                                  const QItemSelection& deselected) {
    if (syncingSelection_) {
        return;
    }
    // The ids in the order the rows were selected: those kept, then the new ones.
    std::vector<std::string> ids;
    // Example: the model holds [a, b], the user deselects a and selects c, and ids becomes [b, c],
    // so ids.back() is the newest.
    for (const auto& id : model_->selectedNotebookIds()) {
        bool dropped = false;
        for (const auto& index : deselected.indexes()) {
            dropped =
                dropped || index.data(NotebooksListModel::idRole).toString().toStdString() == id;
        }
        if (!dropped) {
            ids.push_back(id);
        }
    }
    for (const auto& index : selected.indexes()) {
        const std::string id = index.data(NotebooksListModel::idRole).toString().toStdString();
        // Skips an id that is already kept, so no id is listed twice.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    model_->setSelectedNotebookIds(std::move(ids));
}

void NotebooksPage::showNotebook() {
    const auto notebook = model_->shownNotebook();
    // Drops the editor when no notebook is shown or when the shown one differs. The same notebook
    // keeps its editor and whatever is typed in it.
    if (editor_ && (!notebook || editor_->model().notebook() != notebook)) {
        // The old editor may be the caller (its notebook was just erased): it goes later.
        editor_->model().withdrawActions();
        // Removed from the stack and hidden now, so it no longer shows while it waits for
        // deletion.
        detail_->removeWidget(editor_);
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    if (notebook && !editor_) {
        // The new editor has no parent until addWidget places it in detail_.
        editor_ = new NotebookEditorView(store_, notebook);
        detail_->addWidget(editor_);
        detail_->setCurrentWidget(editor_);
        connect(editor_, &NotebookEditorView::titleChanged, this, &NotebooksPage::titleChanged);
        if (active_) {
            editor_->model().publishActions(window_.focusedActions());
        }
    }
    if (!editor_) {
        // With no editor, shows "No Notebook Selected" at index 0.
        detail_->setCurrentIndex(0);
    }
    // The inspector follows the editor and hides its pane when there is none.
    inspector_->showEditor(editor_);
    emit titleChanged();
}

bool NotebooksPage::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the rename field reach the field, not the list.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete and Backspace delete every selected row. The key is consumed even when nothing is
        // selected.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            std::vector<int> positions;
            for (const auto& index : list_->selectionModel()->selectedRows()) {
                positions.push_back(index.row());
            }
            if (!positions.empty()) {
                // Rows are passed in the order selectedRows gives them, not sorted.
                model_->deleteNotebooksAt(positions);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotebooksPage::showMenu(const QPoint& position) {
    const QModelIndex index = list_->indexAt(position);
    // A click on empty space passes row -1 to clickedIds. When there are no entries, no menu
    // opens.
    const auto entries =
        model_->contextMenu(model_->clickedIds(index.isValid() ? index.row() : -1));
    if (entries.empty()) {
        return;
    }
    QMenu menu(this);
    fillMenu(menu, entries);
    // Blocks until the menu closes. The position is in the viewport's coordinates, as
    // customContextMenuRequested gives it for a scroll area.
    menu.exec(list_->viewport()->mapToGlobal(position));
}

}  // namespace korvane
