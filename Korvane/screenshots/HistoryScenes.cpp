#include "Korvane/screenshots/HistoryScenes.h"

#include <QVBoxLayout>

#include "Korvane/history/SearchViewModel.h"
#include "Korvane/history/views/HistoryDateFilterMenu.h"
#include "Korvane/history/views/HistoryDateRangeDialog.h"

namespace korvane::screenshots {

namespace {

// The date views only set filters; the search they schedule never falls due on the fixture's
// clock, so no store is asked anything.
class IdleHistoryStore final : public HistoryStore {
  public:
    void searchHistory(QObject*, std::stop_token, std::optional<std::string>, HistorySearchFilters,
                       bool, std::function<void(JobResult<HistoryPage>)>) override {}
    void dataVersion(QObject*, std::stop_token, std::function<void(JobResult<int64_t>)>) override {}
};

IdleHistoryStore& idleStore() {
    static IdleHistoryStore store;
    return store;
}

// The last three days of the fixture, from 09:30 to 17:45 (times of day the views keep).
HistoryDateFilter lastThreeDays(SceneContext& context) {
    const Date now(context.clock.wallNow());
    const Date start = Calendar::current().startOfDay(now);
    return HistoryDateFilter::days(start - std::chrono::hours(48) + std::chrono::minutes(570),
                                   start + std::chrono::minutes(1065));
}

std::unique_ptr<QWidget> dateMenu(SceneContext& context) {
    // The page owns the model that the menu shows.
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* model = new SearchViewModel(idleStore(), context.defaults, context.clock,
                                      &Calendar::current, page.get());
    model->setFilterDate(lastThreeDays(context));
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(12, 12, 12, 12);
    auto* menu = new HistoryDateFilterMenu(*model, page.get());
    menu->setWindowFlags(Qt::Widget);
    emit menu->aboutToShow();
    layout->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
}

std::unique_ptr<QWidget> dateRange(SceneContext& context) {
    return std::make_unique<HistoryDateRangeDialog>(
        lastThreeDays(context), Date(context.clock.wallNow()), Calendar::current());
}

}  // namespace

std::vector<Scene> historyScenes() {
    return {
        {"history-date-menu", QSize(220, 190), dateMenu, {}},
        {"history-date-range", QSize(380, 190), dateRange, {}},
    };
}

}  // namespace korvane::screenshots
