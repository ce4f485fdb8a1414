#include "KorvaneKit/platform/cloud/Record.h"

#include <nlohmann/json.hpp>

namespace korvane::cloud {

std::string encodeValues(const RecordValues& values) {
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : values) {
        std::visit([&object, &key = key](const auto& v) { object[key] = v; }, value);
    }
    return object.dump();
}

std::optional<RecordValues> decodeValues(std::string_view text) {
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    RecordValues values;
    for (const auto& [key, value] : object.items()) {
        if (value.is_string()) {
            values[key] = value.get<std::string>();
        } else if (value.is_number_integer()) {
            values[key] = value.get<int64_t>();
        } else if (value.is_number_float()) {
            values[key] = value.get<double>();
        } else {
            return std::nullopt;
        }
    }
    return values;
}

}  // namespace korvane::cloud
