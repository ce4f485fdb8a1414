#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

// How much matching work one or more regular-expression operations may do, counted in
// steps of ICU's matching engine (one step is 10,000 saved backtracking states; roughly a
// tenth of a millisecond on current machines). Counting steps instead of wall time makes a
// time-out depend only on the pattern and the text, never on the machine's load.
// Not thread-safe: one budget belongs to one caller at a time.
class RegexBudget {
  public:
    // Enough for any realistic command line many times over; stops a pattern whose
    // backtracking grows with the square of the text after about a tenth of a second.
    static constexpr int32_t defaultSteps = 1000;

    explicit RegexBudget(int32_t steps = defaultSteps) : remaining_(steps) {}

    int32_t remaining() const { return remaining_; }
    bool isExhausted() const { return remaining_ <= 0; }

    // Takes `steps` off the budget (never below zero).
    void spend(int32_t steps);

  private:
    int32_t remaining_;
};

enum class RegexOutcome {
    match,           // the pattern matched (at least once)
    noMatch,         // the whole text was searched without a match
    timedOut,        // the budget ran out, the backtracking stack hit its limit, or ICU
                     // could not finish for another reason (memory)
    invalidPattern,  // the pattern did not compile
};

// A compiled ICU regular expression whose every operation runs with a bound on its work:
// a time limit taken from a `RegexBudget` and a cap on the backtracking stack. Built for
// patterns that may come from the user or meet hostile text.
//
// Cheap to copy (the compiled pattern is shared and immutable); every operation is const
// and may run on several threads at once.
class TimedRegex {
  public:
    // Largest backtracking stack an operation may use (ICU's own default, stated here so that
    // the bound is ours); more counts as a time-out. A pattern that saves a state for every
    // character of a run (`\S+` inside an alternation) uses about 64 bytes a character, so
    // this covers runs of over 100,000 characters.
    static constexpr int32_t stackLimitBytes = 8'000'000;

    // UTF-16 [start, end) of one capture group in a match; (-1, -1) when the group did not
    // take part in it.
    using GroupRange = std::pair<int32_t, int32_t>;
    // The ranges of group 0 (the whole match) and of every capture group, in order.
    using Match = std::vector<GroupRange>;

    struct Replacement {
        RegexOutcome outcome;
        // The text with every match replaced (match), the input (noMatch), unspecified
        // otherwise.
        icu::UnicodeString text;
    };

    // Compiles `pattern` (UTF-8, ICU syntax) with `flags` (a combination of UREGEX_*, e.g.
    // UREGEX_CASE_INSENSITIVE, UREGEX_DOTALL). Never throws for a bad pattern: the object
    // is then invalid and each operation reports `invalidPattern`.
    TimedRegex(std::string_view pattern, uint32_t flags);

    bool isValid() const { return pattern_ != nullptr; }
    // Why the pattern did not compile, e.g. "U_REGEX_MISSING_CLOSE_PAREN at offset 1";
    // empty for a valid pattern.
    const std::string& compileError() const { return compileError_; }
    // The compiler's status (U_ZERO_ERROR for a valid pattern), and the UTF-16 offset in the
    // pattern where it found the error (-1 when it did not say), for a message in words.
    UErrorCode compileStatus() const { return compileStatus_; }
    int32_t compileErrorOffset() const { return compileErrorOffset_; }

    // Whether the pattern matches anywhere in `text`. The UTF-8 form repairs ill-formed
    // sequences first; the form without a budget gets a fresh default one.
    RegexOutcome search(std::string_view text) const;
    RegexOutcome search(std::string_view text, RegexBudget& budget) const;

    // Every match, left to right and not overlapping, into `matches` (cleared first).
    // `matches` is complete only when the outcome is match or noMatch.
    RegexOutcome findAll(const icu::UnicodeString& text, std::vector<Match>& matches,
                         RegexBudget& budget) const;

    // Every match replaced by `replacementTemplate`, in which "$1" stands for group 1 (ICU
    // replacement syntax: "$n" for a group, backslash to quote "$" or "\").
    Replacement replaceAll(const icu::UnicodeString& text,
                           const icu::UnicodeString& replacementTemplate,
                           RegexBudget& budget) const;

  private:
    std::shared_ptr<const icu::RegexPattern> pattern_;
    std::string compileError_;
    UErrorCode compileStatus_ = U_ZERO_ERROR;
    int32_t compileErrorOffset_ = -1;
};

}  // namespace korvane
