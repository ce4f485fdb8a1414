#include "Korvane/shell/ApplicationModel.h"

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/ProcessNotification.h"

namespace korvane {

ApplicationModel::ApplicationModel(const Opener& openMain, const Opener& openAnalytics) {
    try {
        dataService_ = std::make_shared<ServiceThread>(openMain());
    } catch (const std::exception& error) {
        Logger::application().error("failed to initialize data service. {}", Public(error.what()));
        throw;
    }
    try {
        analytics_ =
            std::make_shared<ServiceThread>(openAnalytics(), ServiceThread::Priority::background);
    } catch (const std::exception& error) {
        Logger::application().error(
            "failed to open the analytics connection, sharing the main one. {}",
            Public(error.what()));
        analytics_ = dataService_;
        // The statistics' temporary tables stay in memory on this connection too, where a full
        // temporary folder cannot fail them.
        try {
            dataService_->service().execute("PRAGMA temp_store = MEMORY;");
        } catch (const std::exception& pragmaError) {
            Logger::application().error("failed to keep temporary tables in memory. {}",
                                        Public(pragmaError.what()));
        }
    }
    if (!sharesAnalytics()) {
        try {
            secondAnalytics_ = std::make_shared<ServiceThread>(openAnalytics(),
                                                               ServiceThread::Priority::background);
        } catch (const std::exception&) {
            // The first statistics connection serves alone.
        }
    }
    insightsPort_ = std::make_unique<ServiceQueryPort>(insightsServices());
    insights_ = std::make_unique<InsightsStore>(*insightsPort_, Clock::system());
    // The statistics show stored commands (the failing ones, the corrections, the counts);
    // once some are deleted, none of them may be shown again from a snapshot read before:
    // whether the History list, the inspector, the secret finder or the stored-data review
    // deleted them in this process, or the agent fetched their deletion from another machine.
    QObject::connect(&ApplicationNotifications::instance(),
                     &ApplicationNotifications::historyDeleted, insights_.get(),
                     &InsightsStore::forgetSnapshots);
    QObject::connect(&HistoryDeletions::instance(), &HistoryDeletions::deleted, insights_.get(),
                     [insights = insights_.get()] { insights->forgetSnapshots(); });
    // Registered before the thread starts, so that no post made after construction is missed.
    auto fetched = std::make_shared<ProcessNotification::Stream>(
        ProcessNotification::notifications(ProcessNotification::historyDeletionsFetched()));
    fetchedDeletions_ = std::jthread([insights = insights_.get(), fetched](std::stop_token stop) {
        while (fetched->next(stop)) {
            QMetaObject::invokeMethod(
                insights, [insights] { insights->forgetSnapshots(); }, Qt::QueuedConnection);
        }
    });
}

ApplicationModel::~ApplicationModel() {
    if (fetchedDeletions_.joinable()) {
        fetchedDeletions_.request_stop();
        fetchedDeletions_.join();
    }
}

std::vector<ServiceThread*> ApplicationModel::insightsServices() const {
    std::vector<ServiceThread*> services{analytics_.get()};
    if (secondAnalytics_) {
        services.push_back(secondAnalytics_.get());
    }
    return services;
}

ApplicationModel::ApplicationModel()
    : ApplicationModel([] { return std::make_unique<DataService>(); },
                       [] { return DataService::analytics(); }) {}

}  // namespace korvane
