#pragma once

#include <string>
#include <string_view>

#include "KorvaneKit/support/TimedRegex.h"

namespace korvane {

// The user's expression of commands that are not recorded ("history-exclude-expression"),
// compiled with the dot matching line separators and matched case-sensitively anywhere in the
// command. Matching runs with a bound on its work: an expression that cannot decide within it
// counts as a match, so that a slow pattern can never let a command it was meant to keep out
// into the history.
class HistoryExcludeExpression {
  public:
    // `regex` must be valid.
    HistoryExcludeExpression(std::string expression, TimedRegex regex);

    // Whether `command` must not be recorded. The first time-out of this object is logged.
    bool excludes(std::string_view command) const;

    const std::string& expression() const { return expression_; }

  private:
    std::string expression_;
    TimedRegex regex_;
    mutable bool loggedTimeout_ = false;
};

}  // namespace korvane
