/*
 * Presents the sidebar as a two-level Qt item model: two header rows, each with entry rows built
 * from the window's history count and the notebook store. Header indexes carry internal id 0, and
 * entry indexes carry their section plus one; index(), parent() and entry() decode this. On every
 * store change the rows are re-read, and the least disruptive update is chosen: redraw changed
 * texts, move rows in place, or reset. Folders are added, renamed and deleted, and Recently
 * Deleted is erased, through named undoable changes, and the window's selection is moved off rows
 * that vanish.
 */
#include "Korvane/shell/SidebarModel.h"

#include <QLocale>
#include <algorithm>
#include <unordered_map>

#include "Korvane/notebooks/NamedChange.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

namespace {

// Section 0 holds History and Statistics, and section 1 holds the notebook lists; loops over
// sections stop at this count.
constexpr int sectionCount = 2;
// An entry index stores its section plus one instead, so id 0 never names an entry.
constexpr quintptr headerId = 0;

// Any section other than 0 is titled Notebooks.
QString sectionTitle(int section) {
    if (section == 0) {
        //: Sidebar section header above History and Statistics
        return SidebarModel::tr("Korvane");
    }
    return SidebarModel::tr("Notebooks");
}

}  // namespace

SidebarModel::SidebarModel(NotebookStore& store, WindowModel& window, QObject* parent)
    : QAbstractItemModel(parent), store_(store), window_(window) {
    // Rows are read before the observers are set up, so the first refresh() compares against a
    // complete snapshot.
    sections_ = read();
    observation_ = store_.observeChanges([this](const ChangeSet&) { refresh(); });
    // An availability change re-reads no rows: only the Notebooks header, whose tool tip depends
    // on it, is redrawn, and listeners are told.
    notifications_ = store_.observeNotifications([this](const StoreNotification& notification) {
        if (notification.name == storeAvailabilityNotification) {
            const QModelIndex header = index(1, 0);
            emit dataChanged(header, header);
            emit notebooksAvailabilityChanged();
        }
    });
    // The History badge is patched in place instead of re-reading the store; a missing total shows
    // as 0, and an equal count redraws nothing.
    connect(&window_, &WindowModel::totalHistoryCountChanged, this, [this] {
        const int64_t count = window_.totalHistoryCount().value_or(0);
        if (sections_[0][0].badge != count) {
            sections_[0][0].badge = count;
            // index(0, 0, index(0, 0)) is row 0 under the first header, the History row.
            const QModelIndex history = index(0, 0, index(0, 0));
            emit dataChanged(history, history);
        }
    });
}

SidebarModel::Sections SidebarModel::read() const {
    Sections sections;
    sections[0] = {{Kind::history, tr("History"), {}, window_.totalHistoryCount().value_or(0)},
                   {Kind::statistics, tr("Statistics"), {}, 0}};

    // One pass over the notebooks counts every row: a trashed notebook counts only in
    // Recently Deleted, whatever folder it still names.
    int64_t all = 0, root = 0, trashed = 0;
    std::unordered_map<std::string, int64_t> inFolder;
    // For example, notebook A in folder F, B at the root and C trashed in F give all 2, root 1,
    // inFolder[F] 1 and trashed 1.
    for (const auto& notebook : store_.fetch<Notebook>()) {
        if (notebook->trashed()) {
            ++trashed;
            continue;
        }
        ++all;
        if (const auto folder = notebook->folder()) {
            ++inFolder[folder->id()];
        } else {
            ++root;
        }
    }
    auto& notebooks = sections[1];
    notebooks.push_back({Kind::allNotebooks, tr("All Notebooks"), {}, all});
    notebooks.push_back({Kind::rootNotebooks, tr("Notebooks"), {}, root});
    // Folders are ordered by name code points, so renaming one can reorder rows, which refresh()
    // handles by moving them instead of resetting.
    for (const auto& folder : store_.fetch<Folder>({}, {sortByNameCodePoints<Folder>()})) {
        // A folder with no live notebooks has no key in inFolder and gets a badge of 0.
        const auto count = inFolder.find(folder->id());
        notebooks.push_back({Kind::folder, QString::fromStdString(folder->name()), folder->id(),
                             count == inFolder.end() ? 0 : count->second});
    }
    // The Recently Deleted row exists only while something is trashed, which is why refresh() may
    // have to move the selection off it.
    if (trashed > 0) {
        notebooks.push_back({Kind::recentlyDeleted, tr("Recently Deleted"), {}, trashed});
    }
    return sections;
}

