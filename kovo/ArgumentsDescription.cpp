/*
 * Renders an argument list as one quoted, escaped line for trace output, and reads this process's
 * own arguments from /proc/self/cmdline. processArguments splits the file at its NUL separators,
 * repairs each piece to valid UTF-8 and drops the first piece, the program path.
 * argumentsDescription wraps each argument in quotes and escapes it through appendEscaped.
 */
#include "kovo/ArgumentsDescription.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "KorvaneKit/support/Utf8.h"

namespace kovo {
namespace {

void appendEscaped(std::string& out, std::string_view argument) {
    for (const char c : argument) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
            case '\0':
                out += "\\0";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%X}",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
}

}  // namespace

std::string argumentsDescription(const std::vector<std::string>& arguments) {
    std::string out = "[";
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The separator goes only between arguments, so an empty list gives "[]".
        if (i > 0) {
            out += ", ";
        }
        out += '"';
        appendEscaped(out, arguments[i]);
        out += '"';
    }
    return out + "]";
}

std::vector<std::string> processArguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // Each argument ends in a NUL, so after the last one start passes the size and no empty
    // trailing piece is added. A final piece without a NUL still runs to the end of the file.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        arguments.push_back(
            korvane::repairingUtf8(std::string_view(all).substr(start, end - start)));
        start = end + 1;
    }
    if (!arguments.empty()) {
        arguments.erase(arguments.begin());  // the program path
    }
    return arguments;
}

}  // namespace kovo
