#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/storage/CommandSummary.h"
#include "KorvaneKit/support/Date.h"

namespace korvane {

// One stored command that looks like it holds a secret. `command` is the stored text and the
// match's identity; only `redacted` may ever be shown.
struct SecretMatch {
    std::string command;
    // The command after SecretRedactor::redact(): every secret replaced by the placeholder, or
    // the placeholder alone when redaction ran out of its budget.
    std::string redacted;
    int64_t runs = 0;
    // The newest start time among its runs; absent when none has one.
    std::optional<Date> last;

    bool operator==(const SecretMatch&) const = default;
};

// The summaries whose command redaction changes, newest `last` first, those without a date
// last, ties in the order given. `examined` (optional) is called after each command with the
// number examined so far. A stop request is checked between commands and ends the scan with
// CancellationError. Pure text work: runs on any thread.
std::vector<SecretMatch> scanForSecrets(const std::vector<CommandSummary>& summaries,
                                        std::stop_token stop = {},
                                        const std::function<void(size_t)>& examined = {});

}  // namespace korvane