void SidebarModel::refresh() {
    Sections fresh = read();
    // Rows count as the same when sameRow() matches pairwise and in order in both sections; the
    // loop stops at the first section that differs.
    bool sameRows = true;
    for (int section = 0; section < sectionCount && sameRows; ++section) {
        const auto& now = sections_[static_cast<size_t>(section)];
        const auto& next = fresh[static_cast<size_t>(section)];
        sameRows = now.size() == next.size() &&
                   std::equal(now.begin(), now.end(), next.begin(),
                              [](const Entry& a, const Entry& b) { return a.sameRow(b); });
    }
    if (sameRows) {
        // Titles and badges only: the view keeps its selection and any open editor. Most
        // changes (typing into a row) change neither, and redraw nothing.
        const auto& now = sections_[1];
        const auto& next = fresh[1];
        // Only section 1 is compared here: section 0 has fixed titles, and its History badge has
        // its own handler in the constructor.
        const bool sameTexts = std::equal(now.begin(), now.end(), next.begin(), next.end(),
                                          [](const Entry& a, const Entry& b) {
                                              return a.title == b.title && a.badge == b.badge;
                                          });
        sections_ = std::move(fresh);
        if (!sameTexts) {
            const QModelIndex notebooks = index(1, 0);
            // rowCount is read after the swap, but sameRows guarantees the count is unchanged, so
            // the range covers exactly the old rows.
            emit dataChanged(index(0, 0, notebooks), index(rowCount(notebooks) - 1, 0, notebooks));
        }
    } else if (sameRowsReordered(fresh)) {
        // A renamed folder moved: the rows keep their selection and editor at the new place.
        emit layoutAboutToBeChanged();
        // Header indexes (entry() gives null) are kept as they are. Each entry index finds its
        // row's new position by sameRow() within the same section, and sameRowsReordered()
        // guarantees that row exists.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& old : before) {
            const Entry* row = entry(old);
            if (row == nullptr) {
                after.append(old);
                continue;
            }
            // internalId() - 1 recovers the section of the old index, e.g. id 2 is section 1.
            const auto& rows = fresh[static_cast<size_t>(old.internalId() - 1)];
            const auto found = std::find_if(rows.begin(), rows.end(),
                                            [row](const Entry& e) { return e.sameRow(*row); });
            after.append(createIndex(static_cast<int>(found - rows.begin()), 0, old.internalId()));
        }
        sections_ = std::move(fresh);
        // The swap and the remapping both happen between layoutAboutToBeChanged and layoutChanged,
        // so views read rows and indexes that agree.
        changePersistentIndexList(before, after);
        emit layoutChanged();
    } else {
        // Rows were added or removed: a reset makes views drop their selection and any open
        // editor.
        beginResetModel();
        sections_ = std::move(fresh);
        endResetModel();
    }

    // Nothing may go on showing a folder that is gone, nor Recently Deleted once its row went
    // with its last notebook: the list would stay empty, with no row of the sidebar selected,
    // whatever notebooks arrive.
    const auto& selected = window_.selectedItem();
    // Looks only at the rows just stored in sections_, not at the store.
    const auto listed = [this](Kind kind) {
        return std::ranges::any_of(sections_[1], [kind](const Entry& e) { return e.kind == kind; });
    };
    // A folder selection is dropped when the store no longer has that folder. Recently Deleted is
    // dropped only when the store is available and its row is gone, so an unavailable store keeps
    // it.
    if (selected && selected->kind == NavigationItem::Kind::notebook &&
        ((selected->notebookItem.kind == NotebookNavigationItem::Kind::folder &&
          !store_.object<Folder>(selected->notebookItem.folder)) ||
         (selected->notebookItem.kind == NotebookNavigationItem::Kind::recentlyDeleted &&
          store_.isAvailable() && !listed(Kind::recentlyDeleted)))) {
        window_.setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    }
}

