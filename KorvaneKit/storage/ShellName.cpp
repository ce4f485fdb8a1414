/*
 * Reduces a shell path to its last component, for C++ callers and as the SQLite function
 * korvane_shell_name, whose wrapper passes its text argument to ShellName::of and returns a copy
 * of the slice.
 */
#include "KorvaneKit/storage/ShellName.h"

#include <sqlite3.h>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {
namespace {

void shellNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* text = argc == 1 ? sqlite3_value_text(argv[0]) : nullptr;
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    // The byte count bounds the view, so a text value holding a NUL is not cut at it.
    const std::string_view shell(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    const std::string_view name = ShellName::of(shell);
    // An empty slice passes "" so the result is empty text, not NULL.
    sqlite3_result_text(context, name.empty() ? "" : name.data(), static_cast<int>(name.size()),
                        SQLITE_TRANSIENT);
}

}  // namespace

std::string_view ShellName::of(std::string_view shell) {
    // Stops at one byte, so "///" becomes "/" rather than empty, and "/usr/bin/" becomes
    // "/usr/bin".
    while (shell.size() > 1 && shell.back() == '/') {
        shell.remove_suffix(1);
    }
    const auto slash = shell.rfind('/');
    // A lone "/" is returned whole; otherwise "/usr/bin" yields "bin" and "bash" stays "bash".
    return slash == std::string_view::npos || shell.size() == 1 ? shell : shell.substr(slash + 1);
}

void ShellName::registerFunction(sqlite3* db) {
    const int result = sqlite3_create_function_v2(
        db, "korvane_shell_name", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        shellNameFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        Logger::defaultLog().notice("Cannot register korvane_shell_name: {}", result);
    }
}

}  // namespace korvane
