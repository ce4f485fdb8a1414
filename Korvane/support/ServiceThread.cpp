#include "Korvane/support/ServiceThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane {

namespace {

// Raises the calling thread's nice value by a few steps (Linux keeps one for each thread): it
// then gets less of a busy core than the GUI thread, yet still its share on a machine busy
// with other work. Best effort: without it the thread only competes as an equal.
void yieldToOtherThreads() {
    constexpr int steps = 5;
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) {
        return;
    }
    ::setpriority(PRIO_PROCESS, thread, std::min(current + steps, 19));
}

}  // namespace

ServiceThread::ServiceThread(std::unique_ptr<DataService> service, Priority priority)
    : service_(std::move(service)), jobs_("DataService", "data service") {
    if (priority == Priority::background) {
        // The first call the thread runs, before any job.
        jobs_.post(yieldToOtherThreads);
    }
}

ServiceThread::~ServiceThread() {
    stopApartWaits_.request_stop();
    apartJobs_.reset();
}

void ServiceThread::stopWaitingForLocks() {
    service_->database().stopWaitingForLocks();
    stopApartWaits_.request_stop();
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
