#include "kovo/StandardInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kovo {

std::string readStandardInput() {
    std::string data;
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            data.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            return data;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EBADF) {
            return data;  // no standard input at all
        } else {
            throw StandardInputError(std::strerror(errno));
        }
    }
}

}  // namespace kovo
