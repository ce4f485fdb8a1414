#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// How one recorded run ended, judged by its exit code.
class CommandOutcome {
  public:
    enum Case { succeeded, failed, interrupted, unknown };

    static constexpr std::array<Case, 4> allCases = {succeeded, failed, interrupted, unknown};
    // Shell statuses of a run that the user stopped: Control-C (130), a broken pipe (141) and
    // Control-Z (146). Such runs count neither as failures nor in durations.
    static constexpr std::array<int64_t, 3> interruptedExitCodes = {130, 141, 146};
    // The same codes as an SQL list for "IN" tests.
    static constexpr std::string_view interruptedSQLList = "(130, 141, 146)";

    constexpr CommandOutcome(Case outcome) : case_(outcome) {}
    // No code: unknown; 0: succeeded; an interrupted code: interrupted; anything else
    // (negative codes too): failed.
    explicit CommandOutcome(std::optional<int64_t> exitCode);

    static bool isInterruptedExitCode(int64_t exitCode);

    constexpr operator Case() const { return case_; }
    // The chart legend text.
    std::string title() const;

  private:
    Case case_;
};

}  // namespace korvane

template <>
struct std::hash<korvane::CommandOutcome> {
    size_t operator()(korvane::CommandOutcome outcome) const {
        return std::hash<int>()(static_cast<korvane::CommandOutcome::Case>(outcome));
    }
};
