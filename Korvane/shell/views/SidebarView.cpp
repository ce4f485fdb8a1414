/*
 * Shows a SidebarModel as an always-expanded tree and keeps its current row in step with the
 * WindowModel's selected item both ways. currentChanged writes the chosen item to the window
 * model, and showSelection reads it back whenever that item changes or the model resets. A private
 * delegate draws each row with an inset, a selection-coloured icon and a right-aligned count
 * badge, and edits folder names in an InlineRenameField. Folder and Recently Deleted rows get
 * context menus whose actions are queued; they ask through a confirmation box opened without
 * blocking, and call the model only once it is answered.
 */
#include "Korvane/shell/views/SidebarView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>

#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/InlineRenameField.h"
#include "Korvane/shell/views/Alerts.h"

namespace korvane {

namespace {

// Draws a row's icon, title and badge, and a header as a small bold caption; edits a folder
// name in an InlineRenameField.
class SidebarDelegate : public QStyledItemDelegate {
  public:
    // Pixels between a row's edges and its content, the badge and the rename field; a 200-pixel
    // row gives the field 184.
    static constexpr int rowInset = 8;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Header rows get a bold font at 90% of the size, in placeholder ink, and return before any
    // icon is set, so they carry no decoration. Every other row gets the icon named by iconRole,
    // and secondary rows get a medium weight in placeholder ink.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(SidebarModel::headerRole).toBool()) {
            option->font.setBold(true);
            option->font.setPointSizeF(option->font.pointSizeF() * 0.9);
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
            return;
        }
        option->icon = icons::named(index.data(SidebarModel::iconRole).toString());
        option->features |= QStyleOptionViewItem::HasDecoration;
        if (index.data(SidebarModel::secondaryRole).toBool()) {
            option->font.setWeight(QFont::Medium);
            option->palette.setColor(QPalette::Text,
                                     option->palette.color(QPalette::PlaceholderText));
        }
    }

    // Two passes: the first draws only the panel, with text and icon blanked, so the selection
    // covers the full row width; the second draws the icon and title in a narrower rect.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The selection spans the whole row; the icon and title sit a little in from the
        // edge and stop before the badge.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

        const qlonglong badge = index.data(SidebarModel::badgeRole).toLongLong();
        // A zero count shows no badge and takes no width; any other count is written in the
        // locale's digits, e.g. 1234 as "1,234" in an English locale, plus 8 pixels of padding.
        const QString text = badge == 0 ? QString() : QLocale().toString(badge);
        const int badgeWidth = text.isEmpty() ? 0 : option.fontMetrics.horizontalAdvance(text) + 8;
        // The icon and title lie on the selection drawn above: drawn as selected, the style
        // would draw the selection (and its focus frame) a second time around them and leave
        // the icon in its dark ink. They take the selection's text colour instead.
        QStyleOptionViewItem content = option;
        initStyleOption(&content, index);
        // With a 40-pixel badge, a 200-pixel row leaves the icon and title 200 − 8 − 48 = 144
        // pixels.
        content.rect.adjust(rowInset, 0, -rowInset - badgeWidth, 0);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        content.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // Taken from the row's own palette group, so the ink matches the selection the style drew
        // in an active, inactive or disabled window.
        const QColor selectedInk =
            option.palette.color(colorGroup(option), QPalette::HighlightedText);
        if (selected) {
            content.palette.setColor(QPalette::Text, selectedInk);
            // Tinted at the painter's device pixel ratio so the recoloured icon stays sharp on
            // high-density screens.
            content.icon = icons::tinted(content.icon, content.decorationSize, selectedInk,
                                         painter->device()->devicePixelRatioF());
        }
        style->drawControl(QStyle::CE_ItemViewItem, &content, painter, widget);
        if (text.isEmpty()) {
            return;
        }
        // Ends rowInset before the row's right edge, inside the room the content rect left free.
        const QRect badgeRect(option.rect.right() - rowInset - badgeWidth, option.rect.top(),
                              badgeWidth, option.rect.height());
        // Save and restore keep the badge's pen from reaching rows painted later with the same
        // painter.
        painter->save();
        painter->setPen(selected ? selectedInk : option.palette.color(QPalette::PlaceholderText));
        painter->drawText(badgeRect, Qt::AlignRight | Qt::AlignVCenter, text);
        painter->restore();
    }

    // The palette group the style draws a row in.
    static QPalette::ColorGroup colorGroup(const QStyleOptionViewItem& option) {
        // A disabled row takes precedence; otherwise the window's active state picks Normal or
        // Inactive.
        if (!option.state.testFlag(QStyle::State_Enabled)) {
            return QPalette::Disabled;
        }
        return option.state.testFlag(QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        QStyleOptionViewItem inset = option;
        inset.rect.adjust(rowInset, 0, -rowInset, 0);
        QStyledItemDelegate::updateEditorGeometry(editor, inset, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // At least the font height plus 10 pixels, whatever smaller height the style proposes.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + 10));
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // index.model() is const, but setData is not, so the callback needs a non-const pointer.
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        // A persistent index follows the row through inserts and removals while the field is open;
        // the commit callback writes only while it is still valid, so a row removed during the
        // edit is left alone.
        const QPersistentModelIndex row(index);
        //: Title of the rename field of a notebook folder
        return new InlineRenameField(
            tr("Folder"), [row] { return row.data(Qt::EditRole).toString(); },
            [model, row](const QString& name) {
                if (row.isValid()) {
                    model->setData(row, name, Qt::EditRole);
                }
            },
            parent);
    }

    // The field writes the name itself when the edit is committed (Return or focus lost).
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // Called by the view when an edit ends; it hands the commit to the field.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        static_cast<InlineRenameField*>(editor)->model().commit();
    }
};

}  // namespace

