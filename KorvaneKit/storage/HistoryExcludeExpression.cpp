/*
 * Decides whether a command matches the user's exclude expression and turns that into a
 * record-or-skip decision. check() maps the timed regex search to three verdicts. excludes()
 * treats the undecided verdict as a match and logs it only the first time for each object. The
 * settings store reads the expression text and compiles it with the dot matching line separators.
 * It returns none when the expression is unset, empty or does not compile, and logs the expression
 * privately with a public compile error in that last case.
 */
#include "KorvaneKit/storage/HistoryExcludeExpression.h"

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/SettingsStore.h"

namespace korvane {

HistoryExcludeExpression::HistoryExcludeExpression(std::string expression, TimedRegex regex)
    : expression_(std::move(expression)), regex_(std::move(regex)) {}

HistoryExcludeExpression::Verdict HistoryExcludeExpression::check(std::string_view command) const {
    // A timeout and an invalid pattern both fall through to undecided; only a finished search says
    // match or no match.
    switch (regex_.search(command)) {
        case RegexOutcome::match:
            return Verdict::matches;
        case RegexOutcome::noMatch:
            return Verdict::doesNotMatch;
        case RegexOutcome::timedOut:
        case RegexOutcome::invalidPattern:
            break;
    }
    return Verdict::undecided;
}

bool HistoryExcludeExpression::excludes(std::string_view command) const {
    const Verdict verdict = check(command);
    // loggedTimeout_ is mutable, so this const method can record that the one log line has been
    // written.
    if (verdict == Verdict::undecided && !loggedTimeout_) {
        loggedTimeout_ = true;
        Logger::application().error(
            "the history exclude expression did not finish in time; the command is treated as "
            "excluded");
    }
    // Anything other than a clear non-match keeps the command out of the history.
    return verdict != Verdict::doesNotMatch;
}

std::optional<HistoryExcludeExpression>
SettingsStore::getHistoryExcludeExpressionAsRegularExpression() {
    const auto expression = getSettingText("history-exclude-expression");
    // An absent setting and an empty one both mean no expression, so nothing is excluded.
    if (!expression || expression->empty()) {
        return std::nullopt;
    }
    TimedRegex regex(*expression, UREGEX_DOTALL);
    if (!regex.isValid()) {
        // The expression is a text the user typed: the log files keep it private.
        Logger::application().error("invalid history exclude expression {}: {}",
                                    Private(*expression), Public(regex.compileError()));
        return std::nullopt;
    }
    return HistoryExcludeExpression(*expression, std::move(regex));
}

}  // namespace korvane
