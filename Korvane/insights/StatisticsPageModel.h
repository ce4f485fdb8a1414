#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Korvane/insights/InsightsDashboardContent.h"
#include "Korvane/insights/InsightsStore.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/insights/InsightsPeriod.h"

namespace korvane {

// The Statistics page of one window: the period it shows (kept in the user defaults, shared
// by every window), the loads it asks of the process's statistics store, and the picker's
// options. It computes nothing itself; the snapshots, running loads and years live in the
// store.
class StatisticsPageModel final : public QObject {
    Q_OBJECT

  public:
    // The user default that holds the period's raw value.
    static inline const QString periodKey = QStringLiteral("insightsPeriod");
    // A snapshot younger than this is shown as it is when the page opens.
    static constexpr double maximumAge = 300;

    // `store` and `defaults` outlive the model; `calendar` gives the user's calendar at each
    // load of the years.
    StatisticsPageModel(InsightsStore& store, UserDefaults& defaults,
                        std::function<Calendar()> calendar = &Calendar::current,
                        QObject* parent = nullptr);

    // The stored period; last 90 days when the key is missing or holds no valid raw value.
    InsightsPeriod period() const;
    // Stores the pick; every window's page follows.
    void setPeriod(const InsightsPeriod& period);

    // The years the picker offers: the store's, newest first, with a selected year that the
    // store no longer lists added back in order.
    std::vector<int64_t> pickerYears() const;
    // The picker's entries in order: the recent periods, a divider (none), the years, a
    // divider, all time. Both dividers are always there.
    std::vector<std::optional<InsightsPeriod>> pickerOptions() const;

    // The Refresh button is disabled while the shown period loads.
    bool canRefresh() const;
    // What the dashboard draws now.
    InsightsDashboardContent content() const;

    // The page became visible: refreshes a stale snapshot and reloads the years.
    void pageShown();
    void pageHidden();
    bool isShown() const { return shown_; }
    // The Refresh button and Ctrl+R: computes the period again, whatever its age.
    void reload();
    // F5: computes the period again, then the years.
    void reloadAll();

  signals:
    void periodChanged();
    // The snapshot or the loading state of the shown period changed.
    void contentChanged();
    // The picker's options or selection changed.
    void pickerChanged();

  private:
    void refreshShownPeriod();

    InsightsStore& store_;
    UserDefaults& defaults_;
    std::function<Calendar()> calendar_;
    bool shown_ = false;
};

}  // namespace korvane
