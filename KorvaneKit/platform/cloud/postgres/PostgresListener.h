#pragma once

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresAddress.h"

namespace korvane::cloud {

// A LISTEN connection on a thread of its own that calls `signal` for each notification on
// `channel`. When the connection cannot be made or is lost, it tries again after 1 s, doubling
// up to 1 minute, and signals once it listens again: notifications sent meanwhile are lost,
// so whoever listens must look for changes at once. The constructor returns once the first
// attempt to listen has ended (bounded by the connection's time-out), so that changes
// committed afterwards are signalled. Stops and joins on destruction.
class PostgresListener {
  public:
    PostgresListener(PostgresAddress address, std::string channel, std::function<void()> signal);
    ~PostgresListener();
    PostgresListener(const PostgresListener&) = delete;
    PostgresListener& operator=(const PostgresListener&) = delete;

  private:
    void run();
    // Waits until `fd` is readable (or the timeout passes); false once asked to stop.
    bool waitFor(int fd, int timeoutMilliseconds) const;

    PostgresAddress address_;
    std::string channel_;
    std::function<void()> signal_;
    std::promise<void> firstAttempt_;
    FileDescriptor stop_;
    std::thread thread_;
};

}  // namespace korvane::cloud