// The same row sets, possibly in a different order, section by section. Sizes are checked first,
// because the three-iterator is_permutation assumes next is at least as long as now.
bool SidebarModel::sameRowsReordered(const Sections& fresh) const {
    for (size_t section = 0; section < sections_.size(); ++section) {
        const auto& now = sections_[section];
        const auto& next = fresh[section];
        if (now.size() != next.size() ||
            !std::is_permutation(now.begin(), now.end(), next.begin(),
                                 [](const Entry& a, const Entry& b) { return a.sameRow(b); })) {
            return false;
        }
    }
    return true;
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists; negative rows give an invalid index.
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < sectionCount ? createIndex(row, 0, headerId) : QModelIndex();
    }
    // Only headers have children; an entry index as parent gives an invalid index.
    if (parent.internalId() != headerId) {
        return {};
    }
    const auto& rows = sections_[static_cast<size_t>(parent.row())];
    // For example, row 2 under the Notebooks header becomes createIndex(2, 0, 2).
    return row < static_cast<int>(rows.size())
               ? createIndex(row, 0, static_cast<quintptr>(parent.row() + 1))
               : QModelIndex();
}

QModelIndex SidebarModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == headerId) {
        return {};
    }
    // The header's row is the section, e.g. an entry with internal id 2 has header row 1.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, headerId);
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return sectionCount;
    }
    if (parent.internalId() != headerId) {
        return 0;
    }
    // A header's row count is the size of its section's vector.
    return static_cast<int>(sections_[static_cast<size_t>(parent.row())].size());
}

int SidebarModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Returns null for invalid, header and out-of-range indexes, so each caller tests a single
// pointer.
const SidebarModel::Entry* SidebarModel::entry(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == headerId) {
        return nullptr;
    }
    const auto& rows = sections_[static_cast<size_t>(index.internalId() - 1)];
    return index.row() < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(index.row())]
                                                       : nullptr;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (index.internalId() == headerId) {
        switch (role) {
            case Qt::DisplayRole:
            // A header's section title is also its accessible name.
            case Qt::AccessibleTextRole:
                return sectionTitle(index.row());
            case headerRole:
                return true;
            case Qt::ToolTipRole:
                // Only the Notebooks header explains an unavailable store, through its tool tip.
                if (index.row() == 1 && store_.state() == NotebookStore::State::unavailable) {
                    return plainToolTip(QString::fromStdString(store_.unavailableMessage()));
                }
                return {};
            case Qt::AccessibleDescriptionRole:
                // The tool tip's text without its markup, for screen readers.
                if (index.row() == 1 && store_.state() == NotebookStore::State::unavailable) {
                    return QString::fromStdString(store_.unavailableMessage());
                }
                return {};
            default:
                return {};
        }
    }
    const Entry* row = entry(index);
    if (row == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return row->title;
        case Qt::AccessibleTextRole:
            // A zero badge is left out of the spoken name. For example, History with 1200 entries
            // reads "History, 1,200" in an English locale, while an empty folder reads only its
            // title.
            if (row->badge == 0) {
                return row->title;
            }
            //: Accessible name of a sidebar row: %1 is its title, %2 its count
            return tr("%1, %2").arg(row->title,
                                    QLocale().toString(static_cast<qlonglong>(row->badge)));
        case badgeRole:
            return static_cast<qlonglong>(row->badge);
        case iconRole:
            // Icons are freedesktop names; All Notebooks, the root list and every folder share the
            // folder icon.
            switch (row->kind) {
                case Kind::history:
                    return QStringLiteral("document-open-recent");
                case Kind::statistics:
                    return QStringLiteral("office-chart-bar");
                case Kind::recentlyDeleted:
                    return QStringLiteral("user-trash");
                default:
                    return QStringLiteral("folder");
            }
        case secondaryRole:
            // Only Recently Deleted is marked secondary.
            return row->kind == Kind::recentlyDeleted;
        case headerRole:
            return false;
        default:
            return {};
    }
}

