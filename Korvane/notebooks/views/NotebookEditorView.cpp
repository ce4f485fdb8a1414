#include "Korvane/notebooks/views/NotebookEditorView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Korvane/notebooks/views/FieldText.h"
#include "Korvane/notebooks/views/FillPlaceholdersSheet.h"
#include "Korvane/notebooks/views/NotebookExportButtons.h"
#include "Korvane/notebooks/views/NotebookLinks.h"
#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/notebooks/views/NotebookTitleField.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/PlainToolTipWidget.h"
#include "Korvane/shared/views/UnavailableView.h"

namespace korvane {

namespace {

// Whether `editor` holds its window's caret: the keys go to it while the window is active,
// and will again once the window is activated. No widget of an inactive window has the focus.
bool holdsCaret(const QWidget* editor) {
    return editor != nullptr && editor->window()->focusWidget() == editor;
}

// Scrolls `list` so that the caret of its field `editor` is in sight.
void showCaret(QListView& list, const NotebookRowEditor& editor) {
    if (!editor.hasFocus()) {
        return;
    }
    const QRect caret =
        editor.cursorRect().translated(editor.viewport()->mapTo(list.viewport(), QPoint(0, 0)));
    const QRect area = list.viewport()->rect();
    QScrollBar* bar = list.verticalScrollBar();
    if (caret.bottom() > area.bottom()) {
        bar->setValue(bar->value() + caret.bottom() - area.bottom() + NotebookRowEditor::padding);
    } else if (caret.top() < area.top()) {
        bar->setValue(bar->value() - (area.top() - caret.top()) - NotebookRowEditor::padding);
    }
}

}  // namespace

NotebookEditorView::NotebookEditorView(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                                       QWidget* parent)
    : QWidget(parent),
      store_(store),
      model_(std::make_unique<NotebookEditorModel>(store, std::move(notebook))),
      rows_(std::make_unique<NotebookRowsModel>(*model_)),
      delegate_(new NotebookRowDelegate(*rows_, store, this)),
      title_(new NotebookTitleField(this)),
      editToggle_(new QToolButton(this)),
      placeholdersToggle_(new QToolButton(this)),
      list_(new NotebookRowList(*rows_, *delegate_, this)),
      empty_(new QWidget(this)),
      addButtons_(new QWidget(empty_)),
      addRowButtons_(new QWidget) {
    // Linux has no editable window title: the name is a borderless field over the rows.
    title_->setFrame(false);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    // However narrow the pane, the name keeps room beside the header's buttons to be read.
    title_->setMinimumWidth(QFontMetrics(titleFont).averageCharWidth() * 12);
    title_->setPlaceholderText(tr("Notebook"));
    title_->setAccessibleName(tr("Notebook name"));
    connect(title_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->notebook()->setName(text.toStdString()); });
    editToggle_->setCheckable(true);
    editToggle_->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
    editToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    editToggle_->setAutoRaise(true);
    connect(editToggle_, &QToolButton::clicked, this,
            [this](bool checked) { model_->setEditing(checked); });
    // The notebooks page's inspector pane follows it.
    placeholdersToggle_->setCheckable(true);
    placeholdersToggle_->setIcon(QIcon::fromTheme(QStringLiteral("sidebar-show-right")));
    placeholdersToggle_->setText(tr("Placeholders"));
    placeholdersToggle_->setToolTip(tr("Placeholders"));
    placeholdersToggle_->setAccessibleName(tr("Placeholders"));
    placeholdersToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    placeholdersToggle_->setAutoRaise(true);

