/*
 * Builds the identifiers of imported rows with ObjectID::generate, spreading an index over
 * optional session text and a 16-bit command number.
 */
#include "kovo/ImportRowID.h"

#include <cstdint>

#include "KorvaneKit/storage/ObjectID.h"

namespace kovo {

std::string importRowID(korvane::Date date, int64_t index, std::string_view hostName) {
    std::string session;
    // Index 70000 gives session "#1" and command number 4464; the unsigned cast sends negative
    // indexes this way too.
    if (static_cast<uint64_t>(index) >= 65536) {
        session = '#';
        session += std::to_string(index >> 16);
    }
    return korvane::ObjectID::generate(date, session, index & 0xFFFF, hostName);
}

std::string unkeptStartBaseRowID(int64_t number, std::string_view hostName) {
    const auto second = static_cast<uint32_t>(static_cast<uint64_t>(number));
    return importRowID(korvane::dateFromSecondsSince1970(second), 0, hostName);
}

std::string occurrenceBaseRowID(int64_t occurrence, std::string_view hostName) {
    return importRowID(korvane::dateFromSecondsSince1970(0), occurrence, hostName);
}

}  // namespace kovo
