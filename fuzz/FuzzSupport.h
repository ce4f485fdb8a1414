#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"

// Shared by every fuzz target. Each target also links FuzzSupport.cpp, whose
// LLVMFuzzerInitialize keeps the library's log files out of the user's container: they go to a
// fresh folder, unless the caller (scripts/test) named one in KORVANE_CONTAINER.
namespace korvane::fuzzing {

// The bytes libFuzzer hands over, as text (any bytes, NUL included).
inline std::string_view bytesAsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run as a crash: a broken promise of the code under test, not an unexpected input.
[[noreturn]] inline void violated() {
    __builtin_trap();
}

inline void require(bool condition) {
    if (!condition) {
        violated();
    }
}

// A data service on a migrated in-memory database: the real schema, triggers and full-text
// index, without a file.
inline std::unique_ptr<DataService> inMemoryDataService() {
    auto database = std::make_unique<Database>("memory", true);
    database->openDatabase();
    return std::make_unique<DataService>(std::move(database), true);
}

}  // namespace korvane::fuzzing
