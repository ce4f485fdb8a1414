#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "KorvaneKit/platform/cloud/Identifiers.h"

namespace korvane::cloud {

// A value of a record field. Encrypted values hold text or integers; plain values of records
// written by earlier versions may also hold reals.
using RecordValue = std::variant<std::string, int64_t, double>;
using RecordValues = std::map<std::string, RecordValue>;
using Date = std::chrono::system_clock::time_point;

// One record of the private database as the engine's users see it: all encrypted values in
// the clear. The store sets the dates and the change tag; a record built locally has none.
struct Record {
    std::string recordType;
    RecordID recordID;
    // Values stored in the clear (only records of the earlier, unencrypted format have any).
    RecordValues plainValues;
    // Values sealed together before the record leaves this machine.
    RecordValues encryptedValues;
    std::optional<Date> creationDate;
    std::optional<Date> modificationDate;
    // The store's version of the record; saving over an existing record needs the current one.
    std::optional<std::string> changeTag;

    bool operator==(const Record&) const = default;
};

// Values as one JSON object ({} when empty), and back; none for text that is not such an
// object of texts and numbers.
std::string encodeValues(const RecordValues& values);
std::optional<RecordValues> decodeValues(std::string_view text);

// The integer part of a fetched number; none for a value that is no number or whose integer
// part a 64-bit integer cannot hold (another device's values are not trusted to fit).
std::optional<int64_t> integerOf(const RecordValue& value);

}  // namespace korvane::cloud
