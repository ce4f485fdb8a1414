/*
 * Reads the machine's host name and the shell session from the system and the environment, turning
 * each into valid UTF-8 before returning it.
 */
#include "kovo/Environment.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "KorvaneKit/support/Utf8.h"
#include "kovo/TerminalOutput.h"

namespace kovo {

std::string hostName() {
    char buffer[257] = {};
    // When gethostname fails, uname's node name is used instead. If that fails too, the name is
    // empty.
    if (::gethostname(buffer, sizeof buffer) != 0) {
        utsname system{};
        if (::uname(&system) == 0) {
            return korvane::repairingUtf8UpToNul(
                std::string_view(system.nodename, sizeof system.nodename));
        }
        return {};
    }
    return korvane::repairingUtf8UpToNul(std::string_view(buffer, sizeof buffer));
}

std::optional<std::string> currentSession() {
    // The first variable that is set and non-empty wins, so KOVO_SESSION takes precedence over
    // TERM_SESSION_ID.
    for (const char* name : {"KOVO_SESSION", "TERM_SESSION_ID"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return korvane::repairingUtf8(value);  // as the sessions were stored
        }
    }
    writeStandardError("The current session is not known\n");
    return std::nullopt;
}

}  // namespace kovo
