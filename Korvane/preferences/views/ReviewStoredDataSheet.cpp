#include "Korvane/preferences/views/ReviewStoredDataSheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/ShownBeginning.h"
#include "Korvane/shared/views/PreparedRowText.h"

namespace korvane {

namespace {

// Where each row keeps its run's date and directory; its text stays the command alone.
constexpr int runTextRole = Qt::UserRole + 1;

// Draws a row as its command with the run's date and directory on a second line. The style's
// own item text is one line only, so both lines are drawn here, each elided to the row.
class RunRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QString command = item.text;
        command.replace(QLatin1Char('\n'), QLatin1Char(' '));
        item.text.clear();
        const QWidget* widget = item.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                               .adjusted(textMargin, 0, -textMargin, 0);
        const QString run = index.data(runTextRole).toString();
        const QFontMetrics metrics(item.font);
        const int line = metrics.lineSpacing();
        const int lines = run.isEmpty() ? 1 : 2;
        QRect first(area.left(), area.top() + (area.height() - lines * line) / 2, area.width(),
                    line);
        const bool selected = item.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Commands and directories are left-to-right texts: their right-to-left words keep
        // their written places.
        const auto elided = [&](const QString& text, Qt::TextElideMode mode) {
            return prepared_
                .lines(text, area.width(), item.font, mode,
                       [&] {
                           return QStringList{LeftToRightText::isolated(
                               metrics.elidedText(text, mode, area.width()))};
                       })
                .front();
        };
        drawPreparedLine(*painter, first, elided(command, Qt::ElideRight));
        if (!run.isEmpty()) {
            if (!selected) {
                painter->setPen(item.palette.color(QPalette::PlaceholderText));
            }
            drawPreparedLine(*painter, first.translated(0, line), elided(run, Qt::ElideMiddle));
        }
        painter->restore();
    }

  private:
    static constexpr int textMargin = 3;
    mutable PreparedRowText prepared_;
};

}  // namespace

ReviewStoredDataSheet::ReviewStoredDataSheet(ServiceThread& dataService, QWidget* parent,
                                             ReviewStoredDataViewModel::Matcher matcher)
    : ListDeletionSheet(parent),
      model_(
          std::make_unique<ReviewStoredDataViewModel>(dataService, nullptr, std::move(matcher))) {
    setWindowTitle(tr("Review Stored History"));
    setAccessibleName(tr("Review Stored History"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    auto* layout = new QVBoxLayout(this);
    heading_ = new QLabel(this);
    heading_->setTextFormat(Qt::PlainText);
    heading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading_);
    // The runs that could not be checked: how many and why, under what was found.
    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setAlignment(Qt::AlignCenter);
    note_->setWordWrap(true);
    note_->hide();
    layout->addWidget(note_);
    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    list_ = new QListWidget(this);
    list_->setAccessibleName(tr("Matching commands"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAlternatingRowColors(true);
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideRight);
    QFont command = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    command.setPointSizeF(list_->font().pointSizeF());
    list_->setFont(command);
    list_->setItemDelegate(new RunRowDelegate(list_));
    rowHeight_ = QFontMetrics(command).lineSpacing() * 2 + 8;
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(this);
    delete_ = buttons->addButton(tr("Delete All"), QDialogButtonBox::DestructiveRole);
    delete_->setAutoDefault(false);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->setAccessibleName(cancel_->text());
    cancelText_ = cancel_->text();
    cancelIcon_ = cancel_->icon();
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ReviewStoredDataViewModel* model = model_.get();
    connectDeletion(*model);
    connect(model, &ReviewStoredDataViewModel::titleChanged, this, [this] {
        heading_->setText(model_->title());
        heading_->setAccessibleName(model_->title());
        progress_->setAccessibleName(model_->title());
        note_->setText(model_->undecidedNote());
        note_->setAccessibleName(model_->undecidedNote());
        note_->setVisible(!model_->undecidedNote().isEmpty());
    });
    connect(model, &ReviewStoredDataViewModel::progressChanged, this,
            &ReviewStoredDataSheet::showProgress);
    connect(model, &ReviewStoredDataViewModel::rowsChanged, this, &ReviewStoredDataSheet::showRows);
    connect(model, &ReviewStoredDataViewModel::finishedChanged, this,
            &ReviewStoredDataSheet::showButtons);
    connect(model, &ReviewStoredDataViewModel::dismissRequested, this, &QDialog::accept);
    emit model->titleChanged();
    showProgress();
    showButtons();
}

void ReviewStoredDataSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    model_->load();
}

void ReviewStoredDataSheet::showProgress() {
    const int64_t total = model_->total();
    // Empty until the number of rows is known; an empty table is examined at once.
    if (total <= 0) {
        progress_->setRange(0, 1);
        progress_->setValue(total == 0 ? 1 : 0);
        return;
    }
    progress_->setRange(0, static_cast<int>(std::min<int64_t>(total, INT_MAX)));
    progress_->setValue(static_cast<int>(std::min(model_->examined(), total)));
}

void ReviewStoredDataSheet::showRows() {
    applyingSelection_ = true;
    // Rows only ever arrive at the end, a page at a time.
    for (int row = list_->count(); row < model_->rowCount(); ++row) {
        // Only what a row's line can show, drawn with its direction controls written visibly:
        // a command of a million characters costs what its first line costs, each time the row
        // is drawn.
        const std::string_view command = model_->storedCommand(row);
        auto* item = new QListWidgetItem(shownBeginning(command, 1));
        const QString run = model_->runText(row);
        item->setData(runTextRole, shownBeginning(run, 1));
        const QString spoken = spokenBeginning(command, 1);
        item->setData(
            Qt::AccessibleTextRole,
            run.isEmpty() ? spoken : spoken + QStringLiteral(", ") + spokenBeginning(run, 1));
        item->setSizeHint(QSize(0, rowHeight_));
        list_->addItem(item);
    }
    applyingSelection_ = false;
    showButtons();
}

void ReviewStoredDataSheet::showButtons() {
    ListDeletionSheet::showButtons();
    showProgress();
    // A finished scan has nothing left to cancel: the bar goes and the sheet is done.
    const bool concluded = model_->isConcluded();
    progress_->setVisible(!concluded);
    cancel_->setText(concluded ? tr("Done") : cancelText_);
    // "Done" is no cancellation: it drops the Cancel button's icon (a red cross in some
    // themes), as the secret finder's Done has none.
    cancel_->setIcon(concluded ? QIcon() : cancelIcon_);
    cancel_->setAccessibleName(cancel_->text());
}

}  // namespace korvane
