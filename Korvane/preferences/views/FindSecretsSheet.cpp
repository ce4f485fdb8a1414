/*
 * Shows a sheet that scans the shell history for commands that look like they contain secrets, and
 * lists them, redacted, for deletion. A stacked widget switches among three pages: progress while
 * the model scans, an empty result, and the list. Each show of the sheet starts a scan. The
 * model's progress signal updates the bar, and its matches signal either keeps the progress page
 * or refills the list from the model's rows. A custom delegate paints each row as up to three
 * wrapped command lines over a smaller caption, and its size hint uses the same measures so each
 * row fits what is drawn.
 */
#include "Korvane/preferences/views/FindSecretsSheet.h"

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

#include "Korvane/preferences/views/WrappedRowLines.h"
#include "Korvane/shared/LeftToRightText.h"
#include "Korvane/shared/ShownBeginning.h"
#include "Korvane/shared/views/PreparedRowText.h"

namespace korvane {

namespace {

// Item roles for the two caption parts; the command itself stays in the display role.
constexpr int runsRole = Qt::UserRole + 1;
constexpr int dateRole = Qt::UserRole + 2;
// Shared by the row wrapping and by shownBeginning, so no item stores more text than its three
// lines can show.
constexpr int maximumCommandLines = 3;
constexpr int rowPadding = 6;
constexpr int sidePadding = 8;

QFont commandFont(const QFont& base) {
    // The system's fixed-width font at the row font's point size, so columns in a command line up
    // without the text changing size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF());
    return font;
}

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

// One row: the redacted command in a fixed-width font (at most three lines) and below it, in a
// smaller secondary text, how often it ran and its newest day.
class SecretRowDelegate : public QStyledItemDelegate {
  public:
    explicit SecretRowDelegate(QListWidget* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        // The text is cleared so the style draws only the item's background, selection and focus;
        // the delegate draws the command and caption itself.
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group =
            option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        // The drawing area is inset 8 pixels on each side and 6 at the top and bottom, the same
        // padding that sizeHint adds back.
        const QRect area = option.rect.adjusted(sidePadding, rowPadding, -sidePadding, -rowPadding);
        painter->save();
        const QFont command = commandFont(option.font);
        painter->setFont(command);
        // Selected rows use the highlighted-text colour so the text stays readable on the
        // selection fill.
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics commandMetrics(command);
        int y = area.top();
        for (const QStaticText& line :
             commandLines(index.data(Qt::DisplayRole).toString(), command, area.width())) {
            drawPreparedLine(*painter, QRect(area.left(), y, area.width(), commandMetrics.height()),
                             line);
            y += commandMetrics.lineSpacing();
        }
        // This 4-pixel gap between the command and the caption matches the 4 added in sizeHint.
        y += 4;
        const QFont caption = captionFont(option.font);
        painter->setFont(caption);
        painter->setPen(option.palette.color(
            group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        const QFontMetrics captionMetrics(caption);
        const QString runs = index.data(runsRole).toString();
        painter->drawText(QRect(area.left(), y, area.width(), captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, runs);
        const QString date = index.data(dateRole).toString();
        if (!date.isEmpty()) {
            // The date starts 8 pixels after the measured width of the runs text. Its width is
            // clamped at zero when the runs text already reaches the right edge.
            const int x = area.left() + captionMetrics.horizontalAdvance(runs) + 8;
            painter->drawText(QRect(x, y, std::max(area.right() - x, 0), captionMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, date);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The width comes from the viewport rather than from the option, so wrapping follows the
        // list's current width; in Adjust resize mode a resize lays the rows out again.
        const int width = view_->viewport()->width() - 2 * sidePadding;
        const QFont command = commandFont(option.font);
        const auto& lines = commandLines(index.data(Qt::DisplayRole).toString(), command, width);
        // For example, three command lines at a line spacing of 16, a caption 12 high and 6 pixels
        // of padding above and below give 48 + 4 + 12 + 12 = 76.
        const int height = static_cast<int>(lines.size()) * QFontMetrics(command).lineSpacing() +
                           4 + QFontMetrics(captionFont(option.font)).height() + 2 * rowPadding;
        return {width + 2 * sidePadding, height};
    }

  private:
    // The command's lines, laid out once for each width: a command is a left-to-right text, so
    // its right-to-left words keep their places.
    const std::vector<QStaticText>& commandLines(const QString& text, const QFont& font,
                                                 int width) const {
        return prepared_.lines(text, width, font, 0, [&] {
            // Lines are wrapped at the given width and capped at three; each is then isolated as
            // left-to-right text before it is prepared for drawing.
            QStringList lines = wrappedRowLines(text, font, width, maximumCommandLines);
            for (QString& line : lines) {
                line = LeftToRightText::isolated(line);
            }
            return lines;
        });
    }

    QListWidget* view_;
    // Mutable because paint and sizeHint are const, yet both fill this store of prepared lines.
    mutable PreparedRowText prepared_;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

FindSecretsSheet::FindSecretsSheet(ServiceThread& dataService, QWidget* parent,
                                   FindSecretsViewModel::Scanner scanner)
    : ListDeletionSheet(parent),
      model_(std::make_unique<FindSecretsViewModel>(dataService, nullptr, std::move(scanner))) {
    setWindowTitle(tr("Find Secrets"));
    setAccessibleName(tr("Find Secrets"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_, 1);

    scanning_ = new QWidget;
    auto* scanningLayout = new QVBoxLayout(scanning_);
    scanningLayout->addStretch(1);
    auto* scanningText = plainLabel(tr("Scanning History…"), scanning_);
    scanningText->setAlignment(Qt::AlignCenter);
    scanningLayout->addWidget(scanningText);
    progress_ = new QProgressBar(scanning_);
    progress_->setAccessibleName(tr("Scanning History…"));
    progress_->setTextVisible(false);
    progress_->setFixedWidth(320);
    scanningLayout->addWidget(progress_, 0, Qt::AlignHCenter);
    scanningLayout->addStretch(1);
    pages_->addWidget(scanning_);

    empty_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(empty_);
    // A theme icon is preferred, with the style's standard apply icon as the fallback.
    const QIcon shield = QIcon::fromTheme(QStringLiteral("security-high"),
                                          style()->standardIcon(QStyle::SP_DialogApplyButton));
    icon->setPixmap(shield.pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    auto* emptyTitle = plainLabel(tr("No Secrets Found"), empty_);
    QFont titleFont = emptyTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyText = plainLabel(
        tr("No command in your history looks like it contains a password, token or key."), empty_);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    empty_->setAccessibleName(tr("No Secrets Found"));
    pages_->addWidget(empty_);

    listPage_ = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = plainLabel(tr("These commands look like they contain a password, token or "
                                 "key; the secrets are hidden here. Deleting a command deletes "
                                 "every time it ran."),
                              listPage_);
    header->setWordWrap(true);
    listLayout->addWidget(header);
    list_ = new QListWidget(listPage_);
    list_->setAccessibleName(tr("Commands with secrets"));
    // Extended selection lets several commands be chosen for deletion at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAlternatingRowColors(true);
    list_->setDragEnabled(false);
    list_->setResizeMode(QListView::Adjust);
    // Per-pixel scrolling, because a row can be several lines tall.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // There is no horizontal scroll bar because commands are wrapped to the width instead.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new SecretRowDelegate(list_));
    header->setBuddy(list_);
    listLayout->addWidget(list_, 1);
    pages_->addWidget(listPage_);

    auto* buttons = new QDialogButtonBox(this);
    delete_ = buttons->addButton(tr("Delete All"), QDialogButtonBox::DestructiveRole);
    // Not auto-default, so Enter does not press "Delete All".
    delete_->setAutoDefault(false);
    done_ = buttons->addButton(tr("Done"), QDialogButtonBox::RejectRole);
    done_->setAccessibleName(tr("Done"));
    layout->addWidget(buttons);

    // Done has the reject role, so it closes the sheet through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    FindSecretsViewModel* model = model_.get();
    connectDeletion(*model);
    connect(model, &FindSecretsViewModel::progressChanged, this, &FindSecretsSheet::showProgress);
    connect(model, &FindSecretsViewModel::matchesChanged, this, &FindSecretsSheet::showMatches);
    // Sets up the bar and the buttons before any scan result arrives; the scanning page is current
    // because it was added to the stack first.
    showProgress();
    showButtons();
}

void FindSecretsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The scan starts after the base class has shown the sheet, once for each show.
    model_->scan();
}

void FindSecretsSheet::showProgress() {
    // Indeterminate until the number of distinct commands is known.
    const auto total = static_cast<int>(std::min<int64_t>(model_->total(), INT_MAX));
    // For example, a total of five billion is clamped to 2147483647. The examined count is clamped
    // to the total, so the value never exceeds the maximum.
    progress_->setRange(0, total);
    progress_->setValue(static_cast<int>(std::min<int64_t>(model_->examined(), total)));
}

void FindSecretsSheet::showMatches() {
    // While a scan is running, the list is left as it is and only the progress page is shown.
    if (model_->isScanning()) {
        pages_->setCurrentWidget(scanning_);
        return;
    }
    // Held true while the list is cleared and refilled, and reset before showSelection runs.
    applyingSelection_ = true;
    list_->clear();
    for (int row = 0; row < model_->rowCount(); ++row) {
        // Only what a row's lines can show, drawn with its direction controls written visibly:
        // a command of a million characters costs what its first lines cost.
        const std::string_view redacted = model_->storedRedactedText(row);
        auto* item = new QListWidgetItem(shownBeginning(redacted, maximumCommandLines));
        item->setData(runsRole, model_->runsText(row));
        item->setData(dateRole, model_->dateText(row));
        // The accessible text reads the command's beginning, then the runs, then the date only
        // when there is one, joined by commas.
        QString spoken =
            spokenBeginning(redacted, maximumCommandLines) + ", " + model_->runsText(row);
        if (!model_->dateText(row).isEmpty()) {
            spoken += ", " + model_->dateText(row);
        }
        item->setData(Qt::AccessibleTextRole, spoken);
        list_->addItem(item);
    }
    applyingSelection_ = false;
    // With no rows the empty page is shown; otherwise the list page is.
    pages_->setCurrentWidget(model_->rowCount() == 0 ? empty_ : listPage_);
    showSelection();
    showButtons();
}

}  // namespace korvane
