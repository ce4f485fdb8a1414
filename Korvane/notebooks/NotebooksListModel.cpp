/*
 * Lists the notebooks of the collection picked in the sidebar: all, the root, Recently Deleted or
 * one folder. They are sorted by a localized name comparison and narrowed by the window's search
 * text. The model also tracks the selected notebook ids and the single shown notebook; every
 * selection change goes through applySelection, which picks the shown one. The store's change
 * callback prunes erased selections, follows a folder rename, then redraws only the notebooks
 * whose rows changed or else rebuilds the list. Adding, deleting and restoring run as named
 * changes on the store and are skipped when it is unavailable; drops onto a notebook go to
 * NotebookListDrop.
 */
#include "Korvane/notebooks/NotebooksListModel.h"

#include <QPointer>
#include <algorithm>

#include "Korvane/notebooks/MarkdownPlainText.h"
#include "Korvane/notebooks/NamedChange.h"
#include "Korvane/notebooks/NotebookDropItems.h"
#include "Korvane/notebooks/NotebookListDrop.h"
#include "Korvane/notebooks/NotebookMoveToMenu.h"
#include "Korvane/shared/OneLineText.h"
#include "Korvane/shell/WindowModel.h"
#include "KorvaneKit/notebooks/Folder.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

// A linear scan; selections are short lists of ids.
bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The search text, found in stored texts ignoring case as QString::contains() finds it. A
// search runs over every row of every notebook, so an ASCII text (nearly every command) is
// searched in its UTF-8 bytes, without a conversion per row: an ASCII letter folds only to
// ASCII, and the bytes of other characters never equal an ASCII byte. A text with other
// characters that the bytes do not match is converted, as some of those fold to ASCII (the
// Kelvin sign to "k").
class SearchNeedle {
  public:
    explicit SearchNeedle(const QString& text) : text_(text) {
        // ASCII means every UTF-16 unit is below 0x80; an empty text counts as ASCII.
        ascii_ = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii_) {
            // The needle is lowered once here, so each row only folds its own bytes.
            lowered_ = text.toLatin1().toLower().toStdString();
        }
    }

    bool foundIn(const std::string& haystack) const {
        if (ascii_) {
            // Each haystack byte has A–Z folded to lower case before it is compared with the
            // lowered needle. Bytes of 0x80 and above never equal a needle byte.
            const auto found = std::search(
                haystack.begin(), haystack.end(), lowered_.begin(), lowered_.end(),
                [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
            // A byte match is final. A miss is final only when the haystack is pure ASCII too;
            // otherwise the QString search below decides, as with the needle "k" against a text
            // holding the Kelvin sign.
            if (found != haystack.end() ||
                std::all_of(haystack.begin(), haystack.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                return found != haystack.end();
            }
        }
        // Reached for a non-ASCII needle, or for a non-ASCII haystack the bytes did not match.
        return QString::fromStdString(haystack).contains(text_, Qt::CaseInsensitive);
    }

  private:
    QString text_;
    bool ascii_ = false;
    std::string lowered_;
};

// Whether the notebook's name or a visible row's text holds the search text.
bool matches(const Notebook& notebook, const SearchNeedle& needle) {
    // The name is tried first, so a match there skips scanning the rows.
    if (needle.foundIn(notebook.name())) {
        return true;
    }
    return std::any_of(notebook.rows().begin(), notebook.rows().end(),
                       [&needle](const std::shared_ptr<NotebookRow>& row) {
                           // Rows in the trash never make a notebook match.
                           return !row->trashed() && needle.foundIn(row->text());
                       });
}

}  // namespace

NotebooksListModel::NotebooksListModel(NotebookStore& store, WindowModel& window, QObject* parent)
    : QAbstractListModel(parent),
      store_(store),
      window_(window),
      comparison_(std::make_shared<LocalizedStandardComparison>()) {
    // Runs before the observers are set up. It names the title, clears the selection and fills the
    // rows for the whole collection.
    setCollection(NotebookNavigationItem::all());
    changes_ = store_.observeChanges([this](const ChangeSet& changes) {
        // This comes first, so that the redraw or reload below never runs while a selected or
        // shown id names an erased notebook.
        forgetDeleted();
        if (collection_.kind == NotebookNavigationItem::Kind::folder &&
            changes.updated.count(collection_.folder) > 0) {
            followFolderName();
        }
        // The cheap path either handles the whole change set or reports false, and then the list
        // is read again.
        if (!redrawNotebooksOfRows(changes)) {
            reload();
        }
    });
    notifications_ = store_.observeNotifications([this](const StoreNotification& notification) {
        if (notification.name == notebookDeletedNotification) {
            notebookDeleted(notification.objectId);
        } else if (notification.name == storeAvailabilityNotification) {
            emit storeAvailabilityChanged();
        }
    });
    connect(&window_, &WindowModel::notebooksSearchTextChanged, this,
            &NotebooksListModel::searchTextChanged);
}

void NotebooksListModel::setCollection(const NotebookNavigationItem& collection) {
    collection_ = collection;
    switch (collection.kind) {
        case NotebookNavigationItem::Kind::all:
            titleText_ = tr("All Notebooks");
            break;
        case NotebookNavigationItem::Kind::root:
            titleText_ = tr("Notebooks");
            break;
        case NotebookNavigationItem::Kind::recentlyDeleted:
            titleText_ = tr("Recently Deleted");
            break;
        case NotebookNavigationItem::Kind::folder: {
            const auto folder = store_.object<Folder>(collection.folder);
            // A folder the store no longer has leaves the title empty.
            titleText_ = folder ? oneLineText(QString::fromStdString(folder->name())) : QString();
            break;
        }
    }
    // A new collection starts with nothing selected, so nothing is shown either.
    applySelection({});
    reload();
}

bool NotebooksListModel::offersNewNotebook() const {
    return collection_.kind != NotebookNavigationItem::Kind::recentlyDeleted &&
           store_.isAvailable();
}

QString NotebooksListModel::unavailableMessage() const {
    // The message is given only in the unavailable state; otherwise it is empty.
    if (store_.state() != NotebookStore::State::unavailable) {
        return {};
    }
    return QString::fromStdString(store_.unavailableMessage());
}

NotebookPredicate NotebooksListModel::predicate() const {
    switch (collection_.kind) {
        case NotebookNavigationItem::Kind::all:
            // All lists every notebook not trashed; Recently Deleted lists only trashed ones.
            return Notebook::trashedPredicate(false);
        case NotebookNavigationItem::Kind::root:
            return Notebook::rootPredicate();
        case NotebookNavigationItem::Kind::recentlyDeleted:
            return Notebook::trashedPredicate(true);
        case NotebookNavigationItem::Kind::folder:
            return Notebook::inFolderPredicate(collection_.folder);
    }
    // Reached only for a kind outside the enum; the default predicate is returned.
    return {};
}

std::vector<std::shared_ptr<Notebook>> NotebooksListModel::notebooks() const {
    // One shared comparison object serves every fetch.
    return store_.fetch<Notebook>(predicate(), {sortByName<Notebook>(comparison_)});
}

std::vector<std::shared_ptr<Notebook>> NotebooksListModel::filteredNotebooks() const {
    auto found = notebooks();
    const QString& text = window_.notebooksSearchText();
    if (text.isEmpty()) {
        return found;
    }
    const SearchNeedle needle(text);
    // erase_if keeps the name order of the notebooks that remain.
    std::erase_if(found, [&needle](const std::shared_ptr<Notebook>& notebook) {
        return !matches(*notebook, needle);
    });
    return found;
}

bool NotebooksListModel::showsNoMatch() const {
    // Kept up to date by reload, which signals each change.
    return showsNoMatch_;
}

std::shared_ptr<Notebook> NotebooksListModel::notebookAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)]
                                                            : nullptr;
}

