#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

// The kind of a notebook row. The store keeps the raw value.
enum class NotebookRowType : int64_t { note = 0, command = 1, link = 2 };

// The case of a raw value; absent for any number but 0, 1 and 2.
std::optional<NotebookRowType> notebookRowTypeFromRaw(int64_t raw);

inline int64_t rawValue(NotebookRowType type) {
    return static_cast<int64_t>(type);
}

}  // namespace korvane
