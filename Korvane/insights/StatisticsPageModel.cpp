/*
 * Ties one window's Statistics page to the shared store and the user defaults. The period key in
 * the defaults decides what the page shows. Store signals are filtered to that period and
 * forwarded as contentChanged. While the page is shown, a period change or a forgotten snapshot
 * starts a refresh. Loads always go through the store, which joins a running load of the same
 * period instead of starting a second one.
 */
#include "Korvane/insights/StatisticsPageModel.h"

#include <algorithm>

namespace korvane {

StatisticsPageModel::StatisticsPageModel(InsightsStore& store, UserDefaults& defaults,
                                         std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent), store_(store), defaults_(defaults), calendar_(std::move(calendar)) {
    // Every default change arrives here. The picker is announced as well, since its selection and,
    // for a year period, its years depend on the period.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key != periodKey) {
            return;
        }
        emit periodChanged();
        emit pickerChanged();
        emit contentChanged();
        // A hidden page only announces the change; the load waits for pageShown.
        if (shown_) {
            refreshShownPeriod();
        }
    });
    connect(&store_, &InsightsStore::snapshotChanged, this, [this](const QString& changed) {
        // Raw values are compared, so changes to other periods, such as one loaded by another
        // window, are ignored.
        if (changed.toStdString() == period().rawValue()) {
            emit contentChanged();
            // The store forgot the shown period's snapshot (history was deleted): shown, it is
            // computed again at once, its figures shown meanwhile.
            const auto snapshot = store_.snapshot(period());
            // A missing snapshot or a cleared computedAt marks it stale. Skipping while the store
            // already loads this period avoids asking again for a load that is running.
            if (shown_ && (!snapshot || !snapshot->computedAt) && !store_.isRefreshing(period())) {
                refreshShownPeriod();
            }
        }
    });
    // Every start or end of any period's load redraws the page, which then reads its own period's
    // state again.
    connect(&store_, &InsightsStore::refreshingChanged, this, &StatisticsPageModel::contentChanged);
    connect(&store_, &InsightsStore::yearsChanged, this, &StatisticsPageModel::pickerChanged);
}

InsightsPeriod StatisticsPageModel::period() const {
    const QString raw = defaults_.stringValue(periodKey);
    // Example: a missing key or an unknown raw value both fall back to the last 90 days.
    return InsightsPeriod::fromRawValue(raw.toStdString()).value_or(InsightsPeriod::last90Days);
}

void StatisticsPageModel::setPeriod(const InsightsPeriod& period) {
    defaults_.setValue(periodKey, QString::fromStdString(period.rawValue()));
}

std::vector<int64_t> StatisticsPageModel::pickerYears() const {
    std::vector<int64_t> years = store_.years();
    const auto year = period().yearNumber();
    // Example: the store lists 2024 and 2022 and the selected period is 2023. 2023 is added, and
    // the descending sort gives 2024, 2023, 2022.
    if (year && std::find(years.begin(), years.end(), *year) == years.end()) {
        years.push_back(*year);
        std::sort(years.begin(), years.end(), std::greater<>());
    }
    return years;
}

std::vector<std::optional<InsightsPeriod>> StatisticsPageModel::pickerOptions() const {
    std::vector<std::optional<InsightsPeriod>> options;
    for (const auto& recent : InsightsPeriod::recent()) {
        options.emplace_back(recent);
    }
    options.emplace_back(std::nullopt);
    // The dividers are nullopt entries, so the list holds the recent periods, the years and three
    // more entries.
    for (const int64_t year : pickerYears()) {
        options.emplace_back(InsightsPeriod::year(year));
    }
    options.emplace_back(std::nullopt);
    options.emplace_back(InsightsPeriod::allTime);
    return options;
}

bool StatisticsPageModel::canRefresh() const {
    return !store_.isRefreshing(period());
}

InsightsDashboardContent StatisticsPageModel::content() const {
    const InsightsPeriod shown = period();
    return InsightsDashboardContent(shown, store_.snapshot(shown), store_.isRefreshing(shown));
}

void StatisticsPageModel::pageShown() {
    shown_ = true;
    refreshShownPeriod();
    // The calendar is asked for again at each showing, so a change of the user's calendar reaches
    // the years.
    store_.loadYears(calendar_());
}

void StatisticsPageModel::pageHidden() {
    shown_ = false;
}

void StatisticsPageModel::reload() {
    store_.load(period());
}

void StatisticsPageModel::reloadAll() {
    // The years follow the period's load; the store outlives every page.
    InsightsStore& store = store_;
    auto calendar = calendar_;
    store_.load(period(), [&store, calendar] { store.loadYears(calendar()); });
}

void StatisticsPageModel::refreshShownPeriod() {
    // A snapshot computed less than 300 seconds ago completes at once, without a load.
    store_.refresh(period(), maximumAge);
}

}  // namespace korvane
