#include "kovo/TerminalOutput.h"

#include <unistd.h>

#include <cerrno>

namespace kovo {
namespace {

void writeWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

void writeStandardOutput(std::string_view text) {
    writeWhole(STDOUT_FILENO, text);
}
void writeStandardError(std::string_view text) {
    writeWhole(STDERR_FILENO, text);
}

}  // namespace kovo
