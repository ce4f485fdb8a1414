/*
 * Finds the stored commands that SecretRedactor changes and orders them newest first, for display
 * in redacted form. Each command is redacted once; a difference from the stored text makes it a
 * match, and the match keeps both texts, its run count and its newest date.
 */
#include "Korvane/preferences/SecretScan.h"

#include <algorithm>

#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/SecretRedactor.h"

namespace korvane {

std::vector<SecretMatch> scanForSecrets(const std::vector<CommandSummary>& summaries,
                                        std::stop_token stop,
                                        const std::function<void(size_t)>& examined) {
    std::vector<SecretMatch> matches;
    size_t count = 0;
    for (const CommandSummary& summary : summaries) {
        // The stop is checked before each command, so a token that is already stopped throws
        // before any redaction.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        std::string redacted = SecretRedactor::redact(summary.command);
        if (redacted != summary.command) {
            matches.push_back({summary.command, std::move(redacted), summary.runs, summary.last});
        }
        // Receives 1, 2, 3 and so on, matches or not.
        if (examined) {
            examined(++count);
        }
    }
    // An absent date sorts as the most distant past.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const SecretMatch& a, const SecretMatch& b) {
                         // A dated a goes before an undated b. Two undated entries compare equal,
                         // and stable_sort keeps their order. With the dates none, Mon and Tue,
                         // the result is Tue, Mon, none.
                         if (!b.last) {
                             return a.last.has_value();
                         }
                         return a.last && *a.last > *b.last;
                     });
    return matches;
}

}  // namespace korvane
