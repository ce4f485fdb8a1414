/*
 * Maps an optional exit code to one of four outcomes and gives each outcome its localized chart
 * legend text. The constructor classifies once and stores the case, so title and the Case
 * conversion only read that stored value.
 */
#include "KorvaneKit/insights/CommandOutcome.h"

#include <algorithm>

#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

// The order of tests matters: 0 is checked before the interrupted codes, and anything left over
// falls to failed, so 130 gives interrupted while 1 and -1 give failed.
CommandOutcome::Case classify(std::optional<int64_t> exitCode) {
    if (!exitCode) {
        return CommandOutcome::unknown;
    }
    if (*exitCode == 0) {
        return CommandOutcome::succeeded;
    }
    if (CommandOutcome::isInterruptedExitCode(*exitCode)) {
        return CommandOutcome::interrupted;
    }
    return CommandOutcome::failed;
}

}  // namespace

CommandOutcome::CommandOutcome(std::optional<int64_t> exitCode) : case_(classify(exitCode)) {}

bool CommandOutcome::isInterruptedExitCode(int64_t exitCode) {
    return std::ranges::find(interruptedExitCodes, exitCode) != interruptedExitCodes.end();
}

std::string CommandOutcome::title() const {
    switch (case_) {
        case succeeded:
            return localized("Succeeded", "Statistics chart legend: commands that exited with 0");
        case failed:
            return localized("Failed",
                             "Statistics chart legend: commands that exited with a non-zero code");
        case interrupted:
            return localized("Interrupted",
                             "Statistics chart legend: commands stopped with Control-C, Control-Z "
                             "or a broken pipe");
        case unknown:
            return localized("No exit code",
                             "Statistics chart legend: commands recorded without an exit code, "
                             "such as imported history");
    }
    // Reached only when case_ holds no enumerator, and then gives an empty title.
    return {};
}

}  // namespace korvane