    // Before the list's own handling, which drops the editors of the rows that go: the caret's
    // row going while its window is not the active one leaves the caret with this editor, where
    // no keystroke changes anything, rather than on whatever widget Qt finds first once the
    // window is active again (the sidebar, whose keys switch pages; the list, which would hand
    // the keys to its first row).
    connect(rows_.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const QWidget* editor = list_->indexWidget(rows_->index(row));
                    if (holdsCaret(editor) && !editor->hasFocus()) {
                        setFocus(Qt::OtherFocusReason);
                        return;
                    }
                }
            });
    // Before the model: changing the scroll mode lays out every row, here at no width yet.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setModel(rows_.get());
    list_->setItemDelegate(delegate_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setResizeMode(QListView::Adjust);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setAccessibleName(tr("Rows"));
    // Rows are dragged out while viewing and take drops in both modes. Copy only: a move
    // would let Qt delete the dragged rows, and a drop into this list moves them itself.
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->setDropIndicatorShown(true);
    connect(list_, &QWidget::customContextMenuRequested, this, &NotebookEditorView::showRowMenu);
    list_->viewport()->installEventFilter(this);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NotebookEditorView::readSelection);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &NotebookEditorView::scheduleEditors);
    connect(rows_.get(), &QAbstractItemModel::modelReset, this, [this] {
        openEditors_.clear();
        showRowsReshaped();
    });
    // The rows that stay keep their editors; those of removed rows are dropped by the next
    // syncEditors().
    connect(rows_.get(), &QAbstractItemModel::rowsInserted, this,
            &NotebookEditorView::showRowsReshaped);
    connect(rows_.get(), &QAbstractItemModel::rowsRemoved, this,
            &NotebookEditorView::showRowsReshaped);
    connect(rows_.get(), &QAbstractItemModel::rowsMoved, this,
            &NotebookEditorView::showRowsReshaped);
    connect(rows_.get(), &QAbstractItemModel::dataChanged, this, [this] {
        for (const auto& index : openEditors_) {
            if (auto* editor = qobject_cast<NotebookRowEditor*>(list_->indexWidget(index))) {
                editor->showRowText();
            }
        }
        if (!delegate_->isEditing()) {
            // Texts changed: heights may have too.
            list_->doItemsLayout();
        }
    });
    connect(delegate_, &NotebookRowDelegate::editorFocused, this,
            [this](const QString& id, bool focused) {
                if (focused) {
                    // The caret is in that field already: nothing to scroll to or open. A
                    // field takes the focus when the list hides the one that had it, which
                    // happens inside the list's own updates, where no editor may be opened.
                    followingField_ = true;
                    model_->setFocusedRowId(id.toStdString());
                    followingField_ = false;
                    return;
                }
                QTimer::singleShot(0, this, [this] {
                    // The window's own focus: another window taking the keys leaves this
                    // one's caret in its row.
                    const QWidget* focus = window()->focusWidget();
                    if (!qobject_cast<const NotebookRowEditor*>(focus)) {
                        model_->setFocusedRowId({});
                    }
                });
            });

    auto* copyAction = new QAction(tr("Copy"), list_);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(copyAction, &QAction::triggered, this, &NotebookEditorView::copy);
    list_->addAction(copyAction);
    connect(list_, &NotebookRowList::copyRequested, this, &NotebookEditorView::copy);
    connect(list_, &NotebookRowList::copyButtonClicked, this, &NotebookEditorView::copyRow);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, list_,
            &NotebookRowList::clearTextSelection);

    // After the last row while editing: link-style buttons that add a row at the end.
    auto* addRowLayout = new QHBoxLayout(addRowButtons_);
    addRowLayout->setContentsMargins(0, 6, 0, 6);
    const auto linkButton = [this](const QString& title, NotebookRowType type) {
        auto* button = new QPushButton(title, addRowButtons_);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
        button->setPalette(palette);
        connect(button, &QPushButton::clicked, this, [this, type] {
            // At the end, whatever is selected.
            model_->setSelectedRowIds({});
            model_->addRow(type);
        });
        return button;
    };
    auto* separator = new QLabel(QStringLiteral("|"), addRowButtons_);
    QFont separatorFont = separator->font();
    separatorFont.setWeight(QFont::DemiBold);
    separator->setFont(separatorFont);
    separator->setEnabled(false);
    addRowLayout->addStretch(1);
    addRowLayout->addWidget(linkButton(tr("Add Command Row"), NotebookRowType::command));
    addRowLayout->addWidget(separator);
    addRowLayout->addWidget(linkButton(tr("Add Note Row"), NotebookRowType::note));
    addRowLayout->addStretch(1);
    list_->setFooter(addRowButtons_);

    // The empty state: a title and, unless the notebook is deleted, the two add buttons.
    auto* emptyLayout = new QVBoxLayout(empty_);
    auto* emptyTitle = new QLabel(tr("Empty Notebook"), empty_);
    emptyTitle->setTextFormat(Qt::PlainText);
    emptyTitle->setAlignment(Qt::AlignCenter);
    setUnavailableTitleFont(*emptyTitle);
    auto* emptySymbol = new QLabel(empty_);
    emptySymbol->setAlignment(Qt::AlignCenter);
    emptySymbol->setPixmap(icons::document().pixmap(48, 48));
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptySymbol);
    emptyLayout->addWidget(emptyTitle);
    auto* buttonsLayout = new QHBoxLayout(addButtons_);
    auto* addCommand = new QPushButton(tr("Add Command Row"), addButtons_);
    auto* addNote = new QPushButton(tr("Add Note Row"), addButtons_);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(addCommand);
    buttonsLayout->addWidget(addNote);
    buttonsLayout->addStretch(1);
    emptyLayout->addWidget(addButtons_);
    emptyLayout->addStretch(1);
    // Text dropped onto an empty notebook becomes its first command rows.
    empty_->setAcceptDrops(true);
    empty_->installEventFilter(this);
    connect(addCommand, &QPushButton::clicked, this, [this] {
        model_->setEditing(true);
        model_->addRow(NotebookRowType::command);
    });
    connect(addNote, &QPushButton::clicked, this, [this] {
        model_->setEditing(true);
        model_->addRow(NotebookRowType::note);
    });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 8, 4);
    header->addWidget(title_, 1);
    header->addWidget(editToggle_);
    header->addWidget(placeholdersToggle_);
    header->addWidget(new NotebookExportButtons(model_->notebook(), this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    // The empty state lies over the list, in the same cell.
    auto* content = new QGridLayout;
    content->addWidget(list_, 0, 0);
    content->addWidget(empty_, 0, 0);
    layout->addLayout(content, 1);

    connect(model_.get(), &NotebookEditorModel::editingChanged, this,
            &NotebookEditorView::showMode);
    connect(model_.get(), &NotebookEditorModel::titleChanged, this, &NotebookEditorView::showTitle);
    connect(model_.get(), &NotebookEditorModel::selectionChanged, this,
            &NotebookEditorView::showSelection);
    connect(model_.get(), &NotebookEditorModel::focusedRowChanged, this,
            &NotebookEditorView::showFocusedRow);
    connect(model_.get(), &NotebookEditorModel::eraseConfirmationRequested, this,
            &NotebookEditorView::confirmErase);
    connect(model_.get(), &NotebookEditorModel::rowsChanged, this,
            &NotebookEditorView::showEmptyState);
    new NotebookLinks(*list_, *rows_, *delegate_, this);
    showMode();
    showTitle();
}

NotebookEditorView::~NotebookEditorView() {
    // The editors write to the store through the model: they go first.
    for (const auto& index : openEditors_) {
        list_->closePersistentEditor(index);
    }
    model_->withdrawActions();
}

NotebookRowEditor* NotebookEditorView::rowEditor(int row) const {
    return qobject_cast<NotebookRowEditor*>(list_->indexWidget(rows_->index(row)));
}

void NotebookEditorView::showMode() {
    const bool editing = model_->isEditing();
    list_->clearTextSelection();
    delegate_->setEditing(editing);
    editToggle_->setChecked(editing);
    placeholdersToggle_->setEnabled(!editing);
    if (!editing) {
        for (const auto& index : openEditors_) {
            list_->closePersistentEditor(index);
        }
        openEditors_.clear();
    }
    if (list_->isVisible()) {
        list_->doItemsLayout();
    } else {
        // Not shown yet (a new editor): every row would be measured at no width, and again
        // once shown. The list lays its rows out later instead, then the editors follow.
        emit delegate_->sizeHintChanged(QModelIndex());
        scheduleEditors();
    }
    list_->viewport()->update();
    syncEditors();
    showTitle();
    showEmptyState();
}

void NotebookEditorView::showTitle() {
    const auto& notebook = model_->notebook();
    const QString name = QString::fromStdString(notebook->name());
    if (title_->text() != name) {
        if (title_->window()->focusWidget() == title_) {
            // The caret of this window's user, active or not, stays where it was in the name.
            showFieldText(*title_, name);
        } else {
            // A name longer than the field shows its start.
            title_->setText(name);
            title_->setCursorPosition(0);
        }
    }
    title_->setReadOnly(notebook->trashed());
    const QString toggle = model_->isEditing() ? tr("View %1").arg(name) : tr("Edit %1").arg(name);
    editToggle_->setText(model_->isEditing() ? tr("View") : tr("Edit"));
    setPlainToolTip(*editToggle_, toggle);
    editToggle_->setAccessibleName(toggle);
    editToggle_->setEnabled(!notebook->trashed());
    emit titleChanged(model_->windowTitle());
}

void NotebookEditorView::showEmptyState() {
    const bool shown = !model_->isEditing() && rows_->rowCount() == 0;
    addButtons_->setVisible(!model_->notebook()->trashed());
    empty_->setVisible(shown);
    list_->setFooterShown(model_->isEditing() && !model_->notebook()->trashed());
}

void NotebookEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleEditors();
}

