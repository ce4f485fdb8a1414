#include "KorvaneKit/platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {

std::error_code writeAll(int descriptor, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing of a non-empty buffer would make this loop spin.
            return {written < 0 ? errno : EIO, std::system_category()};
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

}  // namespace korvane
