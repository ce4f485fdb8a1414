#include "Korvane/support/ServiceThread.h"

namespace korvane {

ServiceThread::ServiceThread(std::unique_ptr<DataService> service)
    : service_(std::move(service)), jobs_("DataService", "data service") {}

ServiceThread::~ServiceThread() {
    stopApartWaits_.request_stop();
    apartJobs_.reset();
}

DataService& ServiceThread::apartService() {
    if (!apartService_) {
        const Database& main = service_->database();
        BusyPolicy policy = main.busyPolicy();
        policy.stopWaiting = stopApartWaits_.get_token();
        auto database = std::make_unique<Database>(main.path(), false, main.env(), policy);
        database->openDatabase();
        // The main service has brought the schema up to date.
        apartService_ = std::make_unique<DataService>(std::move(database), false);
    }
    return *apartService_;
}

}  // namespace korvane