void NotebookEditorView::readSelection() {
    if (syncingSelection_) {
        return;
    }
    std::vector<std::string> ids;
    for (const auto& index : list_->selectionModel()->selectedIndexes()) {
        ids.push_back(index.data(NotebookRowsModel::idRole).toString().toStdString());
    }
    model_->setSelectedRowIds(std::move(ids));
}

void NotebookEditorView::showSelection() {
    QItemSelection selection;
    for (const auto& id : model_->selectedRowIds()) {
        if (const int row = rows_->rowOf(id); row >= 0) {
            selection.select(rows_->index(row), rows_->index(row));
        }
    }
    syncingSelection_ = true;
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

void NotebookEditorView::showRowsReshaped() {
    list_->clearTextSelection();
    showSelection();
    scheduleEditors();
    showEmptyState();
}

void NotebookEditorView::showFocusedRow() {
    const int row = rows_->rowOf(model_->focusedRowId());
    if (row < 0 || !model_->isEditing() || followingField_) {
        return;
    }
    const QModelIndex index = rows_->index(row);
    list_->doItemsLayout();
    list_->scrollTo(index);
    syncEditors();
    if (auto* editor = rowEditor(row); editor && !editor->hasFocus()) {
        editor->setFocus(Qt::OtherFocusReason);
    }
}

void NotebookEditorView::scheduleEditors() {
    if (editorsScheduled_ || !model_->isEditing()) {
        return;
    }
    editorsScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        editorsScheduled_ = false;
        syncEditors();
    });
}

