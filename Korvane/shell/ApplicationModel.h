#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/ServiceQueryPort.h"
#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

// The root object of the application process: the main connection to the shared database
// (the one that migrates it) and the statistics connections, each on its own worker thread,
// and the statistics store that every window's statistics page reads.
// Created once on the GUI thread before any window, kept for the life of the process.
class ApplicationModel {
  public:
    using Opener = std::function<std::unique_ptr<DataService>()>;

    // Opens the main service with `openMain` and the statistics ones with `openAnalytics`.
    // When the main service cannot be opened, logs "failed to initialize data service. …" and
    // rethrows (the program then ends); when the first statistics one cannot, logs and shares
    // the main one. A second statistics connection lets two statistics statements run at
    // once; without it they take turns on the first. The statistics connections' own threads
    // run in the background, giving way to the GUI thread.
    ApplicationModel(const Opener& openMain, const Opener& openAnalytics);
    // The shared database of this user's container.
    ApplicationModel();
    ~ApplicationModel();
    ApplicationModel(const ApplicationModel&) = delete;
    ApplicationModel& operator=(const ApplicationModel&) = delete;

    ServiceThread& dataService() { return *dataService_; }
    ServiceThread& analytics() { return *analytics_; }
    bool sharesAnalytics() const { return dataService_ == analytics_; }
    // The connections on which the statistics run: one or two.
    std::vector<ServiceThread*> insightsServices() const;
    InsightsStore& insights() { return *insights_; }

  private:
    std::shared_ptr<ServiceThread> dataService_;
    std::shared_ptr<ServiceThread> analytics_;
    std::shared_ptr<ServiceThread> secondAnalytics_;
    // Declared after the threads: destroyed first, interrupting their statements.
    std::unique_ptr<ServiceQueryPort> insightsPort_;
    std::unique_ptr<InsightsStore> insights_;
    // Waits for ProcessNotification::historyDeletionsFetched(); stopped before the store goes.
    std::jthread fetchedDeletions_;
};

}  // namespace korvane