void NotebooksListModel::refresh() {
    if (collection_.kind == NotebookNavigationItem::Kind::folder) {
        followFolderName();
    }
    reload();
}

void NotebooksListModel::followFolderName() {
    // A deleted folder keeps the last name it had until the sidebar moves on.
    const auto folder = store_.object<Folder>(collection_.folder);
    const QString name = folder ? oneLineText(QString::fromStdString(folder->name())) : QString();
    // An empty name means the folder is gone, and the old title stays. The signal fires only when
    // the text really differs.
    if (!name.isEmpty() && name != titleText_) {
        titleText_ = name;
        emit titleChanged();
    }
}

void NotebooksListModel::reload() {
    auto rows = filteredNotebooks();
    // Equal means the same notebook objects in the same order. Names and previews may still have
    // changed, so every row is redrawn rather than reset.
    const bool sameRows = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end());
    if (sameRows) {
        if (!rows_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
        }
    } else {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // Only a search with nothing found counts as no match; an empty collection without a search
    // does not.
    const bool noMatch = rows_.empty() && !window_.notebooksSearchText().isEmpty();
    if (noMatch != showsNoMatch_) {
        showsNoMatch_ = noMatch;
        emit noMatchChanged();
    }
}

bool NotebooksListModel::redrawNotebooksOfRows(const ChangeSet& changes) {
    // Only changes of rows' own values (a keystroke in a row, rows deleted or moved in the
    // editor) qualify: they leave every notebook's name, folder and place in the list alone.
    // Anything else, or a row whose notebook cannot be told, reads the whole list again.
    std::vector<std::shared_ptr<Notebook>> touched;
    // An id the store no longer returns, or a change to anything but rows and placeholders, sends
    // the caller to a full reload.
    for (const auto* ids : {&changes.inserted, &changes.updated, &changes.deleted}) {
        for (const auto& id : *ids) {
            const auto object = store_.object(id);
            if (!object) {
                return false;
            }
            if (object->kind() == EntityKind::placeholder) {
                continue;  // neither previewed nor searched
            }
            if (object->kind() != EntityKind::notebookRow) {
                return false;
            }
            auto notebook = std::static_pointer_cast<NotebookRow>(object)->notebook();
            if (!notebook) {
                return false;
            }
            // Several rows of one notebook redraw that notebook once.
            if (std::find(touched.begin(), touched.end(), notebook) == touched.end()) {
                touched.push_back(std::move(notebook));
            }
        }
    }
    const QString& text = window_.notebooksSearchText();
    const SearchNeedle needle(text);
    const NotebookPredicate inCollection = predicate();
    std::vector<int> positions;
    for (const auto& notebook : touched) {
        const auto listed = std::find(rows_.begin(), rows_.end(), notebook);
        // Without a search text the rows never decide whether a notebook is listed; with one,
        // the notebook's rows are matched again, and a notebook that comes or goes reloads.
        if (!text.isEmpty() &&
            (inCollection(*notebook) && matches(*notebook, needle)) != (listed != rows_.end())) {
            return false;
        }
        if (listed != rows_.end()) {
            positions.push_back(static_cast<int>(listed - rows_.begin()));
        }
    }
    for (const int position : positions) {
        // One signal per listed notebook whose rows changed; notebooks not listed need nothing.
        emit dataChanged(index(position), index(position));
    }
    return true;
}

