/*
 * Backs the editor of one notebook: it lists the notebook's visible rows, keeps the selection,
 * focus and editing state, and turns each user command into a named store change for undo. It
 * watches the store's changes and availability to tell the view when its rows, title or actions
 * change, and publishes its commands into a FocusedActions set that it withdraws from when
 * destroyed. After every add, delete and move, renumber sets itemOrder to 0…n-1 over the rows in
 * their new order.
 */
#include "Korvane/notebooks/NotebookEditorModel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "Korvane/history/HistoryCopy.h"
#include "Korvane/notebooks/NamedChange.h"
#include "Korvane/shared/OneLineText.h"
#include "KorvaneKit/notebooks/Placeholder.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/NotebookPlaceholders.h"

namespace korvane {

namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

NotebookEditorModel::NotebookEditorModel(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                                         QObject* parent)
    : QObject(parent), store_(store), notebook_(std::move(notebook)) {
    // ownIds_ caches the ids of this notebook's rows and placeholders, so most change sets are
    // recognised without looking objects up in the store.
    for (const auto& row : notebook_->rows()) {
        ownIds_.insert(row->id());
    }
    for (const auto& placeholder : notebook_->placeholders()) {
        ownIds_.insert(placeholder->id());
    }
    changes_ = store_.observeChanges([this](const ChangeSet& changes) {
        // Typing elsewhere (another notebook, a folder's name) leaves this one alone.
        if (concerns(changes)) {
            emit rowsChanged();
        }
        // An update of the notebook object itself may change its name or its trashed state, on
        // which both the title and the actions depend.
        if (changes.updated.count(notebook_->id()) > 0) {
            emit titleChanged();
            updateActions();
        }
    });
    notifications_ = store_.observeNotifications([this](const StoreNotification& notification) {
        // The store becoming usable or unusable changes which actions may be published.
        if (notification.name == storeAvailabilityNotification) {
            updateActions();
        }
    });
}

NotebookEditorModel::~NotebookEditorModel() {
    withdrawActions();
}

bool NotebookEditorModel::concerns(const ChangeSet& changes) {
    bool touched = false;
    // Whether the change may have added or taken away rows or placeholders (anything not
    // known yet, the notebook's own relationships included); typing into a row does not.
    bool unknown = false;
    // A known id marks the change as this notebook's at once; an unknown one is looked up and
    // counts if its row or placeholder belongs to notebook_. Any other id, such as the notebook's
    // own or a folder's, only marks the change as unknown.
    for (const auto* ids : {&changes.inserted, &changes.updated, &changes.deleted}) {
        for (const auto& id : *ids) {
            if (ownIds_.count(id) > 0) {
                touched = true;
                continue;
            }
            unknown = true;
            if (const auto row = store_.object<NotebookRow>(id)) {
                touched = touched || row->notebook() == notebook_;
            } else if (const auto placeholder = store_.object<Placeholder>(id)) {
                touched = touched || placeholder->notebook() == notebook_;
            }
        }
    }
    // The cache is rebuilt only when the change touched this notebook and held an id it did not
    // know, e.g. a row just inserted into it; typing into a known row keeps it as is.
    if (touched && unknown) {
        ownIds_.clear();
        for (const auto& row : notebook_->rows()) {
            ownIds_.insert(row->id());
        }
        for (const auto& placeholder : notebook_->placeholders()) {
            ownIds_.insert(placeholder->id());
        }
    }
    return touched;
}

std::vector<std::shared_ptr<NotebookRow>> NotebookEditorModel::rows() const {
    return notebook_->visibleRows();
}

std::map<std::string, std::string> NotebookEditorModel::placeholderValues() const {
    std::map<std::string, std::string> values;
    for (const auto& placeholder : notebook_->visiblePlaceholders()) {
        // Names are trimmed before use as keys; of two placeholders with the same trimmed name,
        // emplace keeps the first visible one.
        values.emplace(NotebookPlaceholders::trimName(placeholder->name()), placeholder->value());
    }
    // A placeholder without a value fills nothing: its rows show it as its name, and no copy
    // holds a gap where it stood ("ssh deploy@ -p  uptime" is another command).
    std::erase_if(values, [](const auto& entry) { return entry.second.empty(); });
    return values;
}

void NotebookEditorModel::setEditing(bool editing) {
    // The title follows editing through subtitle, and the row actions are published only while
    // editing.
    if (editing != editing_) {
        editing_ = editing;
        emit editingChanged();
        emit titleChanged();
        updateActions();
    }
}

void NotebookEditorModel::toggleEditing() {
    setEditing(!editing_);
}

QString NotebookEditorModel::subtitle() const {
    return editing_ ? tr("Notebook (Editing)") : tr("Notebook");
}

QString NotebookEditorModel::windowTitle() const {
    // Gives e.g. "Deploy — Notebook (Editing)", the name kept to one line by oneLineText.
    return QStringLiteral("%1 — %2").arg(oneLineText(QString::fromStdString(notebook_->name())),
                                         subtitle());
}

void NotebookEditorModel::setSelectedRowIds(std::vector<std::string> ids) {
    // An unchanged selection or focus emits nothing.
    if (ids != selected_) {
        selected_ = std::move(ids);
        emit selectionChanged();
    }
}

void NotebookEditorModel::setFocusedRowId(const std::string& id) {
    if (id != focusedRow_) {
        focusedRow_ = id;
        emit focusedRowChanged();
    }
}

void NotebookEditorModel::deleteNotebook() {
    // A trashed notebook is not removed here: the view is asked to confirm, and eraseNotebook then
    // does it as a named change; otherwise moveToTrashOrDelete runs at once, outside a named
    // change.
    if (notebook_->trashed()) {
        emit eraseConfirmationRequested();
    } else {
        notebook_->moveToTrashOrDelete(store_);
    }
}

void NotebookEditorModel::eraseNotebook() {
    // Named inside a group of its own: without one the name would land on the step before.
    performNamedChange(store_, tr("Delete Notebook"),
                       [this] { notebook_->moveToTrashOrDelete(store_); });
}

QString NotebookEditorModel::eraseQuestion() const {
    return tr("Delete “%1” permanently?").arg(QString::fromStdString(notebook_->name()));
}

// Indices into `rows` of the selected ids, ascending because the loop walks `rows` in order;
// selected ids not among `rows` are skipped.
std::vector<int> NotebookEditorModel::selectedIndices(
    const std::vector<std::shared_ptr<NotebookRow>>& rows) const {
    std::vector<int> indices;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (contains(selected_, rows[i]->id())) {
            indices.push_back(static_cast<int>(i));
        }
    }
    return indices;
}

