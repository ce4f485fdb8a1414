#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/HistorySearchFilters.h"

namespace korvane {

// One read of the history list: the rows and, when it was asked for, the database's data
// version read just before them (none when that read failed).
struct HistoryPage {
    std::optional<int64_t> dataVersion;
    std::vector<HistoryItem> items;
};

// What the history search model asks of the database, off the GUI thread. Every completion
// runs later on the GUI thread, and only while `receiver` exists; a stopped request completes
// with a CancellationError. Tests put a store of their own in its place to release
// completions when they choose.
class HistoryStore {
  public:
    virtual ~HistoryStore() = default;

    // Searches with `text` and `filters`; with `readDataVersion` reads the data version first.
    virtual void searchHistory(QObject* receiver, std::stop_token stop,
                               std::optional<std::string> text, HistorySearchFilters filters,
                               bool readDataVersion,
                               std::function<void(JobResult<HistoryPage>)> done) = 0;
    // The database's data version (DataService::dataVersion).
    virtual void dataVersion(QObject* receiver, std::stop_token stop,
                             std::function<void(JobResult<int64_t>)> done) = 0;
};

// The store of the application: the window's data service on its worker thread.
class ServiceHistoryStore final : public HistoryStore {
  public:
    explicit ServiceHistoryStore(ServiceThread& thread) : thread_(thread) {}

    void searchHistory(QObject* receiver, std::stop_token stop, std::optional<std::string> text,
                       HistorySearchFilters filters, bool readDataVersion,
                       std::function<void(JobResult<HistoryPage>)> done) override;
    void dataVersion(QObject* receiver, std::stop_token stop,
                     std::function<void(JobResult<int64_t>)> done) override;

  private:
    ServiceThread& thread_;
};

}  // namespace korvane