void NotebooksListModel::searchTextChanged() {
    // The rows are filtered first, then ids no longer listed leave the selection.
    reload();
    std::vector<std::string> kept;
    for (const auto& id : selectedIds_) {
        if (std::any_of(rows_.begin(), rows_.end(),
                        [&id](const auto& notebook) { return notebook->id() == id; })) {
            kept.push_back(id);
        }
    }
    if (kept != selectedIds_) {
        applySelection(std::move(kept));
    }
}

void NotebooksListModel::setSelectedNotebookIds(std::vector<std::string> ids) {
    // An unchanged selection emits nothing.
    if (ids != selectedIds_) {
        applySelection(std::move(ids));
    }
}

void NotebooksListModel::applySelection(std::vector<std::string> ids) {
    selectedIds_ = std::move(ids);
    // Emitted on every call, even when the ids are unchanged.
    emit selectionChanged();
    if (selectedIds_.empty()) {
        setShown({});
        return;
    }
    // A shown notebook that is still selected stays shown.
    if (!shownId_.empty() && contains(selectedIds_, shownId_)) {
        return;
    }
    // Otherwise the first selected id, in selection order, that the unfiltered collection lists
    // becomes shown; if none is listed, nothing is.
    const auto listed = notebooks();
    for (const auto& id : selectedIds_) {
        if (std::any_of(listed.begin(), listed.end(),
                        [&id](const auto& notebook) { return notebook->id() == id; })) {
            setShown(id);
            return;
        }
    }
    setShown({});
}

void NotebooksListModel::setShown(const std::string& id) {
    if (id != shownId_) {
        shownId_ = id;
        emit shownNotebookChanged();
    }
}

