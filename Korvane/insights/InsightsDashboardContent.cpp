#include "Korvane/insights/InsightsDashboardContent.h"

#include <QCoreApplication>

#include "Korvane/insights/InsightsFormat.h"

namespace korvane {

bool isFullRowCard(InsightsDashboardCard card) {
    return card == InsightsDashboardCard::activity || card == InsightsDashboardCard::calendar ||
           card == InsightsDashboardCard::programs;
}

std::vector<InsightsDashboardCard> InsightsDashboardContent::cards() const {
    using Card = InsightsDashboardCard;
    std::vector<Card> cards{Card::activity};
    if (period_.showsCalendar()) {
        cards.push_back(Card::calendar);
    }
    for (const Card card :
         {Card::heatmap, Card::exitCodes, Card::programs, Card::mostFailed, Card::corrections,
          Card::timeByProgram, Card::slowest, Card::directories}) {
        cards.push_back(card);
    }
    if (period_ != InsightsPeriod::allTime && snapshot_ && snapshot_->newTools &&
        !snapshot_->newTools->empty()) {
        cards.push_back(Card::newTools);
    }
    if (snapshot_ && ((snapshot_->hosts && snapshot_->hosts->size() > 1) ||
                      (snapshot_->shells && snapshot_->shells->size() > 1))) {
        cards.push_back(Card::machines);
    }
    return cards;
}

std::vector<std::vector<InsightsDashboardCard>> InsightsDashboardContent::cardRows() const {
    std::vector<std::vector<InsightsDashboardCard>> rows;
    std::optional<InsightsDashboardCard> pending;
    for (const auto card : cards()) {
        if (isFullRowCard(card)) {
            if (pending) {
                rows.push_back({*pending});
                pending.reset();
            }
            rows.push_back({card});
        } else if (!pending) {
            pending = card;
        } else {
            rows.push_back({*pending, card});
            pending.reset();
        }
    }
    if (pending) {
        rows.push_back({*pending});
    }
    return rows;
}

bool InsightsDashboardContent::hasNoCommands() const {
    return snapshot_ && snapshot_->summary && snapshot_->summary->commands == 0 &&
           snapshot_->computedAt;
}

InsightsDashboardContent::Header InsightsDashboardContent::header() const {
    Header header;
    if (snapshot_ && snapshot_->activity && snapshot_->activity->firstDay &&
        snapshot_->activity->lastDay) {
        const Date first = *snapshot_->activity->firstDay;
        const Date last = *snapshot_->activity->lastDay;
        header.dateRange = first < last ? insights_format::dateInterval(first, last)
                                        : insights_format::date(first);
    }
    const bool computed = snapshot_ && snapshot_->computedAt;
    if (isRefreshing_ || !computed) {
        header.showsProgress = true;
        header.status =
            computed ? QCoreApplication::translate("InsightsDashboard", "Refreshing…")
                     : QCoreApplication::translate("InsightsDashboard", "Analyzing history…");
    } else {
        //: Statistics header: when the shown statistics were computed; %1 is a time of day
        header.status = QCoreApplication::translate("InsightsDashboard", "Updated %1")
                            .arg(insights_format::time(*snapshot_->computedAt));
    }
    return header;
}

}  // namespace korvane
