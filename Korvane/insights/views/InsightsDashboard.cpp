#include "Korvane/insights/views/InsightsDashboard.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <set>

#include "KorvaneKit/insights/InsightsLayout.h"

namespace korvane {

namespace {

constexpr int spacing = 16;

// The height a layout item takes at `width` in the body, or less. The scroll area gives a body
// whose height depends on its width that height, so each item its height for the width; any
// other body only its minimum height.
int itemHeight(const QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.minimumSize().height();
}

}  // namespace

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
    column_ = column;
    column->setContentsMargins(spacing, spacing, spacing, spacing);
    column->setSpacing(spacing);

    auto* header = new QHBoxLayout();
    header_ = header;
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
    // A card shown in a row lays out every layout above it at once, this one while the area
    // still has its old height: the area first grows to what its rows need, or the cards
    // already there are squeezed and their charts laid out and painted again for nothing.
    cardsLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(spacing);
    column->addWidget(cardsArea_);
    column->addStretch(1);
    setWidget(body_);
    showContent();
}

void InsightsDashboard::setContent(InsightsDashboardContent content) {
    content_ = std::move(content);
    hasContent_ = true;
    // Cards waiting for the dashboard to show are built then, with the content of then.
    if (scrolledOnShow_) {
        showHeader();
        tiles_->showContent(content_);
        return;
    }
    showContent();
}

void InsightsDashboard::showPeriod(InsightsDashboardContent content, int scrolled) {
    hasContent_ = true;
    content_ = std::move(content);
    showHeader();
    tiles_->showContent(content_);
    // Hidden, nothing is in sight: the cards wait for the dashboard to show.
    if (!isVisible()) {
        scrolledOnShow_ = scrolled;
        return;
    }
    showInSight(scrolled);
}

void InsightsDashboard::showInSight(int scrolled) {
    scrolledOnShow_.reset();
    const Sight sight{scrolled, scrolled + viewport()->height()};
    if (content_.cards() != shownCards_) {
        layoutCards(sight);
    } else {
        updateInSight(sight);
    }
    // The body takes its height now, so that the scroll position holds at once.
    setWidgetResizable(true);
    verticalScrollBar()->setValue(scrolled);
}

void InsightsDashboard::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (scrolledOnShow_) {
        showInSight(*scrolledOnShow_);
    }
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
        // The tiles may have been resized already, before the count changed.
        tiles_->setDashboardColumns(columns_);
        // Cards that wait for the dashboard to show are laid out then, in these columns.
        if (hasContent_ && !scrolledOnShow_) {
            layoutCards();
        }
    }
}

