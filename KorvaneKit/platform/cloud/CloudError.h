#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::cloud {

// The error codes the layer reports; the numbers are what callers compare against.
namespace code {
inline constexpr int internalError = 1;
inline constexpr int networkUnavailable = 3;
inline constexpr int networkFailure = 4;
inline constexpr int badContainer = 5;
inline constexpr int serviceUnavailable = 6;
inline constexpr int requestRateLimited = 7;
inline constexpr int notAuthenticated = 9;
inline constexpr int unknownItem = 11;
inline constexpr int invalidArguments = 12;
inline constexpr int serverRecordChanged = 14;
inline constexpr int zoneBusy = 23;
inline constexpr int badDatabase = 24;
inline constexpr int quotaExceeded = 25;
inline constexpr int zoneNotFound = 26;
inline constexpr int userDeletedZone = 28;
inline constexpr int accountTemporarilyUnavailable = 20;
}  // namespace code

// A failed operation of the cloud layer: its code, a description (what()) and, when the
// store asked for it, how long to wait before trying again.
class CloudError : public std::runtime_error {
  public:
    CloudError(int code, const std::string& description,
               std::optional<std::chrono::seconds> retryAfter = std::nullopt)
        : std::runtime_error(description), code_(code), retryAfter_(retryAfter) {}

    int code() const { return code_; }
    const std::optional<std::chrono::seconds>& retryAfter() const { return retryAfter_; }

    // Whether a change that failed with `code` stays pending and is tried again later.
    static bool isTransient(int code);

  private:
    int code_;
    std::optional<std::chrono::seconds> retryAfter_;
};

// Text form for logs: "<code> <description>".
std::string describe(const CloudError& error);

}  // namespace korvane::cloud
