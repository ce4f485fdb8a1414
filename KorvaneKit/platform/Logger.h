#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "KorvaneKit/platform/LogLevel.h"

namespace korvane {

// One argument of a log message. Public values are written as they are; private values
// (command text, paths of the user's files) are written as "<private>" so that the log
// files never hold what the history holds.
struct LogValue {
    std::string text;
    bool isPrivate = false;
};

inline LogValue Public(std::string_view text) {
    return {std::string(text), false};
}
inline LogValue Private(std::string_view text) {
    return {std::string(text), true};
}

// A logger with a subsystem and a category. Messages use "{}" for each argument, in order.
//
// Debug messages are kept only when KORVANE_LOG_STDERR is set (they then go to standard
// error only); every other level is appended to a size-capped file of the running program
// in the container's Logs/ folder, opened on the first message. Logging never throws and
// never writes to the tool's standard output.
class Logger {
  public:
    Logger(std::string subsystem, std::string category);

    template <typename... Args>
    void debug(std::string_view format, const Args&... args) const {
        log(LogLevel::debug, format, {toLogValue(args)...});
    }
    template <typename... Args>
    void info(std::string_view format, const Args&... args) const {
        log(LogLevel::info, format, {toLogValue(args)...});
    }
    template <typename... Args>
    void notice(std::string_view format, const Args&... args) const {
        log(LogLevel::notice, format, {toLogValue(args)...});
    }
    template <typename... Args>
    void error(std::string_view format, const Args&... args) const {
        log(LogLevel::error, format, {toLogValue(args)...});
    }
    template <typename... Args>
    void fault(std::string_view format, const Args&... args) const {
        log(LogLevel::fault, format, {toLogValue(args)...});
    }

    void log(LogLevel level, std::string_view format, const std::vector<LogValue>& args) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    // The subsystem of every logger of this process: the running program's identifier.
    static const std::string& korvaneSubsystem();
    // The default logger of the library and the programs: category "Application".
    static const Logger& application();
    // The platform's default log, used by hooks that have no logger of their own.
    static const Logger& defaultLog();

    // Names the running program (its log file is "<name>.log", used from the next entry on);
    // call once early in main.
    static void setProgram(std::string_view name, std::string_view bundleIdentifier);

    // This program's log files, oldest first: the previous (rotated) one and the current
    // one, in the container's Logs/ folder. Either may be missing; creates nothing.
    static std::vector<std::filesystem::path> logFiles();
    // The name given to setProgram() ("korvane" before).
    static std::string programName();

    // The formatted text of a message, private values hidden.
    static std::string format(std::string_view format, const std::vector<LogValue>& args);

  private:
    static LogValue toLogValue(const LogValue& value) { return value; }
    template <typename T>
    requires std::is_arithmetic_v<T>
    static LogValue toLogValue(T value) {
        if constexpr (std::is_same_v<T, bool>) {
            return {value ? "true" : "false", false};
        } else {
            return {std::to_string(value), false};
        }
    }

    std::string subsystem_;
    std::string category_;
};

}  // namespace korvane
