#include "kovo/OptionDefaults.h"

#include <pwd.h>
#include <unistd.h>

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
    if (const char* value = std::getenv("LOGNAME")) {
        return value;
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

}  // namespace kovo