std::shared_ptr<Notebook> NotebooksListModel::shownNotebook() const {
    // Looked up on each call; null once the store no longer has the notebook.
    return shownId_.empty() ? nullptr : store_.object<Notebook>(shownId_);
}

void NotebooksListModel::notebookDeleted(const std::string& id) {
    // Only the deletion of the shown notebook changes anything here.
    if (id.empty() || id != shownId_) {
        return;
    }
    auto ids = selectedIds_;
    std::erase(ids, id);
    setShown({});
    // The rest of the selection stays, and the first of it still in the collection becomes shown.
    applySelection(std::move(ids));
}

void NotebooksListModel::forgetDeleted() {
    // Erased notebooks post nothing when the sidebar empties Recently Deleted or deletes a
    // folder, so every change checks that what is selected still exists.
    auto ids = selectedIds_;
    // Ids whose notebook the store no longer returns leave the selection.
    std::erase_if(ids, [this](const std::string& id) { return !store_.object<Notebook>(id); });
    const bool shownGone = !shownId_.empty() && !store_.object<Notebook>(shownId_);
    if (shownGone) {
        setShown({});
    }
    // Runs when a selected id went or when only the shown notebook went, so applySelection can
    // pick a new shown one.
    if (ids != selectedIds_ || shownGone) {
        applySelection(std::move(ids));
    }
}

void NotebooksListModel::addNewNotebook() {
    if (!store_.isAvailable()) {
        // Nothing typed into it could be kept: no notebook is made.
        Logger::application().error("Failed to save Notebook: {}",
                                    Public(store_.unavailableMessage()));
        return;
    }
    // Every new notebook starts with the translated default name.
    auto notebook = std::make_shared<Notebook>(tr("Notebook").toStdString());
    // The insertion and the folder assignment happen inside one named change.
    performNamedChange(store_, tr("Add New Notebook"), [this, &notebook] {
        store_.insert(notebook);
        std::shared_ptr<Folder> folder;
        // The list's own folder is the fallback; a folder selected in the window's sidebar
        // replaces it only when the store still has it.
        if (collection_.kind == NotebookNavigationItem::Kind::folder) {
            folder = store_.object<Folder>(collection_.folder);
        }
        // The window's sidebar folder wins over the list's.
        const auto& item = window_.selectedItem();
        if (item && item->kind == NavigationItem::Kind::notebook &&
            item->notebookItem.kind == NotebookNavigationItem::Kind::folder) {
            if (auto windowFolder = store_.object<Folder>(item->notebookItem.folder)) {
                folder = windowFolder;
            }
        }
        if (folder) {
            notebook->setFolder(folder);
        }
    });
    // The save finishes through a callback, so the model is reached only through QPointer and does
    // nothing once it is gone.
    QPointer<NotebooksListModel> self(this);
    store_.save([self, id = notebook->id()](const std::optional<NotebookStoreError>& error) {
        if (error) {
            Logger::application().error("Failed to save Notebook: {}", Public(error->what()));
        }
        // While saves fail on a usable store (a full disk) the notebook is kept in memory like
        // every other change and opens as usual; once the store cannot be used, the page
        // offers to copy the notebook that was open, which stays so.
        if (!self || !self->store_.isAvailable() || !self->store_.object<Notebook>(id)) {
            return;
        }
        // The new notebook joins the selection. setShown comes first so that applySelection finds
        // it shown and selected and keeps it, rather than showing the first selected id.
        auto ids = self->selectedIds_;
        if (!contains(ids, id)) {
            ids.push_back(id);
        }
        self->setShown(id);
        self->applySelection(std::move(ids));
    });
}

void NotebooksListModel::deleteNotebooksAt(const std::vector<int>& positions) {
    if (!store_.isAvailable()) {
        return;
    }
    // Positions refer to the filtered list as displayed. The snapshot is taken before any change,
    // so each position still names the notebook that was clicked.
    const auto snapshot = filteredNotebooks();
    auto sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    // Sorting and removing duplicates delete a notebook once; positions outside the snapshot are
    // skipped.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    performNamedChange(store_, deleteActionName(positions.size()), [&] {
        for (const int position : sorted) {
            if (position >= 0 && position < static_cast<int>(snapshot.size())) {
                snapshot[static_cast<size_t>(position)]->moveToTrashOrDelete(store_);
            }
        }
    });
}

