#include "kovo/TerminalOutput.h"

#include <unistd.h>

#include <cstdio>

#include "KorvaneKit/platform/WriteAll.h"
#include "KorvaneKit/support/CodePoints.h"
#include "KorvaneKit/support/DirectionControls.h"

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
        } else if (c < 0x80) {
            out += text[i];
        } else {
            const korvane::CodePoint decoded = korvane::decodeCodePoint(text, i);
            if (korvane::isDirectionControl(decoded.value)) {
                // They reorder what follows on the screen, so a command could show as another.
                char written[sizeof "<U+XXXX>"];
                std::snprintf(written, sizeof written, "<U+%04X>",
                              static_cast<unsigned>(decoded.value));
                out += written;
            } else {
                out.append(text, i, decoded.end - i);
            }
            i = decoded.end - 1;
        }
    }
    return out;
}

}  // namespace kovo
