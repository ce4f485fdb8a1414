#include "KorvaneKit/storage/HistoryExcludeExpression.h"

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/SettingsStore.h"

namespace korvane {

HistoryExcludeExpression::HistoryExcludeExpression(std::string expression, TimedRegex regex)
    : expression_(std::move(expression)), regex_(std::move(regex)) {}

bool HistoryExcludeExpression::excludes(std::string_view command) const {
    switch (regex_.search(command)) {
        case RegexOutcome::match:
            return true;
        case RegexOutcome::noMatch:
            return false;
        case RegexOutcome::timedOut:
        case RegexOutcome::invalidPattern:
            break;
    }
    if (!loggedTimeout_) {
        loggedTimeout_ = true;
        Logger::application().error(
            "history exclude expression {} did not finish in time; the command is treated as "
            "excluded",
            Public(expression_));
    }
    return true;
}

std::optional<HistoryExcludeExpression>
SettingsStore::getHistoryExcludeExpressionAsRegularExpression() {
    const auto expression = getSettingText("history-exclude-expression");
    if (!expression || expression->empty()) {
        return std::nullopt;
    }
    TimedRegex regex(*expression, UREGEX_DOTALL);
    if (!regex.isValid()) {
        Logger::application().error("invalid history exclude expression {}: {}",
                                    Public(*expression), Public(regex.compileError()));
        return std::nullopt;
    }
    return HistoryExcludeExpression(*expression, std::move(regex));
}

}  // namespace korvane