void NotebooksListModel::deleteNotebooks(const std::vector<std::shared_ptr<Notebook>>& notebooks) {
    if (!store_.isAvailable()) {
        return;
    }
    performNamedChange(store_, deleteActionName(notebooks.size()), [&] {
        for (const auto& notebook : notebooks) {
            notebook->moveToTrashOrDelete(store_);
        }
    });
}

void NotebooksListModel::restoreNotebooks(const std::vector<std::shared_ptr<Notebook>>& notebooks) {
    if (!store_.isAvailable()) {
        return;
    }
    // The restored notebooks leave Recently Deleted: the one listed after them takes their
    // place in the selection, or, with none left, nothing is selected.
    int first = -1;
    for (const auto& notebook : notebooks) {
        const auto listed = std::find(rows_.begin(), rows_.end(), notebook);
        if (listed != rows_.end() && (first < 0 || listed - rows_.begin() < first)) {
            first = static_cast<int>(listed - rows_.begin());
        }
    }
    const bool shownRestored = std::any_of(notebooks.begin(), notebooks.end(),
                                           [this](auto& n) { return n->id() == shownId_; });
    performNamedChange(store_, restoreActionName(notebooks.size()), [&] {
        for (const auto& notebook : notebooks) {
            notebook->setTrashed(false);
        }
    });
    // The selection moves only in Recently Deleted, and only when the shown notebook was among
    // those restored.
    if (collection_.kind != NotebookNavigationItem::Kind::recentlyDeleted || !shownRestored) {
        return;
    }
    std::vector<std::string> next;
    if (first >= 0 && !rows_.empty()) {
        // First is clamped to the last row when the list now holds fewer rows. With no rows left,
        // the selection is cleared.
        next.push_back(rows_[static_cast<size_t>(std::min<int>(first, rows_.size() - 1))]->id());
    }
    applySelection(std::move(next));
}

QString NotebooksListModel::deleteActionName(size_t count) {
    return count == 1 ? tr("Delete Notebook") : tr("Delete Notebooks");
}

QString NotebooksListModel::restoreActionName(size_t count) {
    return count == 1 ? tr("Restore Notebook") : tr("Restore Notebooks");
}

// Clicking inside the selection acts on the whole selection; clicking elsewhere acts on that
// notebook alone. A position outside the list gives nothing.
std::vector<std::string> NotebooksListModel::clickedIds(int row) const {
    const auto notebook = notebookAt(row);
    if (!notebook) {
        return {};
    }
    if (contains(selectedIds_, notebook->id())) {
        return selectedIds_;
    }
    return {notebook->id()};
}

std::vector<MenuEntry> NotebooksListModel::contextMenu(const std::vector<std::string>& clickedIds) {
    std::vector<std::shared_ptr<Notebook>> selected;
    // The clicked ids are matched against the unfiltered collection, so the menu's notebooks
    // follow name order.
    for (const auto& notebook : notebooks()) {
        if (contains(clickedIds, notebook->id())) {
            selected.push_back(notebook);
        }
    }
    // With nothing matched or the store unavailable, the menu is empty.
    if (selected.empty() || !store_.isAvailable()) {
        return {};
    }
    QPointer<NotebooksListModel> self(this);
    std::vector<MenuEntry> entries;
    // Rename is offered only for one notebook, and never in Recently Deleted.
    if (selected.size() == 1 && collection_.kind != NotebookNavigationItem::Kind::recentlyDeleted) {
        MenuEntry rename;
        rename.title = tr("Rename");
        rename.icon = QStringLiteral("edit-rename");
        // The action may run after the menu closes, so it holds a QPointer and a copy of the id.
        rename.action = [self, id = QString::fromStdString(selected.front()->id())] {
            if (self) {
                emit self->renameRequested(id);
            }
        };
        entries.push_back(std::move(rename));
    }
    MenuEntry remove;
    remove.title = tr("Delete");
    remove.icon = QStringLiteral("delete");
    // The captured vector keeps the chosen notebooks alive until the action runs.
    remove.action = [self, selected] {
        if (self) {
            self->deleteNotebooks(selected);
        }
    };
    entries.push_back(std::move(remove));
    // Recently Deleted offers Restore; every other collection gets a separator and the Move To
    // submenu.
    if (collection_.kind == NotebookNavigationItem::Kind::recentlyDeleted) {
        MenuEntry restore;
        restore.title = tr("Restore");
        restore.icon = QStringLiteral("restore");
        restore.action = [self, selected] {
            if (self) {
                self->restoreNotebooks(selected);
            }
        };
        entries.push_back(std::move(restore));
    } else {
        entries.push_back(MenuEntry::separator());
        entries.push_back(NotebookMoveToMenu(store_, selected).entry());
    }
    return entries;
}

int NotebooksListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NotebooksListModel::data(const QModelIndex& index, int role) const {
    const auto notebook = notebookAt(index.row());
    if (!notebook || index.parent().isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The accessible text is the name alone, without preview or location.
            return QString::fromStdString(notebook->name());
        case idRole:
            return QString::fromStdString(notebook->id());
        case previewRole:
            return previewText(*notebook);
        case locationRole:
            return locationText(*notebook);
        default:
            return {};
    }
}

Qt::ItemFlags NotebooksListModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Without a valid index there is no drop flag, so nothing can be dropped between notebooks.
    // With the store unavailable, nothing can be edited or dropped.
    if (!index.isValid() || !store_.isAvailable()) {
        return flags;
    }
    // A deleted notebook keeps its name until it is restored.
    const auto notebook = notebookAt(index.row());
    // A trashed notebook still carries the drop flag, but canDropMimeData refuses it.
    return notebook && !notebook->trashed() ? flags | Qt::ItemIsDropEnabled | Qt::ItemIsEditable
                                            : flags | Qt::ItemIsDropEnabled;
}

QStringList NotebooksListModel::mimeTypes() const {
    return notebookDropMimeTypes();
}

bool NotebooksListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                         const QModelIndex& parent) const {
    // Onto a notebook only, never between two.
    const auto notebook = parent.isValid() ? notebookAt(parent.row()) : nullptr;
    // The notebook must exist, not be trashed, and the store must be available.
    return data != nullptr && action == Qt::CopyAction && notebook && !notebook->trashed() &&
           store_.isAvailable() && offersNotebookDropItems(*data);
}

bool NotebooksListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                      int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // canDropMimeData has just checked the parent, so notebookAt gives a notebook here.
    return NotebookListDrop::dropOnNotebook(store_, notebookAt(parent.row()),
                                            notebookDropItems(*data));
}

Qt::DropActions NotebooksListModel::supportedDropActions() const {
    return Qt::CopyAction;
}

QString NotebooksListModel::previewText(const Notebook& notebook) {
    // It points into the notebook's rows, so nothing is copied. The untrashed row with the lowest
    // itemOrder wins, and on a tie the earlier one stays.
    const std::shared_ptr<NotebookRow>* first = nullptr;
    for (const auto& row : notebook.rows()) {
        if (!row->trashed() && (!first || row->itemOrder() < (*first)->itemOrder())) {
            first = &row;
        }
    }
    if (!first) {
        return {};
    }
    const NotebookRow& row = **first;
    // The preview is one line of the list: its start is all that can show, and reading the
    // whole of a very long row at each repaint would cost its length every time.
    // Four bytes of UTF-8 give at least one UTF-16 unit: a sequence cut at the end of them
    // lies past what is kept.
    constexpr qsizetype shownCharacters = 2000;
    const std::string& whole = row.text();
    // Example: a 10,000-byte row decodes only its first 8,000 bytes, which give at least 2,000
    // UTF-16 units, then keeps 2,000 of them.
    const QString start =
        QString::fromUtf8(whole.data(),
                          std::min(static_cast<qsizetype>(whole.size()), 4 * shownCharacters))
            .left(shownCharacters);
    // Only rows with a stored type other than note take this path; untyped rows are previewed as
    // notes.
    if (row.type().value_or(NotebookRowType::note) != NotebookRowType::note) {
        // A command's direction controls written visibly, as its row shows them.
        return VisibleText::shown(start);
    }
    // As the row draws it: struck-through text included.
    return markdownToPlainText(start, MarkdownSyntax::note);
}

QString NotebooksListModel::locationText(const Notebook& notebook) {
    // A notebook with no folder shows the same "Notebooks" title as the root collection.
    if (const auto folder = notebook.folder()) {
        return QString::fromStdString(folder->name());
    }
    return tr("Notebooks");
}

}  // namespace korvane