bool InsightsDashboard::eventFilter(QObject* watched, QEvent* event) {
    // The cards out of sight wait for the cards in sight to be painted.
    if (watched == body_ && event->type() == QEvent::Paint && !pending_.empty()) {
        schedulePendingCards();
    }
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

void InsightsDashboard::showHeader() {
    const auto header = content_.header();
    dateRange_->setText(header.dateRange.value_or(QString()));
    dateRange_->setVisible(header.dateRange.has_value());
    progress_->setVisible(header.showsProgress);
    status_->setText(header.status);

    const bool empty = content_.hasNoCommands();
    emptyState_->setVisible(empty);
    tiles_->setVisible(!empty);
    cardsArea_->setVisible(!empty);
}

void InsightsDashboard::showContent() {
    showHeader();
    // A new layout gives the content to the views it builds and to those that were waiting
    // for it; only the others are given it here, as a second time would build their rows again.
    std::optional<std::set<const InsightsCardView*>> leftToGive;
    if (hasContent_ && content_.cards() != shownCards_) {
        leftToGive.emplace();
        for (const auto& [card, view] : views_) {
            if (std::find(pending_.begin(), pending_.end(), card) == pending_.end()) {
                leftToGive->insert(view);
            }
        }
        layoutCards();
    }
    tiles_->showContent(content_);
    for (const auto& [card, view] : views_) {
        if (!leftToGive || leftToGive->contains(view)) {
            giveContent(card, *view);
        }
    }
    // Views that were waiting for an update have it now; those not built yet still wait.
    std::erase_if(pending_, [&](InsightsDashboardCard card) { return views_.contains(card); });
}

void InsightsDashboard::giveContent(InsightsDashboardCard card, InsightsCardView& view) {
    view.showContent(content_);
    view.showFailure(content_.failure(card));
}

int InsightsDashboard::cardsTop(int width) const {
    int top = spacing + header_->sizeHint().height() + spacing;
    if (!tiles_->isHidden()) {
        top += itemHeight(*column_->itemAt(column_->indexOf(tiles_)), width) + spacing;
    }
    return top;
}

void InsightsDashboard::updateInSight(Sight sight) {
    ++layoutGeneration_;
    pending_.clear();
    const QPoint area = cardsArea_->mapTo(body_, QPoint());
    for (size_t index = 0; index < rows_.size(); ++index) {
        const bool inSight = area.y() + rowWidgets_[index]->y() < sight.bottom;
        for (const auto card : rows_[index]) {
            if (!inSight) {
                pending_.push_back(card);
            } else if (const auto found = views_.find(card); found != views_.end()) {
                giveContent(card, *found->second);
            } else {
                buildCard(card);
            }
        }
    }
}

void InsightsDashboard::layoutCards(std::optional<Sight> sight) {
    ++layoutGeneration_;
    // Views still waiting for an update that are placed now get it now.
    const std::vector<InsightsDashboardCard> stale = std::exchange(pending_, {});
    shownCards_ = content_.cards();
    std::vector<std::vector<InsightsDashboardCard>> rows;
    if (columns_ >= 2) {
        rows = content_.cardRows();
    } else {
        for (const auto card : shownCards_) {
            rows.push_back({card});
        }
    }
    // The leading rows that stay as they were keep their widgets and views in place: a card
    // that arrives late (new tools, machines) adds rows at the end, and moving every other card
    // out of its row and back would lay out and paint the whole dashboard again. Rows laid out
    // for a sight are measured as they are built, so those are all built anew.
    size_t kept = 0;
    while (!sight && kept < rows_.size() && kept < rows.size() && rows_[kept] == rows[kept]) {
        ++kept;
    }
    const auto inKeptRow = [&](InsightsDashboardCard card) {
        return std::any_of(
            rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept),
            [&](const auto& row) { return std::find(row.begin(), row.end(), card) != row.end(); });
    };
    // Card views leave their rows first, so that those that stay keep their view state.
    for (auto found = views_.begin(); found != views_.end();) {
        if (inKeptRow(found->first)) {
            ++found;
            continue;
        }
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
    for (size_t index = kept; index < rowWidgets_.size(); ++index) {
        QWidget* row = rowWidgets_[index];
        cardsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rowWidgets_.resize(kept);
    rows_ = std::move(rows);
    for (size_t index = 0; index < kept; ++index) {
        for (const auto card : rows_[index]) {
            if (const auto found = views_.find(card); found == views_.end()) {
                buildCard(card);
            } else if (std::find(stale.begin(), stale.end(), card) != stale.end()) {
                giveContent(card, *found->second);
            }
        }
    }

    // With a sight, rows are measured as they are built: those that start below it wait.
    const int width = viewport()->width() - 2 * spacing;
    int top = sight ? cardsTop(width) : 0;
    for (size_t index = kept; index < rows_.size(); ++index) {
        const auto& row = rows_[index];
        auto* rowWidget = new QWidget(cardsArea_);
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(spacing);
        const bool inSight = !sight || top < sight->bottom;
        for (const auto card : row) {
            const auto found = views_.find(card);
            InsightsCardView* view = found == views_.end() ? nullptr : found->second;
            if (!inSight) {
                pending_.push_back(card);
            } else if (view == nullptr) {
                view = factory_.make(card, actions_, rowWidget);
                views_[card] = view;
                giveContent(card, *view);
            } else if (sight || std::find(stale.begin(), stale.end(), card) != stale.end()) {
                giveContent(card, *view);
            }
            if (view != nullptr) {
                view->setParent(rowWidget);
                rowLayout->addWidget(view, 1, Qt::AlignTop);
                view->show();
            }
        }
        if (sight && inSight) {
            top += itemHeight(*rowLayout, width) + spacing;
        }
        cardsLayout_->addWidget(rowWidget);
        // At once: a layout shows a new widget only on the next turn of the event loop, and a
        // paint before it would leave the cards' place empty.
        rowWidget->show();
        rowWidgets_.push_back(rowWidget);
    }
}

void InsightsDashboard::schedulePendingCards() {
    if (pendingScheduled_) {
        return;
    }
    pendingScheduled_ = true;
    QTimer::singleShot(0, this, [this, generation = layoutGeneration_] {
        pendingScheduled_ = false;
        // A later layout left other cards pending; they wait for its paint.
        if (generation == layoutGeneration_) {
            buildPendingCards();
        }
    });
}

InsightsCardView* InsightsDashboard::buildCard(InsightsDashboardCard card) {
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const auto& cards) {
        return std::find(cards.begin(), cards.end(), card) != cards.end();
    });
    QWidget* rowWidget = rowWidgets_[static_cast<size_t>(row - rows_.begin())];
    // In the row's order: after the row's cards that have their views already.
    const auto position = std::count_if(row->begin(), std::find(row->begin(), row->end(), card),
                                        [&](auto before) { return views_.contains(before); });
    InsightsCardView* view = factory_.make(card, actions_, rowWidget);
    views_[card] = view;
    giveContent(card, *view);
    static_cast<QHBoxLayout*>(rowWidget->layout())
        ->insertWidget(static_cast<int>(position), view, 1, Qt::AlignTop);
    view->show();
    return view;
}

void InsightsDashboard::buildPendingCards() {
    // One card a turn: the turn also lays it out, and input waiting in between gets its turn.
    if (!pending_.empty()) {
        const auto card = pending_.front();
        pending_.erase(pending_.begin());
        if (const auto found = views_.find(card); found != views_.end()) {
            giveContent(card, *found->second);
        } else {
            buildCard(card);
        }
    }
    // The body takes its new height at once: laid out at its old height, the cards would be
    // squeezed until a later turn, and a paint in between would show them so.
    if (body_->height() != fittedBodyHeight()) {
        setWidgetResizable(true);
    }
    if (!pending_.empty()) {
        schedulePendingCards();
    }
}

}  // namespace korvane