bool SidebarModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const Entry* row = entry(index);
    // Only folder rows can be renamed, and only through the edit role.
    if (role != Qt::EditRole || row == nullptr || row->kind != Kind::folder) {
        return false;
    }
    // Returns false when renameFolder() rejects the name, for example blank or unchanged text.
    return renameFolder(row->folderId, value.toString());
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Headers get no flags, which is what keeps them out of selection and keyboard navigation.
    if (index.internalId() == headerId) {
        // Neither selectable nor reachable with the arrow keys.
        return Qt::NoItemFlags;
    }
    const Entry* row = entry(index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Folder rows are editable only while the store is available, the same condition
    // renameFolder() checks.
    if (row != nullptr && row->kind == Kind::folder && store_.isAvailable()) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// Maps a row back to the selection it stands for; headers and invalid indexes give none.
std::optional<NavigationItem> SidebarModel::item(const QModelIndex& index) const {
    const Entry* row = entry(index);
    if (row == nullptr) {
        return std::nullopt;
    }
    switch (row->kind) {
        case Kind::history:
            return NavigationItem::search();
        case Kind::statistics:
            return NavigationItem::stats();
        case Kind::allNotebooks:
            return NavigationItem::notebook(NotebookNavigationItem::all());
        case Kind::rootNotebooks:
            return NavigationItem::notebook(NotebookNavigationItem::root());
        case Kind::folder:
            return NavigationItem::notebook(NotebookNavigationItem::inFolder(row->folderId));
        case Kind::recentlyDeleted:
            return NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted());
    }
    return std::nullopt;
}

// Searches both sections linearly using NavigationItem equality, and returns an invalid index when
// no row matches, for example a folder already deleted.
QModelIndex SidebarModel::indexOf(const NavigationItem& wanted) const {
    for (int section = 0; section < sectionCount; ++section) {
        const QModelIndex header = index(section, 0);
        for (int row = 0; row < rowCount(header); ++row) {
            const QModelIndex candidate = index(row, 0, header);
            if (item(candidate) == wanted) {
                return candidate;
            }
        }
    }
    return {};
}

// Empty for headers and non-folder rows, since read() gives only folder entries an id.
std::string SidebarModel::folderId(const QModelIndex& index) const {
    const Entry* row = entry(index);
    return row != nullptr ? row->folderId : std::string();
}

void SidebarModel::addNewFolder() {
    // With the store unavailable, nothing is created and no rename is requested.
    if (!store_.isAvailable()) {
        return;
    }
    //: Undo action name for creating a notebook folder; shown in the Edit menu as "Undo …" and
    //: "Redo …"
    std::string added;
    // The insert and the selection change form one named undo step. added is filled inside it so
    // the new row can be looked up afterwards.
    performNamedChange(store_, tr("Add New Folder", "Undo.AddNewFolder"), [this, &added] {
        //: Default name of a new notebook folder
        auto folder = std::make_shared<Folder>(tr("Folder").toStdString());
        store_.insert(folder);
        added = folder->id();
        window_.setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::inFolder(added)));
    });
    // The default name is only a start: the user names the folder right away.
    const QModelIndex row =
        indexOf(NavigationItem::notebook(NotebookNavigationItem::inFolder(added)));
    // Renaming is asked for only if the new folder's row is already listed.
    if (row.isValid()) {
        emit renameRequested(row);
    }
}

bool SidebarModel::renameFolder(const std::string& folderId, const QString& name) {
    const auto folder = store_.object<Folder>(folderId);
    const std::string trimmed = name.trimmed().toStdString();
    // Rejects a missing folder, a name that is blank after trimming, an unchanged name and an
    // unavailable store; e.g. "  Work  " is stored as "Work".
    if (!folder || trimmed.empty() || trimmed == folder->name() || !store_.isAvailable()) {
        return false;
    }
    folder->setName(trimmed);
    return true;
}

