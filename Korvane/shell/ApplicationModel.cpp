#include "Korvane/shell/ApplicationModel.h"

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
        analytics_ = std::make_shared<ServiceThread>(openAnalytics());
    } catch (const std::exception& error) {
        Logger::application().error(
            "failed to open the analytics connection, sharing the main one. {}",
            Public(error.what()));
        analytics_ = dataService_;
    }
}

ApplicationModel::ApplicationModel()
    : ApplicationModel([] { return std::make_unique<DataService>(); },
                       [] { return DataService::analytics(); }) {}

}  // namespace korvane
