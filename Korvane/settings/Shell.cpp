/*
 * Names the shells and derives the user's default one from the login-shell field of the password
 * database, falling back to zsh whenever that field is missing or names neither bash nor fish.
 */
#include "Korvane/settings/Shell.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "KorvaneKit/support/Utf8.h"

namespace korvane {

// zsh leaves the switch through break, and a value outside the enum lands on the same return, so
// every input gets a name.
std::string_view shellName(Shell shell) {
    switch (shell) {
        case Shell::bash:
            return "bash";
        case Shell::fish:
            return "fish";
        case Shell::zsh:
            break;
    }
    return "zsh";
}

Shell shellForLoginShell(std::string_view loginShell) {
    const std::string path = repairingUtf8(loginShell);
    // A path's last component, as a file URL would give it: trailing slashes do not count.
    const auto end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return Shell::zsh;
    }
    const std::string_view withoutTrailingSlashes = std::string_view(path).substr(0, end + 1);
    // A field without a slash is compared whole, so a bare "fish" gives fish.
    const auto slash = withoutTrailingSlashes.rfind('/');
    const std::string_view name = slash == std::string_view::npos
                                      ? withoutTrailingSlashes
                                      : withoutTrailingSlashes.substr(slash + 1);
    if (name == "bash") {
        return Shell::bash;
    }
    if (name == "fish") {
        return Shell::fish;
    }
    return Shell::zsh;
}

Shell detectDefaultShell() {
    // Holds the strings of the entry; if it is too small getpwuid_r fails and the fallback zsh is
    // returned.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // getuid is the real user, so a program run through setuid still looks up the account that
    // started it.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_shell == nullptr) {
        return Shell::zsh;
    }
    return shellForLoginShell(result->pw_shell);
}

}  // namespace korvane
