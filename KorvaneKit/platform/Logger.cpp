#include "KorvaneKit/platform/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {
namespace {

// A log file grows to this size, then the previous one is replaced by it.
constexpr off_t maximumLogFileSize = 2 * 1024 * 1024;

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
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[64];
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

std::filesystem::path logFilePath(const std::filesystem::path& folder, const std::string& name,
                                  bool previous) {
    return folder / (previous ? name + ".1.log" : name + ".log");
}

std::string programName() {
    std::lock_guard lock(programIdentity().mutex);
    return programIdentity().name;
}

void writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

// The log file of this process, opened on first use and kept open.
class LogFile {
  public:
    void append(const std::string& line) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 && !triedOpening_) {
            open();
        }
        if (fd_ >= 0) {
            writeAll(fd_, line);
        }
    }

  private:
    void open() {
        triedOpening_ = true;
        try {
            const auto folder = paths::logsDirectory();
            const std::string name = programName();
            const auto path = logFilePath(folder, name, false);
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && info.st_size > maximumLogFileSize) {
                const auto previous = logFilePath(folder, name, true);
                ::rename(path.c_str(), previous.c_str());
            }
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        } catch (...) {
            fd_ = -1;
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool triedOpening_ = false;
};

LogFile& logFile() {
    static LogFile file;
    return file;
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
    return "unknown";
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

std::string Logger::format(std::string_view format, const std::vector<LogValue>& args) {
    std::string text;
    text.reserve(format.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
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
        const bool toStderr = std::getenv("KORVANE_LOG_STDERR") != nullptr;
        if (level == LogLevel::debug && !toStderr) {
            return;
        }
        const std::string line = timestampNow() + " " + logLevelName(level) + " [" + subsystem_ +
                                 ":" + category_ + "] " + std::to_string(::getpid()) + " " +
                                 escapedMessage(Logger::format(format, args)) + "\n";
        if (toStderr) {
            writeAll(STDERR_FILENO, line);
        }
        if (level != LogLevel::debug) {
            logFile().append(line);
        }
    } catch (...) {
        // Logging must never take its caller down.
    }
}

const std::string& Logger::korvaneSubsystem() {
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
    const auto folder = paths::containerDirectory() / "Logs";
    const std::string name = programName();
    return {logFilePath(folder, name, true), logFilePath(folder, name, false)};
}

void Logger::setProgram(std::string_view name, std::string_view bundleIdentifier) {
    std::lock_guard lock(programIdentity().mutex);
    programIdentity().name = std::string(name);
    programIdentity().bundleIdentifier = std::string(bundleIdentifier);
}

}  // namespace korvane