void NotebookEditorModel::renumber(const std::vector<std::shared_ptr<NotebookRow>>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only rows whose order differs are written, so rows that keep their place cause no
        // update.
        if (rows[i]->itemOrder() != static_cast<int64_t>(i)) {
            rows[i]->setItemOrder(static_cast<int64_t>(i));
        }
    }
}

QString NotebookEditorModel::addRowActionName(NotebookRowType type) {
    switch (type) {
        case NotebookRowType::command:
            return tr("Add Command Row");
        case NotebookRowType::link:
            return tr("Add Link Row");
        case NotebookRowType::note:
            // The note case falls through to the final return, which also answers any value
            // outside the enum.
            break;
    }
    return tr("Add Note Row");
}

QString NotebookEditorModel::deleteRowsActionName(size_t count) {
    return count == 1 ? tr("Delete Notebook Row") : tr("Delete Notebook Rows");
}

QString NotebookEditorModel::moveRowsActionName(size_t count) {
    return count == 1 ? tr("Move Notebook Row") : tr("Move Notebook Rows");
}

void NotebookEditorModel::addRow(NotebookRowType type) {
    std::string id;
    performNamedChange(store_, addRowActionName(type), [&] {
        auto rows = this->rows();
        const auto selected = selectedIndices(rows);
        // The new row goes right after the last selected row, or at the end without a selection:
        // with five rows and rows 1 and 3 selected, position is 4.
        const int position = selected.empty() ? static_cast<int>(rows.size()) : selected.back() + 1;
        auto row = std::make_shared<NotebookRow>(position, std::string(), type);
        store_.insert(row);
        row->setNotebook(notebook_);
        rows.insert(rows.begin() + position, row);
        renumber(rows);
        id = row->id();
    });
    // The new row is saved right away; a failed save is only logged.
    store_.save([](const std::optional<NotebookStoreError>& error) {
        if (error) {
            Logger::application().error("Failed to save the new notebook row: {}",
                                        Public(error->what()));
        }
    });
    // Once the list has shown the new row, its editor takes the caret.
    QPointer<NotebookEditorModel> self(this);
    // Deferred to the event loop so the list has the new row before selection and focus move to
    // it; the QPointer drops the call if the model is gone by then.
    QTimer::singleShot(0, this, [self, id] {
        if (self) {
            self->setSelectedRowIds({id});
            self->setFocusedRowId(id);
        }
    });
}