std::optional<SidebarModel::Confirmation> SidebarModel::deleteConfirmation(
    const std::string& folderId) const {
    const auto folder = store_.object<Folder>(folderId);
    if (!folder || !store_.isAvailable()) {
        return std::nullopt;
    }
    Confirmation confirmation;
    confirmation.title = tr("Delete folder \"%1\"?").arg(QString::fromStdString(folder->name()));
    // Trashed notebooks still linked to the folder do not make it non-empty, matching how read()
    // counts.
    const bool empty = std::none_of(folder->notebooks().begin(), folder->notebooks().end(),
                                    [](const auto& notebook) { return !notebook->trashed(); });
    if (empty) {
        //: Message of the delete-folder confirmation when the folder is empty
        confirmation.message = tr("This folder has no notebooks.");
        // An empty folder offers one destructive button; otherwise two are offered, and both are
        // destructive.
        confirmation.destructiveButtons = {{tr("Delete"), Choice::deleteFolderOnly}};
    } else {
        confirmation.message =
            tr("You can choose to delete the folder with its notebooks, or delete only the "
               "folder and place its notebooks in the root.");
        confirmation.destructiveButtons = {
            {tr("Delete with Notebooks"), Choice::deleteWithNotebooks},
            {tr("Delete Folder Only"), Choice::deleteFolderOnly}};
    }
    return confirmation;
}

void SidebarModel::deleteFolder(const std::string& folderId, Choice choice) {
    const auto folder = store_.object<Folder>(folderId);
    // Choice::erase belongs to the Recently Deleted confirmation and is ignored here.
    if (!folder || choice == Choice::erase || !store_.isAvailable()) {
        return;
    }
    //: Undo action name for deleting a notebook folder; shown in the Edit menu as "Undo …" and
    //: "Redo …"
    performNamedChange(store_, tr("Delete Folder", "Undo.DeleteFolder"), [&] {
        // A copy: both ways take each notebook out of the folder's list.
        const auto notebooks = folder->notebooks();
        // Each notebook is either trashed (or deleted) or moved to the root before the folder
        // itself is deleted, all in one undo step.
        for (const auto& notebook : notebooks) {
            if (choice == Choice::deleteWithNotebooks) {
                notebook->moveToTrashOrDelete(store_);
            } else {
                notebook->setFolder(nullptr);
            }
        }
        store_.deleteObject(folder);
    });
}

int64_t SidebarModel::trashedCount() const {
    // Counts by fetching the trashed notebooks from the store, not from the cached badge.
    return static_cast<int64_t>(store_.fetch<Notebook>(Notebook::trashedPredicate(true)).size());
}

SidebarModel::Confirmation SidebarModel::eraseConfirmation() const {
    Confirmation confirmation;
    //: Title of the confirmation before erasing everything in Recently Deleted; %Ln is how many
    //: notebooks
    confirmation.title =
        tr("Erase %Ln notebook(s) permanently?", nullptr, static_cast<int>(trashedCount()));
    confirmation.destructiveButtons = {{tr("Erase Recently Deleted"), Choice::erase}};
    return confirmation;
}

void SidebarModel::eraseRecentlyDeleted() {
    if (!store_.isAvailable()) {
        return;
    }
    // Read before the erase, while the selection may still name Recently Deleted.
    const bool wasSelected =
        window_.selectedItem() ==
        std::optional(NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted()));
    //: Undo action name for permanently deleting all notebooks in Recently Deleted; shown in the
    //: Edit menu as "Undo …" and "Redo …"
    performNamedChange(store_, tr("Erase Recently Deleted", "Undo.EraseRecentlyDeleted"), [this] {
        const auto trashed = store_.fetch<Notebook>(Notebook::trashedPredicate(true),
                                                    {sortByNameCodePoints<Notebook>()});
        for (const auto& notebook : trashed) {
            // A copy of the rows is taken, since deleting each may change the notebook's own list;
            // rows are deleted before their notebook.
            const auto rows = notebook->rows();
            for (const auto& row : rows) {
                store_.deleteObject(row);
            }
            store_.deleteObject(notebook);
        }
    });
    // Leaves All Notebooks selected, since the Recently Deleted row goes away with its last
    // notebook.
    if (wasSelected) {
        window_.setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
    }
}

}  // namespace korvane
