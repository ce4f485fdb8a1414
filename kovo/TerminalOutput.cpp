#include "kovo/TerminalOutput.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "KorvaneKit/platform/WriteAll.h"

namespace kovo {

// Messages and traces that cannot be written (a closed pipe, a full disk) are dropped: what the
// tool stores does not depend on whether anyone reads them.
void writeStandardOutput(std::string_view text) {
    static_cast<void>(korvane::writeAll(STDOUT_FILENO, text));
}
void writeStandardError(std::string_view text) {
    static_cast<void>(korvane::writeAll(STDERR_FILENO, text));
}

bool writeResult(std::string_view text) {
    const std::error_code error = korvane::writeAll(STDOUT_FILENO, text);
    if (!error) {
        return true;
    }
    // A closed descriptor says nobody reads, as a gone reader does; neither is reported.
    if (error == std::errc::broken_pipe || error == std::errc::bad_file_descriptor) {
        return false;
    }
    throw StandardOutputError(error);
}

namespace {

// The code point of the bidirectional embedding, override or isolate control (U+202A to U+202E,
// U+2066 to U+2069) whose UTF-8 form begins at `at`, if one does.
std::optional<unsigned> directionControlAt(const std::string& text, size_t at) {
    if (at + 2 >= text.size() || static_cast<unsigned char>(text[at]) != 0xE2) {
        return std::nullopt;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    const bool embeddingOrOverride = second == 0x80 && third >= 0xAA && third <= 0xAE;
    const bool isolate = second == 0x81 && third >= 0xA6 && third <= 0xA9;
    if (!embeddingOrOverride && !isolate) {
        return std::nullopt;
    }
    return 0x2000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
}

}  // namespace

std::string visibleOnTerminal(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F in UTF-8: C1 controls, which some terminals obey.
            out += "M-^";
            out += static_cast<char>((static_cast<unsigned char>(text[i + 1]) - 0x80) ^ 0x40);
            ++i;
        } else if (const auto direction = directionControlAt(text, i)) {
            // They reorder what follows on the screen, so a command could show as another.
            char written[sizeof "<U+XXXX>"];
            std::snprintf(written, sizeof written, "<U+%04X>", *direction);
            out += written;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace kovo