void NotebookEditorView::syncEditors() {
    if (!model_->isEditing()) {
        return;
    }
    // Only the rows in sight (and one on either side) get a real editor.
    const QRect area = list_->viewport()->rect();
    const int count = rows_->rowCount();
    QModelIndex first = list_->indexAt(area.topLeft() + QPoint(1, 1));
    QModelIndex last = list_->indexAt(QPoint(1, area.bottom() - 1));
    const int from = first.isValid() ? std::max(0, first.row() - 1) : 0;
    const int to = last.isValid() ? std::min(count - 1, last.row() + 1) : count - 1;
    std::set<QPersistentModelIndex> wanted;
    for (int row = from; row <= to && row - from < 200; ++row) {
        wanted.insert(QPersistentModelIndex(rows_->index(row)));
    }
    for (auto it = openEditors_.begin(); it != openEditors_.end();) {
        if (!wanted.count(*it)) {
            if (holdsCaret(list_->indexWidget(*it))) {
                ++it;  // the caret's row keeps its editor
                continue;
            }
            if (it->isValid()) {
                list_->closePersistentEditor(*it);
            }
            it = openEditors_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& index : wanted) {
        if (index.isValid() && openEditors_.insert(index).second) {
            list_->openPersistentEditor(index);
            if (auto* editor = qobject_cast<NotebookRowEditor*>(list_->indexWidget(index))) {
                // Typing at a field's end grows its row: the list follows the caret, once the
                // rows are laid out at their new heights.
                connect(editor, &QPlainTextEdit::cursorPositionChanged, editor, [this, editor] {
                    QTimer::singleShot(0, editor, [this, editor] { showCaret(*list_, *editor); });
                });
            }
        }
    }
}

bool NotebookEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == empty_ && (event->type() == QEvent::DragEnter ||
                              event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        dropOnEmptyState(static_cast<QDropEvent*>(event));
        return true;
    }
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress &&
        model_->isEditing()) {
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(position);
        if (index.isValid() &&
            NotebookRowDelegate::menuButtonRect(list_->visualRect(index)).contains(position)) {
            showRowMenu(position);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotebookEditorView::dropOnEmptyState(QDropEvent* event) {
    NotebookRowDrops& drops = rows_->drops();
    const QMimeData* data = event->mimeData();
    const bool offered = data != nullptr && (event->possibleActions() & Qt::CopyAction) &&
                         drops.acceptsDrops() && offersNotebookDropItems(*data);
    if (!offered) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    if (event->type() != QEvent::Drop) {
        event->accept();
        return;
    }
    event->setAccepted(drops.dropStrings(notebookDropTexts(notebookDropItems(*data))));
}

void NotebookEditorView::showRowMenu(const QPoint& position) {
    const QModelIndex index = list_->indexAt(position);
    const auto row = rows_->rowAt(index.row());
    if (!row) {
        return;
    }
    QMenu menu(this);
    if (model_->isEditing()) {
        menu.addAction(tr("Delete"), this,
                       [this, id = row->id()] { model_->deleteRowFromItsMenu(id); });
    } else {
        const NotebookRowPresentation shown = rows_->presentation(index);
        menu.addAction(icons::copy(), tr("Copy"), this,
                       [this, index = QPersistentModelIndex(index)] { copyRow(index); });
        if (shown.offersFillAndCopy) {
            // "&&": a lone "&" would mark a mnemonic.
            menu.addAction(QIcon::fromTheme(QStringLiteral("document-edit")), tr("Fill && Copy…"),
                           this, [this, text = QString::fromStdString(row->text())] {
                               FillPlaceholdersSheet::present(text, model_->placeholderValues(),
                                                              this);
                           });
        }
    }
    menu.exec(list_->viewport()->mapToGlobal(position));
}

void NotebookEditorView::copyRow(const QModelIndex& index) {
    const auto row = rows_->rowAt(index.row());
    if (!row) {
        return;
    }
    const NotebookRowPresentation shown = rows_->presentation(index);
    if (shown.lacksValues) {
        // Copied as it stands, the command would miss a part: the sheet asks for it first.
        FillPlaceholdersSheet::present(QString::fromStdString(row->text()),
                                       model_->placeholderValues(), this);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(shown.filledText);
    // A copy of another row starts its own period.
    copied_ = std::make_unique<CopyFeedback>();
    connect(copied_.get(), &CopyFeedback::copiedChanged, this, [this](bool copied) {
        if (!copied) {
            delegate_->setCopiedRowId({});
            list_->viewport()->update();
        }
    });
    copied_->copiedNow();
    delegate_->setCopiedRowId(row->id());
    list_->viewport()->update();
}

void NotebookEditorView::copy() {
    if (const QString text = list_->selectedText(); !text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
        return;
    }
    // A command that would miss a part goes through Fill & Copy, as its Copy button does;
    // among several rows too, the sheet then filling the rows' texts as they are copied.
    QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    const bool lacking = std::any_of(selected.cbegin(), selected.cend(), [this](const auto& index) {
        return rows_->presentation(index).lacksValues;
    });
    if (lacking && selected.size() == 1) {
        copyRow(selected.front());
        return;
    }
    if (lacking) {
        std::sort(selected.begin(), selected.end(),
                  [](const auto& one, const auto& other) { return one.row() < other.row(); });
        QStringList texts;
        for (const auto& index : selected) {
            if (const auto row = rows_->rowAt(index.row())) {
                texts.push_back(QString::fromStdString(row->text()));
            }
        }
        FillPlaceholdersSheet::present(texts.join(QLatin1Char('\n')), model_->placeholderValues(),
                                       this);
        return;
    }
    if (auto data = model_->copyMimeData()) {
        QGuiApplication::clipboard()->setMimeData(data.release());
    }
}

void NotebookEditorView::confirmErase() {
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), model_->eraseQuestion(),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button == remove) {
            // Erasing ends this editor: leave the dialog's handler first.
            QTimer::singleShot(0, this, [this] { model_->eraseNotebook(); });
        }
    });
    confirmation_ = box;
    box->open();
}

}  // namespace korvane
