/*
 * Turns a shell exit status into a short localized description. Common codes are named directly,
 * and any other status from 129 to 192 is described by the signal number it encodes.
 */
#include "KorvaneKit/insights/ExitCodes.h"

#include "KorvaneKit/support/Localized.h"

namespace korvane {

std::optional<std::string> ExitCodes::meaning(int64_t exitCode) {
    // Named codes are matched first, so 130, 137, 141, 143 and 146 get their own text instead of
    // the generic signal form.
    switch (exitCode) {
        case 1:
            return localized("General error", "Meaning of shell exit code 1 in Statistics");
        case 2:
        case 64:
            return localized(
                "Usage error",
                "Meaning of shell exit codes 2 and 64 (wrong command-line usage) in Statistics");
        case 126:
            return localized(
                "Not executable",
                "Meaning of shell exit code 126 (command found but cannot run) in Statistics");
        case 127:
            return localized("Command not found", "Meaning of shell exit code 127 in Statistics");
        case 128:
            return localized("Fatal error", "Meaning of shell exit code 128 in Statistics");
        case 130:
            return localized("Interrupted (\u2303C)",
                             "Meaning of shell exit code 130 (Control-C) in Statistics");
        case 137:
            return localized("Killed", "Meaning of shell exit code 137 (SIGKILL) in Statistics");
        case 141:
            return localized("Broken pipe",
                             "Meaning of shell exit code 141 (SIGPIPE) in Statistics");
        case 143:
            return localized("Terminated",
                             "Meaning of shell exit code 143 (SIGTERM) in Statistics");
        case 146:
            return localized("Suspended (\u2303Z)",
                             "Meaning of shell exit code 146 (Control-Z) in Statistics");
        default:
            break;
    }
    // A status above 128 is 128 plus a signal number, so 134 becomes "Signal 6".
    if (exitCode >= 129 && exitCode <= 192) {
        std::string text = localized("Signal %lld",
                                     "Meaning of a shell exit code above 128 in Statistics; %lld "
                                     "is the number of the Unix signal that ended the command");
        // The placeholder is replaced by hand. A translation without %lld is returned without the
        // number.
        const auto marker = text.find("%lld");
        if (marker != std::string::npos) {
            text.replace(marker, 4, std::to_string(exitCode - 128));
        }
        return text;
    }
    // 0, negative codes and any other unnamed code outside 129 to 192 give none.
    return std::nullopt;
}

}  // namespace korvane