void NotebookEditorModel::deleteSelectedRows() {
    deleteRows(selected_);
}

// Rows are trashed, not removed; rows() is read again after trashing so the orders are rebuilt
// over the rows still listed, and the deleted ids then leave the selection.
void NotebookEditorModel::deleteRows(const std::vector<std::string>& ids) {
    if (ids.empty()) {
        return;
    }
    const auto doomed = ids;
    performNamedChange(store_, deleteRowsActionName(doomed.size()), [&] {
        for (const auto& row : rows()) {
            if (contains(doomed, row->id())) {
                row->setTrashed(true);
            }
        }
        renumber(rows());
    });
    auto kept = selected_;
    std::erase_if(kept, [&doomed](const std::string& id) { return contains(doomed, id); });
    setSelectedRowIds(std::move(kept));
}

void NotebookEditorModel::deleteRowFromItsMenu(const std::string& id) {
    // The context menu acts on the whole selection when the clicked row is in it, else on that row
    // alone.
    deleteRows(contains(selected_, id) ? selected_ : std::vector<std::string>{id});
}

// `destination` is an index in the original list before which the moved rows land, kept in their
// order; insertAt counts the unmoved rows before it. Rows A B C D E with positions {1,3} and
// destination 0 give moved B D, rest A C E, insertAt 0, so B D A C E.
void NotebookEditorModel::moveRowsTo(std::vector<std::shared_ptr<NotebookRow>> rows,
                                     const std::vector<int>& positions, int destination) {
    std::vector<std::shared_ptr<NotebookRow>> moved;
    std::vector<std::shared_ptr<NotebookRow>> rest;
    int insertAt = 0;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (std::find(positions.begin(), positions.end(), i) != positions.end()) {
            moved.push_back(rows[static_cast<size_t>(i)]);
        } else {
            rest.push_back(rows[static_cast<size_t>(i)]);
            insertAt += i < destination ? 1 : 0;
        }
    }
    rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
    renumber(rest);
}

void NotebookEditorModel::moveSelectedRows(RowMove move) {
    const auto rows = this->rows();
    const auto positions = selectedIndices(rows);
    if (positions.empty()) {
        return;
    }
    const int count = static_cast<int>(rows.size());
    int destination = 0;
    switch (move) {
        case RowMove::up:
            // Up lands before the row above the first selected one, clamped at the top.
            destination = std::max(positions.front() - 1, 0);
            break;
        case RowMove::down:
            // Down uses last+2 because the destination counts in the original list, where the
            // moved rows still stand: B at 1 gives destination 3, rest A C D E with insertAt 2, so
            // A C B D E, one step down; clamped at count.
            destination = std::min(count, positions.back() + 2);
            break;
        case RowMove::toTop:
            destination = 0;
            break;
        case RowMove::toBottom:
            destination = count;
            break;
    }
    performNamedChange(store_, moveRowsActionName(positions.size()),
                       [&] { moveRowsTo(rows, positions, destination); });
}

// `positions` index the current visible rows and `destination` counts as in moveRowsTo.
void NotebookEditorModel::moveRows(const std::vector<int>& positions, int destination) {
    if (positions.empty()) {
        return;
    }
    performNamedChange(store_, moveRowsActionName(positions.size()),
                       [&] { moveRowsTo(rows(), positions, destination); });
}

