#include "Korvane/shell/ApplicationModel.h"

#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/platform/Logger.h"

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
    // The statistics show stored commands; after the secret finder or the stored-data review
    // deleted some, none of them may be shown again from a snapshot read before.
    QObject::connect(&ApplicationNotifications::instance(),
                     &ApplicationNotifications::historyDeleted, insights_.get(),
                     &InsightsStore::forgetSnapshots);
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
