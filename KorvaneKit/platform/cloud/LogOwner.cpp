#include "KorvaneKit/platform/cloud/LogOwner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane::cloud {
namespace {

const Logger& logOwnerLog() {
    static const Logger logger(Logger::korvaneSubsystem(), "Cloud");
    return logger;
}

std::filesystem::path besideStore(const std::filesystem::path& file, const char* suffix) {
    return file.parent_path() / (file.filename().string() + suffix);
}

// SQLite's unix build keeps its locks of the log index in the bytes from 120; every
// connection that has the log open holds a shared lock on byte 128 for as long as it does.
constexpr off_t indexLockStart = 120;
constexpr off_t indexLockLength = 9;

// Whether another process has the log open, by the locks it holds on the log's index. A lock
// of this process does not show: a connection of this process to the file that went is itself
// about to find its file gone. Opening the index here and closing it drops such a connection's
// locks on it, which only that connection used.
bool anotherProcessUsesLog(const std::filesystem::path& index) {
    FileDescriptor descriptor(
        ::open(index.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor.isOpen()) {
        // Without its index no connection uses the log; an index that cannot be read may be.
        return errno != ENOENT;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = indexLockStart;
    probe.l_len = indexLockLength;
    if (::fcntl(descriptor.get(), F_GETLK, &probe) != 0) {
        return true;
    }
    return probe.l_type != F_UNLCK;
}

std::string noteText(const FileIdentity& identity) {
    return std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
           std::to_string(identity.bornNanoseconds);
}

struct LogOwnerNote {
    FileIdentity file;
    FileIdentity log;
};

std::optional<LogOwnerNote> readLogOwnerNote(const std::filesystem::path& file) {
    std::optional<std::string> content;
    try {
        content = readRegularFile(logOwnerNotePath(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!content) {
        return std::nullopt;
    }
    std::istringstream in(*content);
    std::string fileWord;
    std::string logWord;
    LogOwnerNote note;
    in >> fileWord >> note.file.device >> note.file.inode >> note.file.bornNanoseconds >> logWord >>
        note.log.device >> note.log.inode >> note.log.bornNanoseconds;
    if (!in || fileWord != "file" || logWord != "log") {
        return std::nullopt;
    }
    return note;
}

std::string setAsideStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    return stamp;
}

}  // namespace

std::filesystem::path logOwnerNotePath(const std::filesystem::path& file) {
    return besideStore(file, ".log-owner");
}

std::optional<std::filesystem::path> setAsideLogOfAnotherFile(const std::filesystem::path& file) {
    const auto logPath = besideStore(file, "-wal");
    const auto foundLog = identityOf(logPath);
    const auto current = identityOf(file);
    if (!foundLog || !current) {
        return std::nullopt;
    }
    const auto note = readLogOwnerNote(file);
    if (!note || note->log != *foundLog || note->file == *current) {
        return std::nullopt;
    }
    const auto index = besideStore(file, "-shm");
    if (anotherProcessUsesLog(index)) {
        logOwnerLog().notice(
            "the write-ahead log beside the store {} belongs to the file that was there before "
            "({}), but another program has it open: it is left in place",
            Public(file.string()), Public(note->file.describe()));
        return std::nullopt;
    }
    const std::string base = logPath.filename().string() + ".replaced-" + setAsideStamp();
    std::filesystem::path aside = logPath.parent_path() / base;
    for (int copy = 2; identityOf(aside) && copy < 1000; ++copy) {
        aside = logPath.parent_path() / (base + "." + std::to_string(copy));
    }
    if (::rename(logPath.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        logOwnerLog().error(
            "the write-ahead log beside the store {} belongs to the file that was there before "
            "({}), but cannot be set aside: {}",
            Public(file.string()), Public(note->file.describe()), Public(std::strerror(error)));
        return std::nullopt;
    }
    ::unlink(index.c_str());
    logOwnerLog().notice(
        "the write-ahead log beside the store {} belongs to the file that was there before ({}), "
        "not to {} there now: set aside as {}, unapplied",
        Public(file.string()), Public(note->file.describe()), Public(current->describe()),
        Public(aside.string()));
    return aside;
}

void noteLogOwner(const std::filesystem::path& file, const FileIdentity& opened,
                  const FileIdentity& logFile) noexcept {
    try {
        AtomicFile note(logOwnerNotePath(file));
        note.write("file " + noteText(opened) + "\nlog " + noteText(logFile) + "\n");
        note.commit();
    } catch (const std::exception& error) {
        logOwnerLog().debug("cannot note which file the log beside {} belongs to: {}",
                            Public(file.string()), Public(error.what()));
    }
}

}  // namespace korvane::cloud
