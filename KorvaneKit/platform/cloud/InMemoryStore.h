#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KorvaneKit/platform/cloud/Clock.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"

namespace korvane::cloud {

// Stores in memory, for tests: any number of named stores (one account each) that live as
// long as this object, dates from a given clock, and controls that provoke the failures the
// engine handles. connect() gives a new connection to a named store, as another machine
// would have. Thread-safe.
class InMemoryCloud {
  public:
    explicit InMemoryCloud(Clock& clock = Clock::system());
    ~InMemoryCloud();
    InMemoryCloud(const InMemoryCloud&) = delete;
    InMemoryCloud& operator=(const InMemoryCloud&) = delete;

    std::unique_ptr<CloudStore> connect(const std::string& name);

    // While unreachable, every operation of every store throws 3 (network unavailable).
    void setReachable(bool reachable);
    // The next `count` operations of any store throw `code` with `retryAfter`.
    void failNextOperations(int code, std::optional<std::chrono::seconds> retryAfter = {},
                            int count = 1);
    // The next `count` saves or deletions of `record` fail with `code` (other items of the
    // same call go on).
    void failRecord(const RecordID& record, int code,
                    std::optional<std::chrono::seconds> retryAfter = {}, int count = 1);
    // At most `records` live records per store; further new records give 25.
    void setRecordLimit(size_t records);

    struct Database;

  private:
    friend class InMemoryStore;
    void checkAvailable();
    std::optional<CloudError> recordFailure(const RecordID& record);
    std::optional<size_t> recordLimit() const;

    Clock& clock_;
    mutable std::mutex controlMutex_;
    bool reachable_ = true;
    int failuresLeft_ = 0;
    int failureCode_ = 0;
    std::optional<std::chrono::seconds> failureRetryAfter_;
    std::map<RecordID, std::pair<CloudError, int>> recordFailures_;
    std::optional<size_t> recordLimit_;
    std::map<std::string, std::shared_ptr<Database>> databases_;
};

}  // namespace korvane::cloud
