#include "kovo/OptionDefaults.h"

#include <pwd.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <vector>

namespace kovo {
namespace {

std::string processUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr) {
        return found->pw_name;
    }
    return {};
}

}  // namespace

std::string defaultUserName() {
    // bash sets neither variable itself, and its hook passes what it has; an empty name would
    // leave the row without a user, so only a name that says something counts.
    for (const char* variable : {"LOGNAME", "USER"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return processUserName();
}

std::string defaultShell() {
    if (const char* value = std::getenv("SHELL")) {
        return value;
    }
    return "/bin/zsh";
}

std::string defaultTerminalSession() {
    if (const char* value = std::getenv("TERM_SESSION_ID")) {
        return value;
    }
    return {};
}

void defaultWhenLeftOut(const CLI::Option& option, std::string& value, std::string (*lookUp)()) {
    if (option.count() == 0) {
        value = lookUp();
    }
}

}  // namespace kovo
