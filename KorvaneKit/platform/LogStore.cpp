/*
 * Reads back the entries that Logger wrote, file by file in the given order, one line at a time.
 * Each line is split into timestamp, level, subsystem, category and pid. The message after the pid
 * has its escapes undone. The entry is kept or dropped by date and subsystem prefix, then handed
 * to the caller's visitor. Lines that do not parse are skipped silently, a missing file is
 * skipped, and any other failure to open, stat or read throws LogStoreError.
 */
#include "KorvaneKit/platform/LogStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {
namespace {

using Clock = std::chrono::system_clock;

// Digits only: no sign, no blanks.
bool parseNumber(std::string_view text, int& value) {
    // The digit check comes first because from_chars alone would accept a leading minus sign.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    // A value too large for int gives result_out_of_range, and the end check makes sure every
    // character was consumed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "2025-03-04T05:06:07.123Z", as the logger writes it.
std::optional<Clock::time_point> parseTimestamp(std::string_view text) {
    // The separators sit at fixed offsets, so the numeric fields can be cut out by position below.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    std::tm parts{};
    int millis = 0;
    if (!parseNumber(text.substr(0, 4), parts.tm_year) ||
        !parseNumber(text.substr(5, 2), parts.tm_mon) ||
        !parseNumber(text.substr(8, 2), parts.tm_mday) ||
        !parseNumber(text.substr(11, 2), parts.tm_hour) ||
        !parseNumber(text.substr(14, 2), parts.tm_min) ||
        !parseNumber(text.substr(17, 2), parts.tm_sec) ||
        !parseNumber(text.substr(20, 3), millis)) {
        return std::nullopt;
    }
    // The check is loose: day 31 passes for every month and second 60 passes for a leap second,
    // and timegm normalizes such values into the following month or minute.
    if (parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31 ||
        parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0, so "2025-03" becomes tm_year 125 and
    // tm_mon 2.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    const time_t seconds = ::timegm(&parts);
    // The milliseconds are added on top of the whole seconds, so ".123" adds 123 ms.
    return Clock::time_point(std::chrono::seconds(seconds)) + std::chrono::milliseconds(millis);
}

std::optional<LogLevel> parseLevel(std::string_view text) {
    // Only the exact names that logLevelName produces match; its fallback "unknown" yields no
    // level, so such a line is skipped.
    for (const auto level :
         {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault}) {
        if (text == logLevelName(level)) {
            return level;
        }
    }
    return std::nullopt;
}

std::string unescaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        // Any other escaped character drops its backslash, so "\\\\" gives one backslash, undoing
        // escapedMessage in Logger.
        switch (text[++i]) {
            case 'n':
                result += '\n';
                break;
            case 'r':
                result += '\r';
                break;
            default:
                result += text[i];
        }
    }
    return result;
}

// "<timestamp> <level> [<subsystem>:<category>] <pid> <message>"; the subsystem (an
// identifier) holds no ":", the category no "] ".
std::optional<LogEntry> parseLine(std::string_view line) {
    // Each call cuts the line at the first occurrence of its separator and returns the part before
    // it; what is left of `line` after the last call is the message.
    const auto take = [&line](std::string_view separator) -> std::optional<std::string_view> {
        const auto end = line.find(separator);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const auto part = line.substr(0, end);
        line.remove_prefix(end + separator.size());
        return part;
    };
    const auto timestamp = take(" ");
    const auto level = take(" [");
    const auto subsystem = take(":");
    const auto category = take("] ");
    const auto pid = take(" ");
    // The pid must be nonempty and all digits; it is not kept in the entry.
    if (!pid || pid->empty() || pid->find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto date = parseTimestamp(*timestamp);
    const auto parsedLevel = parseLevel(*level);
    if (!date || !parsedLevel) {
        return std::nullopt;
    }
    return LogEntry{*date, *parsedLevel, std::string(*subsystem), std::string(*category),
                    unescaped(line)};
}

// The message holds the file's path and the errno text.
[[noreturn]] void throwReadError(const std::filesystem::path& file, int error) {
    throw LogStoreError("Cannot read the log file “" + file.string() +
                        "”: " + std::strerror(error) + ".");
}

}  // namespace

// The files are the previous (rotated) file and then the current one, so entries come out oldest
// first.
LogStore LogStore::currentProgram() {
    return LogStore(Logger::logFiles());
}

LogStore::LogStore(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}

void LogStore::forEachEntry(std::optional<Clock::time_point> since,
                            const std::optional<std::string>& subsystemPrefix,
                            const std::function<void(const LogEntry&)>& visit) const {
    // An entry whose date equals `since` is kept; an empty subsystem prefix matches every
    // subsystem.
    const auto visitLine = [&](std::string_view line) {
        const auto entry = parseLine(line);
        if (!entry || (since && entry->date < *since) ||
            (subsystemPrefix && !entry->subsystem.starts_with(*subsystemPrefix))) {
            return;
        }
        visit(*entry);
    };
    for (const auto& file : files_) {
        // With O_NOFOLLOW a symbolic link fails to open with an error other than ENOENT, so it
        // throws rather than being skipped.
        FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!descriptor.isOpen()) {
            if (errno == ENOENT) {
                continue;  // nothing was logged there yet
            }
            throwReadError(file, errno);
        }
        struct stat info {};
        if (::fstat(descriptor.get(), &info) != 0) {
            throwReadError(file, errno);
        }
        // A FIFO or device at the path is reported as EINVAL instead of being read.
        if (!S_ISREG(info.st_mode)) {
            throwReadError(file, EINVAL);
        }
        // Only whole lines are entries: a last line without its line feed is still being
        // written by another process, or was cut short.
        std::string pending;
        char buffer[65536];
        while (true) {
            const ssize_t length = ::read(descriptor.get(), buffer, sizeof buffer);
            if (length < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throwReadError(file, errno);
            }
            if (length == 0) {
                break;
            }
            std::string_view chunk(buffer, static_cast<size_t>(length));
            for (auto end = chunk.find('\n'); end != std::string_view::npos;
                 end = chunk.find('\n')) {
                // A line that lies wholly inside this chunk is parsed straight from the buffer;
                // one begun in an earlier read is completed in `pending` first.
                if (pending.empty()) {
                    visitLine(chunk.substr(0, end));
                } else {
                    pending.append(chunk.substr(0, end));
                    visitLine(pending);
                    pending.clear();
                }
                chunk.remove_prefix(end + 1);
            }
            // For example, reads of "ab\ncd" and then "e\n" visit "ab" and then "cde"; text left
            // after the last read is never visited.
            pending.append(chunk);
        }
    }
}

}  // namespace korvane
