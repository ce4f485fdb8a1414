#pragma once

#include <functional>
#include <memory>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/storage/DataService.h"

namespace korvane {

// The root object of the application process: the main connection to the shared database
// (the one that migrates it) and the statistics connection, each on its own worker thread.
// Created once on the GUI thread before any window, kept for the life of the process.
class ApplicationModel {
  public:
    using Opener = std::function<std::unique_ptr<DataService>()>;

    // Opens the main service with `openMain` and the statistics one with `openAnalytics`.
    // When the main service cannot be opened, logs "failed to initialize data service. …" and
    // rethrows (the program then ends); when the statistics one cannot, logs and shares the
    // main one.
    ApplicationModel(const Opener& openMain, const Opener& openAnalytics);
    // The shared database of this user's container.
    ApplicationModel();

    ServiceThread& dataService() { return *dataService_; }
    ServiceThread& analytics() { return *analytics_; }
    bool sharesAnalytics() const { return dataService_ == analytics_; }

  private:
    std::shared_ptr<ServiceThread> dataService_;
    std::shared_ptr<ServiceThread> analytics_;
};

}  // namespace korvane
