#include "KorvaneKit/sync/LogWriter.h"

#include <cmath>
#include <ctime>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/support/Utf8.h"

namespace korvane::LogWriter {
namespace {

using Clock = std::chrono::system_clock;

std::string utcTimestamp(Clock::time_point date) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const time_t whole = static_cast<time_t>(seconds.time_since_epoch().count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char buffer[32];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(buffer, length);
}

// The store keeps milliseconds; rounding `since` to them keeps an entry whose own time was
// handed back as `since` from being lost to floating-point noise.
// Dates beyond the clock's range clamp to its ends.
Clock::time_point storeTime(Date date) {
    const double millis = std::round(secondsSince1970(date) * 1000.0);
    constexpr double limit = 9.0e12;  // milliseconds: about 285 years, within the clock
    if (!(millis < limit)) {
        return Clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(limit)));
    }
    if (!(millis > -limit)) {
        return Clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(-limit)));
    }
    return Clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(millis)));
}

}  // namespace

std::string line(const LogEntry& entry) {
    return repairingUtf8(utcTimestamp(entry.date) + " - [" + logLevelName(entry.level) + "] - " +
                         entry.subsystem + " - " + entry.category + " - " + entry.message + "\n");
}

void write(int descriptor, std::optional<Date> since, bool includeSystemLogs) {
    write(descriptor, LogStore::currentProgram(), since, includeSystemLogs);
}

void write(int descriptor, const LogStore& store, std::optional<Date> since,
           bool includeSystemLogs) {
    std::optional<std::string> prefix;
    if (!includeSystemLogs && !Logger::korvaneSubsystem().empty()) {
        prefix = Logger::korvaneSubsystem();
    }
    std::optional<Clock::time_point> from;
    if (since) {
        from = storeTime(*since);
    }
    store.forEachEntry(from, prefix, [descriptor](const LogEntry& entry) {
        writeFully(descriptor, line(entry), "the log lines");
    });
}

}  // namespace korvane::LogWriter
