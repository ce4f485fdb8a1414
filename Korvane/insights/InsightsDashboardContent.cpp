/*
 * Derives the dashboard's layout and header from one snapshot. cards() picks the cards for the
 * period, cardRows() packs them for two columns, and failure() maps each card to the queries it
 * shows so it can report a failed one. summary(), activity() and header() hide values whose query
 * failed, so an empty placeholder is never taken for real history. The header's status switches
 * between progress texts and the computed time, depending on whether the snapshot has been
 * computed and whether a refresh is running.
 */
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
    // Only periods for which showsCalendar holds get the calendar card, right after activity.
    if (period_.showsCalendar()) {
        cards.push_back(Card::calendar);
    }
    for (const Card card :
         {Card::heatmap, Card::exitCodes, Card::programs, Card::mostFailed, Card::corrections,
          Card::timeByProgram, Card::slowest, Card::directories}) {
        cards.push_back(card);
    }
    // The cards shown only when they have something to show are shown failed as well: hiding
    // them would look as if they had nothing.
    if (period_ != InsightsPeriod::allTime && snapshot_ &&
        ((snapshot_->newTools && !snapshot_->newTools->empty()) || failure(Card::newTools))) {
        // This needs a snapshot. A list of new tools that is present but empty adds the card only
        // when its query failed.
        cards.push_back(Card::newTools);
    }
    if (snapshot_ &&
        ((snapshot_->hosts && snapshot_->hosts->size() > 1) ||
         (snapshot_->shells && snapshot_->shells->size() > 1) || failure(Card::machines))) {
        // One host and one shell alone give no machines card, since each list needs more than one
        // entry.
        cards.push_back(Card::machines);
    }
    return cards;
}

std::optional<QString> InsightsDashboardContent::failure(InsightsDashboardCard card) const {
    // Without any failure there is nothing to report, so the per-card query mapping is skipped.
    if (!snapshot_ || snapshot_->failures.empty()) {
        return std::nullopt;
    }
    using Card = InsightsDashboardCard;
    const auto queried = [card]() -> std::vector<InsightsCard> {
        switch (card) {
            case Card::activity:
            case Card::calendar:
            case Card::heatmap:
                return {InsightsCard::hourSlots};
            case Card::exitCodes:
                return {InsightsCard::exitCodes};
            case Card::programs:
                return {InsightsCard::programDays};
            case Card::mostFailed:
                return {InsightsCard::mostFailed};
            case Card::corrections:
                return {InsightsCard::corrections};
            case Card::timeByProgram:
                return {InsightsCard::timeByProgram};
            case Card::slowest:
                return {InsightsCard::slowest};
            case Card::directories:
                return {InsightsCard::topDirectories};
            case Card::newTools:
                return {InsightsCard::newTools};
            case Card::machines:
                // The machines card shows two queries. Hosts is checked before shells, so a hosts
                // failure supplies the reason when both failed.
                return {InsightsCard::hosts, InsightsCard::shells};
        }
        // Reached only for a value outside the enumerators, which gives no queries and so no
        // failure.
        return {};
    }();
    for (const InsightsCard query : queried) {
        if (const auto reason = failureReason(query)) {
            //: A statistics card whose query failed; %1 is the reason, such as "database or
            //: disk is full"
            return QCoreApplication::translate("InsightsDashboardContent",
                                               "Could not compute this card: %1")
                .arg(*reason);
        }
    }
    return std::nullopt;
}

std::optional<QString> InsightsDashboardContent::failureReason(InsightsCard query) const {
    if (!snapshot_) {
        return std::nullopt;
    }
    const auto found = snapshot_->failures.find(query);
    if (found == snapshot_->failures.end()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->second);
}

std::optional<InsightsSummary> InsightsDashboardContent::summary() const {
    if (!snapshot_ || snapshot_->failures.contains(InsightsCard::summary)) {
        return std::nullopt;
    }
    return snapshot_->summary;
}

std::optional<InsightsActivity> InsightsDashboardContent::activity() const {
    if (!snapshot_ || snapshot_->failures.contains(InsightsCard::hourSlots)) {
        return std::nullopt;
    }
    return snapshot_->activity;
}

std::vector<std::vector<InsightsDashboardCard>> InsightsDashboardContent::cardRows() const {
    std::vector<std::vector<InsightsDashboardCard>> rows;
    std::optional<InsightsDashboardCard> pending;
    for (const auto card : cards()) {
        // A full-row card first flushes any unpaired half card into a row of its own, keeping the
        // display order.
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
    // Without new tools or machines, the rows are [activity], [calendar], [heatmap, exitCodes],
    // [programs], [mostFailed, corrections], [timeByProgram, slowest], and then directories, left
    // unpaired, closes the list alone.
    if (pending) {
        rows.push_back({*pending});
    }
    return rows;
}

bool InsightsDashboardContent::hasNoCommands() const {
    // computedAt must be set, so a snapshot not yet computed never shows the empty state.
    return snapshot_ && snapshot_->summary && snapshot_->summary->commands == 0 &&
           !snapshot_->failures.contains(InsightsCard::summary) && snapshot_->computedAt;
}

InsightsDashboardContent::Header InsightsDashboardContent::header() const {
    Header header;
    // A failed activity holds no days of the history.
    const InsightsActivity* activity =
        snapshot_ && snapshot_->activity && !snapshot_->failures.contains(InsightsCard::hourSlots)
            ? &*snapshot_->activity
            : nullptr;
    // The range the Activity bars show: runs dated ahead stand in a last bar of their own.
    if (activity && activity->firstDay && activity->lastShownDay()) {
        const Date first = *activity->firstDay;
        const Date last = *activity->lastShownDay();
        // A single day, or a first day that is not before the last, shows one date instead of a
        // range.
        header.dateRange = first < last ? insights_format::dateInterval(first, last)
                                        : insights_format::date(first);
    }
    const bool computed = snapshot_ && snapshot_->computedAt;
    // A snapshot not yet computed always shows progress with "Analyzing history…". A computed one
    // shows "Refreshing…" only while refreshing, and otherwise its computation time.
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
