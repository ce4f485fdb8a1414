#include "Korvane/insights/views/InsightsDashboard.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QResizeEvent>
#include <QScrollBar>

#include "KorvaneKit/insights/InsightsLayout.h"

namespace korvane {

namespace {
constexpr int spacing = 16;
}

InsightsDashboard::InsightsDashboard(const InsightsCardFactory& factory, InsightsActions actions,
                                     QWidget* parent)
    : QScrollArea(parent),
      factory_(factory),
      actions_(std::move(actions)),
      content_(InsightsPeriod::last90Days, std::nullopt, false) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(tr("Statistics"));

    body_ = new QWidget(this);
    body_->installEventFilter(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(spacing, spacing, spacing, spacing);
    column->setSpacing(spacing);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    dateRange_ = new QLabel(body_);
    dateRange_->setTextFormat(Qt::PlainText);
    dateRange_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(dateRange_);
    header->addStretch(1);
    header->addSpacing(8);
    progress_ = new QProgressBar(body_);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 6);
    progress_->setAccessibleName(tr("Computing statistics"));
    header->addWidget(progress_);
    status_ = new QLabel(body_);
    status_->setTextFormat(Qt::PlainText);
    status_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(status_);
    column->addLayout(header);

    emptyState_ = new QWidget(body_);
    emptyState_->setMinimumHeight(300);
    auto* emptyLayout = new QVBoxLayout(emptyState_);
    emptyLayout->addStretch(1);
    if (const QIcon icon = QIcon::fromTheme("view-statistics"); !icon.isNull()) {
        auto* emptyIcon = new QLabel(emptyState_);
        emptyIcon->setPixmap(icon.pixmap(40, 40));
        emptyIcon->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(emptyIcon);
    }
    auto* emptyTitle = new QLabel(tr("No Commands in This Period"), emptyState_);
    QFont titleFont = emptyTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    emptyTitle->setFont(titleFont);
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto* emptyText = new QLabel(
        tr("Statistics appear here once Korvane has recorded commands in the selected period."),
        emptyState_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    column->addWidget(emptyState_);

    tiles_ = factory_.makeTiles(actions_, body_);
    column->addWidget(tiles_);
    cardsArea_ = new QWidget(body_);
    cardsLayout_ = new QVBoxLayout(cardsArea_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(spacing);
    column->addWidget(cardsArea_);
    column->addStretch(1);
    setWidget(body_);
    showContent();
}

void InsightsDashboard::setContent(InsightsDashboardContent content) {
    content_ = std::move(content);
    showContent();
}

InsightsCardView* InsightsDashboard::cardView(InsightsDashboardCard card) const {
    const auto found = views_.find(card);
    return found == views_.end() ? nullptr : found->second;
}

bool InsightsDashboard::showsEmptyState() const {
    return !emptyState_->isHidden();
}

void InsightsDashboard::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The viewport's width: what the cards can take beside the scroll bar.
    const auto [layout, insets] = InsightsLayout::make(viewport()->width(), std::nullopt);
    const auto* columns = std::get_if<InsightsLayout::Columns>(&layout.value());
    const int count = columns ? columns->count : 1;
    if (count != columns_) {
        columns_ = count;
        layoutCards();
    }
}

bool InsightsDashboard::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area sizes the body when it is told, and may do so while a card's height is
    // still settling; it does not shrink the body afterwards. So after every layout change
    // or resize of the body, the body is fitted again once the event loop turns.
    if (watched == body_ && !refitPending_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        refitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refitPending_ = false;
                if (body_->height() != fittedBodyHeight()) {
                    setWidgetResizable(true);
                }
            },
            Qt::QueuedConnection);
    }
    return QScrollArea::eventFilter(watched, event);
}

int InsightsDashboard::fittedBodyHeight() const {
    const int width = body_->width();
    const int wanted =
        body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    return std::max(viewport()->height(), wanted);
}

void InsightsDashboard::showContent() {
    const auto header = content_.header();
    dateRange_->setText(header.dateRange.value_or(QString()));
    dateRange_->setVisible(header.dateRange.has_value());
    progress_->setVisible(header.showsProgress);
    status_->setText(header.status);

    const bool empty = content_.hasNoCommands();
    emptyState_->setVisible(empty);
    tiles_->setVisible(!empty);
    cardsArea_->setVisible(!empty);
    if (content_.cards() != shownCards_) {
        layoutCards();
    }
    tiles_->showContent(content_);
    for (const auto& [card, view] : views_) {
        view->showContent(content_);
    }
}

void InsightsDashboard::layoutCards() {
    shownCards_ = content_.cards();
    // Card views leave their rows first, so that those that stay keep their view state.
    for (auto found = views_.begin(); found != views_.end();) {
        found->second->setParent(cardsArea_);
        if (std::find(shownCards_.begin(), shownCards_.end(), found->first) == shownCards_.end()) {
            // Hidden at once: the deletion waits for the event loop, and a picture or a
            // paint before it would show the card where its row was.
            found->second->hide();
            found->second->deleteLater();
            found = views_.erase(found);
        } else {
            ++found;
        }
    }
    for (QWidget* row : rowWidgets_) {
        cardsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.clear();

    rows_.clear();
    if (columns_ >= 2) {
        rows_ = content_.cardRows();
    } else {
        for (const auto card : shownCards_) {
            rows_.push_back({card});
        }
    }
    for (const auto& row : rows_) {
        auto* rowWidget = new QWidget(cardsArea_);
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(spacing);
        for (const auto card : row) {
            auto& view = views_[card];
            if (view == nullptr) {
                view = factory_.make(card, actions_, rowWidget);
                view->showContent(content_);
            }
            view->setParent(rowWidget);
            rowLayout->addWidget(view, 1, Qt::AlignTop);
            view->show();
        }
        cardsLayout_->addWidget(rowWidget);
        // At once: a layout shows a new widget only on the next turn of the event loop, and a
        // paint before it would leave the cards' place empty.
        rowWidget->show();
        rowWidgets_.push_back(rowWidget);
    }
}

}  // namespace korvane
