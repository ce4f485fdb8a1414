#include "KorvaneKit/support/TimedRegex.h"

#include <unicode/parseerr.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace korvane {
namespace {

// ICU calls this once per step of an operation with the steps taken so far; the last
// value is what the operation cost.
UBool U_CALLCONV recordSteps(const void* context, int32_t steps) {
    *static_cast<int32_t*>(const_cast<void*>(context)) = steps;
    return true;
}

// One operation's matcher over `text`, limited by what is left of `budget`. The steps it
// takes are charged to the budget when it goes away.
class LimitedMatcher {
  public:
    LimitedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                   RegexBudget& budget)
        : budget_(budget) {
        if (budget.isExhausted()) {
            // A time limit of 0 would mean no limit at all.
            status_ = U_REGEX_TIME_OUT;
            return;
        }
        matcher_.reset(pattern.matcher(text, status_));
        if (U_FAILURE(status_)) {
            return;
        }
        matcher_->setTimeLimit(budget.remaining(), status_);
        matcher_->setStackLimit(TimedRegex::stackLimitBytes, status_);
        matcher_->setMatchCallback(recordSteps, &steps_, status_);
    }

    ~LimitedMatcher() { budget_.spend(steps_); }

    LimitedMatcher(const LimitedMatcher&) = delete;
    LimitedMatcher& operator=(const LimitedMatcher&) = delete;

    bool ready() const { return U_SUCCESS(status_); }
    icu::RegexMatcher& matcher() { return *matcher_; }
    UErrorCode& status() { return status_; }

    // The outcome once the matching loop has ended: `matched` counts only when the loop
    // ended without an error. ICU's own replaceAll() drops a time-out and returns what it
    // had so far, which is why every loop here checks the status of each find().
    RegexOutcome outcome(bool matched) const {
        if (U_FAILURE(status_)) {
            // Time-out, stack overflow, or memory exhaustion: the search did not finish.
            return RegexOutcome::timedOut;
        }
        return matched ? RegexOutcome::match : RegexOutcome::noMatch;
    }

  private:
    RegexBudget& budget_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    UErrorCode status_ = U_ZERO_ERROR;
    int32_t steps_ = 0;
};

}  // namespace

void RegexBudget::spend(int32_t steps) {
    remaining_ = std::max(0, remaining_ - steps);
}

TimedRegex::TimedRegex(std::string_view pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       pattern.data(), static_cast<int32_t>(pattern.size()))),
                                   flags, parseError, status));
    if (U_FAILURE(status) || compiled == nullptr) {
        compileStatus_ = U_FAILURE(status) ? status : U_ILLEGAL_ARGUMENT_ERROR;
        compileErrorOffset_ = parseError.offset >= 0 ? parseError.offset : -1;
        compileError_ = std::string(u_errorName(status));
        if (parseError.offset >= 0) {
            compileError_ += " at offset " + std::to_string(parseError.offset);
        }
        return;
    }
    pattern_ = std::move(compiled);
}

RegexOutcome TimedRegex::search(std::string_view text) const {
    RegexBudget budget;
    return search(text, budget);
}

RegexOutcome TimedRegex::search(std::string_view text, RegexBudget& budget) const {
    if (!isValid()) {
        return RegexOutcome::invalidPattern;
    }
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    LimitedMatcher limited(*pattern_, input, budget);
    if (!limited.ready()) {
        return limited.outcome(false);
    }
    const bool matched = limited.matcher().find(limited.status());
    return limited.outcome(matched);
}

RegexOutcome TimedRegex::findAll(const icu::UnicodeString& text, std::vector<Match>& matches,
                                 RegexBudget& budget) const {
    matches.clear();
    if (!isValid()) {
        return RegexOutcome::invalidPattern;
    }
    LimitedMatcher limited(*pattern_, text, budget);
    if (!limited.ready()) {
        return limited.outcome(false);
    }
    icu::RegexMatcher& matcher = limited.matcher();
    UErrorCode& status = limited.status();
    const int32_t groups = matcher.groupCount();
    while (matcher.find(status) && U_SUCCESS(status)) {
        Match match;
        match.reserve(static_cast<size_t>(groups) + 1);
        for (int32_t group = 0; group <= groups; ++group) {
            match.emplace_back(matcher.start(group, status), matcher.end(group, status));
        }
        matches.push_back(std::move(match));
    }
    return limited.outcome(!matches.empty());
}

TimedRegex::Replacement TimedRegex::replaceAll(const icu::UnicodeString& text,
                                               const icu::UnicodeString& replacementTemplate,
                                               RegexBudget& budget) const {
    if (!isValid()) {
        return {RegexOutcome::invalidPattern, {}};
    }
    LimitedMatcher limited(*pattern_, text, budget);
    if (!limited.ready()) {
        return {limited.outcome(false), {}};
    }
    icu::RegexMatcher& matcher = limited.matcher();
    UErrorCode& status = limited.status();
    icu::UnicodeString result;
    bool matched = false;
    while (matcher.find(status) && U_SUCCESS(status)) {
        matched = true;
        matcher.appendReplacement(result, replacementTemplate, status);
    }
    const RegexOutcome outcome = limited.outcome(matched);
    if (outcome != RegexOutcome::match) {
        return {outcome, outcome == RegexOutcome::noMatch ? text : icu::UnicodeString()};
    }
    matcher.appendTail(result);
    return {outcome, std::move(result)};
}

}  // namespace korvane
