#pragma once

#include <string>
#include <string_view>

#include "KorvaneKit/support/TimedRegex.h"

namespace korvane {

// The user's expression of commands that are not recorded ("history-exclude-expression"),
// compiled with the dot matching line separators and matched case-sensitively anywhere in the
// command. Matching runs with a bound on its work, so an expression can leave a command
// undecided. Recording counts that as a match, so that a slow pattern can never let a command it
// was meant to keep out into the history; deleting what is stored must not.
class HistoryExcludeExpression {
  public:
    enum class Verdict {
        matches,
        doesNotMatch,
        // Matching did not finish within its bound (a pattern that backtracks without end).
        undecided,
    };

    // `regex` must be valid.
    HistoryExcludeExpression(std::string expression, TimedRegex regex);

    // What the expression says of `command`. Logs nothing.
    Verdict check(std::string_view command) const;

    // Whether `command` must not be recorded: a match, or undecided. The first undecided
    // command of this object is logged, without the expression (a text the user typed) or
    // the command.
    bool excludes(std::string_view command) const;

    const std::string& expression() const { return expression_; }

  private:
    std::string expression_;
    TimedRegex regex_;
    mutable bool loggedTimeout_ = false;
};

}  // namespace korvane
