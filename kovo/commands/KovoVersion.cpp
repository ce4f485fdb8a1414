/*
 * Prints the short version from the shared configuration, followed by a newline.
 */
#include "kovo/commands/KovoVersion.h"

#include <string>

#include "KorvaneKit/Configuration.h"
#include "kovo/TerminalOutput.h"

namespace kovo {

void KovoVersion::run() {
    writeResult(std::string(korvane::configuration::shortVersion) + "\n");
}

}  // namespace kovo
