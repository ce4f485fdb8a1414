#include "KorvaneKit/platform/cloud/Record.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace korvane::cloud {
namespace {

// Every record sent is encoded here, so the common values skip the JSON library's document:
// the output is byte for byte what its dump() writes (keys in map order, no spaces, UTF-8
// kept as it is, control characters as \uXXXX in lower case). Text beyond ASCII, which the
// library also checks for valid UTF-8 (throwing as it does), and reals go through it.
void appendQuoted(std::string& out, const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out += nlohmann::json(text).dump();
            return;
        }
    }
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    constexpr char digits[] = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(digits[(c >> 4) & 0xf]);
                    out.push_back(digits[c & 0xf]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void appendValue(std::string& out, const RecordValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        appendQuoted(out, *text);
    } else if (const auto* integer = std::get_if<int64_t>(&value)) {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), *integer).ptr;
        out.append(digits, end);
    } else {
        out += nlohmann::json(std::get<double>(value)).dump();
    }
}

}  // namespace

std::string encodeValues(const RecordValues& values) {
    size_t size = 2;
    for (const auto& [key, value] : values) {
        const auto* text = std::get_if<std::string>(&value);
        size += key.size() + (text ? text->size() : 20) + 6;
    }
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const auto& [key, value] : values) {
        if (out.size() > 1) {
            out.push_back(',');
        }
        appendQuoted(out, key);
        out.push_back(':');
        appendValue(out, value);
    }
    out.push_back('}');
    return out;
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

std::optional<int64_t> integerOf(const RecordValue& value) {
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // 2^63 itself is out of range; every double above -2^63 and below 2^63 truncates
        // into range.
        constexpr double limit = 9223372036854775808.0;
        if (std::isfinite(*real) && *real >= -limit && *real < limit) {
            return static_cast<int64_t>(*real);
        }
    }
    return std::nullopt;
}

}  // namespace korvane::cloud
