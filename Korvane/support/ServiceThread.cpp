#include "Korvane/support/ServiceThread.h"

namespace korvane {

ServiceThread::ServiceThread(std::unique_ptr<DataService> service)
    : service_(std::move(service)), jobs_("DataService", "data service") {}

}  // namespace korvane