// Items cannot be expanded or collapsed and everything is expanded, so both sections stay open;
// renaming starts only from F2 or a double click.
SidebarView::SidebarView(SidebarModel& model, WindowModel& window, QWidget* parent)
    : QTreeView(parent), model_(model), window_(window) {
    setModel(&model_);
    setItemDelegate(new SidebarDelegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAccessibleName(tr("Sidebar"));
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(18, 18));
    expandAll();

    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { openMenu(indexAt(position), position); });
    // After a reset, sections are expanded again and the window's selection is shown again.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        expandAll();
        showSelection();
    });
    connect(&window_, &WindowModel::selectedItemChanged, this, &SidebarView::showSelection);
    connect(&model_, &SidebarModel::renameRequested, this, &SidebarView::rename);
    // Shows the window model's current selection from the start.
    showSelection();
}

// While a field is already open, a second request would replace the one being typed in, so it is
// ignored.
void SidebarView::rename(const QModelIndex& row) {
    // The keyboard goes to the name field, its text selected, wherever the command came from
    // (the New Folder button keeps the focus otherwise).
    if (state() == QAbstractItemView::EditingState) {
        return;
    }
    scrollTo(row);
    setFocus(Qt::OtherFocusReason);
    edit(row);
}

void SidebarView::showSelection() {
    const auto& item = window_.selectedItem();
    // Without a selected item, the search item is looked up instead; when that is found it becomes
    // current, and currentChanged then stores it as the window's selection.
    const QModelIndex wanted = model_.indexOf(item.value_or(NavigationItem::search()));
    if (!item && !wanted.isValid()) {
        return;
    }
    // Compared first, so a selection the view already shows is not set again.
    if (wanted.isValid() && currentIndex() != wanted) {
        setCurrentIndex(wanted);
    } else if (!wanted.isValid()) {
        clearSelection();
    }
}

void SidebarView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Only rows the model maps to an item change the window's selection.
    if (const auto item = model_.item(current)) {
        window_.setSelectedItem(*item);
    }
}

std::unique_ptr<QMenu> SidebarView::contextMenu(const QModelIndex& index) {
    const auto item = model_.item(index);
    // Menus exist only for notebook items, and only while notebooks are available.
    if (!item || item->kind != NavigationItem::Kind::notebook || !model_.notebooksAvailable()) {
        return nullptr;
    }
    if (item->notebookItem.kind == NotebookNavigationItem::Kind::folder) {
        auto menu = std::make_unique<QMenu>(this);
        // Copied by value, so the queued action does not depend on the item that was read.
        const std::string folder = item->notebookItem.folder;
        QAction* remove = menu->addAction(icons::trash(), tr("Delete"));
        // Queued, so the confirmation opens from the event loop after the menu's exec has
        // returned, not inside it.
        connect(
            remove, &QAction::triggered, this, [this, folder] { confirmDeleteFolder(folder); },
            Qt::QueuedConnection);
        return menu;
    }
    if (item->notebookItem.kind == NotebookNavigationItem::Kind::recentlyDeleted) {
        auto menu = std::make_unique<QMenu>(this);
        QAction* erase = menu->addAction(tr("Erase Recently Deleted"));
        connect(erase, &QAction::triggered, this, &SidebarView::confirmErase, Qt::QueuedConnection);
        return menu;
    }
    return nullptr;
}

void SidebarView::openMenu(const QModelIndex& index, const QPoint& position) {
    auto menu = contextMenu(index);
    if (!menu) {
        return;
    }
    // exec blocks until the menu closes, and the menu is deleted when it goes out of scope.
    menu->exec(viewport()->mapToGlobal(position));
}

void SidebarView::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    // While a name is being edited, these keys go on to the tree's normal handling.
    if (menuKey && state() != QAbstractItemView::EditingState) {
        const QModelIndex current = currentIndex();
        // The menu opens at the centre of the current row, as if that point had been
        // right-clicked.
        openMenu(current, visualRect(current).center());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void SidebarView::confirmDeleteFolder(const std::string& folderId) {
    const auto texts = model_.deleteConfirmation(folderId);
    // When the model gives no confirmation texts, nothing is asked and nothing is deleted.
    if (!texts) {
        return;
    }
    ask(alerts::confirmation(*texts, window()),
        [this, folderId](SidebarModel::Choice choice) { model_.deleteFolder(folderId, choice); });
}

void SidebarView::confirmErase() {
    // The choice is ignored: any answer that alerts::chosen reports runs the erase.
    ask(alerts::confirmation(model_.eraseConfirmation(), window()),
        [this](SidebarModel::Choice) { model_.eraseRecentlyDeleted(); });
}

void SidebarView::ask(std::unique_ptr<QMessageBox> owned,
                      std::function<void(SidebarModel::Choice)> act) {
    // The window owns the open confirmation; it goes away once answered.
    QMessageBox* box = owned.release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is read inside the finished handler, before the deferred deletion runs; when
    // alerts::chosen yields no choice, act is not called.
    connect(box, &QMessageBox::finished, this, [box, act = std::move(act)] {
        if (const auto choice = alerts::chosen(*box)) {
            act(*choice);
        }
    });
    box->open();
}

}  // namespace korvane