void NotebookEditorModel::insertCommandRows(const QStringList& texts, int position) {
    if (texts.isEmpty()) {
        return;
    }
    performNamedChange(store_, tr("Add to Notebook"), [&] {
        auto rows = this->rows();
        // The position is clamped, so with three rows a drop at 10 appends at 3; the texts keep
        // their order from there.
        const int start = std::clamp(position, 0, static_cast<int>(rows.size()));
        for (int k = 0; k < texts.size(); ++k) {
            auto row = std::make_shared<NotebookRow>(start + k, texts[k].toStdString(),
                                                     NotebookRowType::command);
            store_.insert(row);
            row->setNotebook(notebook_);
            rows.insert(rows.begin() + start + k, row);
        }
        renumber(rows);
    });
}

// Texts come in list order, not the order of selection, with placeholders filled from
// placeholderValues, which holds no empty values.
QStringList NotebookEditorModel::copySelectedRows() const {
    const auto values = placeholderValues();
    QStringList texts;
    for (const auto& row : rows()) {
        if (contains(selected_, row->id())) {
            texts.push_back(
                QString::fromStdString(NotebookPlaceholders::substitute(row->text(), values)));
        }
    }
    return texts;
}

std::unique_ptr<QMimeData> NotebookEditorModel::copyMimeData() const {
    const QStringList texts = copySelectedRows();
    // Nothing selected gives no MIME data at all rather than an empty list.
    if (texts.isEmpty()) {
        return nullptr;
    }
    return HistoryCopy::commandsMimeData(texts);
}

// The set is kept by pointer until withdrawActions, which the destructor also calls, so it must
// outlive the model or be withdrawn first.
void NotebookEditorModel::publishActions(FocusedActions& actions) {
    actions_ = &actions;
    updateActions();
}

void NotebookEditorModel::withdrawActions() {
    if (!actions_) {
        return;
    }
    // The same nine keys that updateActions publishes, so no published action outlives the model.
    for (const auto key : {FocusedActions::Key::editNotebook, FocusedActions::Key::deleteNotebook,
                           FocusedActions::Key::addNoteRow, FocusedActions::Key::addCommandRow,
                           FocusedActions::Key::deleteRow, FocusedActions::Key::moveRowUp,
                           FocusedActions::Key::moveRowDown, FocusedActions::Key::moveRowToTop,
                           FocusedActions::Key::moveRowToBottom}) {
        actions_->withdraw(key);
    }
    actions_ = nullptr;
}

void NotebookEditorModel::updateActions() {
    if (!actions_) {
        return;
    }
    using Key = FocusedActions::Key;
    // Wraps a method so that a published action does nothing once the model has been destroyed.
    auto call = [this](auto method) {
        QPointer<NotebookEditorModel> self(this);
        return [self, method] {
            if (self) {
                method(*self);
            }
        };
    };
    // Nothing typed into a store that cannot keep it.
    const bool available = store_.isAvailable();
    const bool trashed = notebook_->trashed();
    // Editing needs a usable store and a notebook outside the trash; deleting needs only a usable
    // store.
    actions_->publish(Key::editNotebook, trashed || !available
                                             ? FocusedActions::Action()
                                             : call([](auto& m) { m.toggleEditing(); }));
    actions_->publish(Key::deleteNotebook, available ? call([](auto& m) { m.deleteNotebook(); })
                                                     : FocusedActions::Action());
    const std::pair<Key, std::function<void(NotebookEditorModel&)>> rowActions[] = {
        {Key::addCommandRow, [](auto& m) { m.addRow(NotebookRowType::command); }},
        {Key::addNoteRow, [](auto& m) { m.addRow(NotebookRowType::note); }},
        {Key::deleteRow, [](auto& m) { m.deleteSelectedRows(); }},
        {Key::moveRowUp, [](auto& m) { m.moveSelectedRows(RowMove::up); }},
        {Key::moveRowDown, [](auto& m) { m.moveSelectedRows(RowMove::down); }},
        {Key::moveRowToTop, [](auto& m) { m.moveSelectedRows(RowMove::toTop); }},
        {Key::moveRowToBottom, [](auto& m) { m.moveSelectedRows(RowMove::toBottom); }},
    };
    for (const auto& [key, method] : rowActions) {
        // Row actions are published only while editing with a usable store; otherwise each key
        // gets an empty Action.
        actions_->publish(key, editing_ && available ? call(method) : FocusedActions::Action());
    }
}

}  // namespace korvane
