/*
 * Turns messages into one-line entries of the form "<timestamp> <level> [<subsystem>:<category>]
 * <pid> <message>" and hands them to the environment's log sink, which LogStore later parses back.
 * The running program's name and bundle identifier are kept in one process-wide record guarded by
 * a mutex. setProgram changes that record and then has the sink reopen, so the next entry goes to
 * the new program's file.
 */
#include "KorvaneKit/platform/Logger.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/LogFile.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {
namespace {

// The defaults apply until setProgram; every read and write of these fields holds `mutex`.
struct ProgramIdentity {
    std::mutex mutex;
    std::string name = "korvane";
    std::string bundleIdentifier = configuration::applicationBundleIdentifier;
};

ProgramIdentity& programIdentity() {
    static ProgramIdentity identity;
    return identity;
}

std::string timestampNow() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    // This takes the part within the current second: 1700000000123 ms gives 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[64];
    // "%03lld" pads 7 to ".007Z"; with a four-digit year the timestamp is 24 characters, the
    // length parseTimestamp requires.
    std::snprintf(full, sizeof full, "%.*s.%03lldZ", static_cast<int>(length), buffer,
                  static_cast<long long>(millis));
    return full;
}

// One entry is one line: line breaks and backslashes in the message are escaped, so that
// a value can never end an entry early or forge another one. The log store undoes it.
std::string escapedMessage(std::string_view message) {
    std::string escaped;
    escaped.reserve(message.size());
    for (const char c : message) {
        switch (c) {
            case '\\':
                // Backslashes are doubled so that a literal backslash followed by n in the text is
                // not read back as a line feed.
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string Logger::format(std::string_view format, const std::vector<LogValue>& args) {
    std::string text;
    text.reserve(format.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each "{}" takes the next argument: "a {} b {}" with one argument "x" gives "a x b ", so
        // placeholders beyond the arguments yield nothing and surplus arguments are ignored. A
        // lone "{" is copied as is.
        if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
            if (next < args.size()) {
                text += args[next].isPrivate ? "<private>" : args[next].text;
            }
            ++next;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

void Logger::log(LogLevel level, std::string_view format, const std::vector<LogValue>& args) const {
    try {
        // Debug entries are dropped before any formatting when they would reach no output; the
        // file sink drops debug entries anyway.
        if (level == LogLevel::debug && std::getenv("KORVANE_LOG_STDERR") == nullptr) {
            return;
        }
        // The field order and separators here are what LogStore's parseLine cuts on.
        const std::string line = timestampNow() + " " + logLevelName(level) + " [" + subsystem_ +
                                 ":" + category_ + "] " + std::to_string(::getpid()) + " " +
                                 escapedMessage(Logger::format(format, args));
        Env::defaultEnv().logSink().write(level, line);
    } catch (...) {
        // Logging must never take its caller down.
    }
}

const std::string& Logger::korvaneSubsystem() {
    // The identifier is read once, at the first call, and kept for the process: a later setProgram
    // changes neither it nor the loggers application() and defaultLog() built on it.
    static const std::string subsystem = [] {
        std::lock_guard lock(programIdentity().mutex);
        return programIdentity().bundleIdentifier;
    }();
    return subsystem;
}

const Logger& Logger::application() {
    static const Logger logger(korvaneSubsystem(), "Application");
    return logger;
}

const Logger& Logger::defaultLog() {
    static const Logger logger(korvaneSubsystem(), "default");
    return logger;
}

std::vector<std::filesystem::path> Logger::logFiles() {
    return LogFile::files(paths::containerDirectory() / "Logs", programName());
}

std::string Logger::programName() {
    std::lock_guard lock(programIdentity().mutex);
    return programIdentity().name;
}

void Logger::setProgram(std::string_view name, std::string_view bundleIdentifier) {
    {
        // Name and identifier change together under the lock, so a reader never sees one new and
        // the other old.
        std::lock_guard lock(programIdentity().mutex);
        programIdentity().name = std::string(name);
        programIdentity().bundleIdentifier = std::string(bundleIdentifier);
    }
    // Outside the identity's lock: the log file asks for the name while it holds its own.
    Env::defaultEnv().logSink().reopen();
}

}  // namespace korvane
