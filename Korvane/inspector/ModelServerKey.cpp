/*
 * Reads the model server's key from a file. The key is accepted only when the open descriptor
 * shows a regular file owned by the effective user with no group or other permission bits. Its
 * trimmed contents must also be one run of printable ASCII no longer than the limit. Any refusal
 * gives no key and a translated reason.
 */
#include "Korvane/inspector/ModelServerKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane {

namespace {

// A key is a line of text; a longer file is not a key file.
constexpr size_t maximumKeySize = 4096;

ModelServerKey refused() {
    return {std::nullopt,
            //: Shown when the model server's key file is not used
            QCoreApplication::translate(
                "ModelServerKey",
                "The model server's key file is not used: it must be a file of yours that only "
                "you can read and write (chmod 600).")};
}

}  // namespace

ModelServerKey ModelServerKey::read(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps opening a FIFO from blocking, so the S_ISREG check that follows can refuse
    // it.
    FileDescriptor descriptor(
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor.isOpen()) {
        return refused();
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return refused();
    }
    // One byte beyond the limit is read so that an oversized file is told apart from one exactly
    // at the limit: 4097 bytes read makes length exceed 4096, and the file is refused.
    QByteArray text(static_cast<qsizetype>(maximumKeySize + 1), '\0');
    qsizetype length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(descriptor.get(), text.data() + length,
                                   static_cast<size_t>(text.size() - length));
        // An interrupted read is retried; any other error or end of file stops the loop with what
        // was read so far.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += got;
    }
    text.truncate(length);
    text = text.trimmed();
    // Only bytes 0x21 to 0x7e pass, so inner spaces or control characters refuse the key;
    // whitespace at either end was already trimmed.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
    if (length > static_cast<qsizetype>(maximumKeySize) || text.isEmpty() || !printable) {
        return {std::nullopt, QCoreApplication::translate(
                                  "ModelServerKey", "The model server's key file holds no key.")};
    }
    return {text, {}};
}

}  // namespace korvane
