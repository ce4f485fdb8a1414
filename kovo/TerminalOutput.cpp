#include "kovo/TerminalOutput.h"

#include <unistd.h>

#include "KorvaneKit/platform/WriteAll.h"

namespace kovo {

// Output that cannot be written (a closed pipe, a full disk) is dropped: the tool's result does
// not depend on whether anyone reads it.
void writeStandardOutput(std::string_view text) {
    static_cast<void>(korvane::writeAll(STDOUT_FILENO, text));
}
void writeStandardError(std::string_view text) {
    static_cast<void>(korvane::writeAll(STDERR_FILENO, text));
}

}  // namespace kovo
