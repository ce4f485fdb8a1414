#pragma once

#include <string_view>
#include <system_error>

namespace korvane {

// Writes all of `bytes` to `descriptor` (at its position, or at the end when it was opened
// with O_APPEND): a partial write goes on with the rest, and a write that a signal interrupted
// before it wrote anything is retried. Returns an empty error code once everything is
// written; otherwise the error of the write that failed (EIO when the system took nothing and
// gave no reason), with an unknown part of `bytes` already written. Never throws.
[[nodiscard]] std::error_code writeAll(int descriptor, std::string_view bytes) noexcept;

}  // namespace korvane
