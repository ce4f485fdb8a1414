#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace kovo {

// The listings that the shells' own history commands print, as `insert` and `import` read
// them:
//   zsh   `history -D -t "%s"`:                 number, start, duration (h:mm:ss), 2 blanks,
//   command bash  `HISTTIMEFORMAT="%s " history`:       number, start, command fish  `history
//   --null --show-time="%s "`:   start, one blank, command
enum class HistoryLineFormat { zsh, bash, fish };

// The format for a --shell value: its last path component "fish" or "bash" (exactly, case
// included); anything else reads as zsh.
HistoryLineFormat historyLineFormatForShell(std::string_view shell);

// The compiled line patterns (ICU, dot matches line terminators, nothing else set). Each is
// compiled on first use, once per process, thread-safely, and never released; a pattern
// that does not compile stops the process.
const icu::RegexPattern& zshLinePattern();
const icu::RegexPattern& bashLinePattern();
const icu::RegexPattern& fishLinePattern();
const icu::RegexPattern& linePattern(HistoryLineFormat format);

// The texts of the groups of one matched entry, unchanged; views into the entry.
struct HistoryLineGroups {
    std::optional<std::string_view> histId;    // zsh, bash
    std::string_view timestamp;                // all three
    std::optional<std::string_view> duration;  // zsh
    std::string_view command;                  // all three, before any unescaping
};

// Matches entries of one format against its pattern. One matcher serves a whole run; it is
// not thread-safe (the pattern it uses is).
class HistoryLineMatcher {
  public:
    explicit HistoryLineMatcher(HistoryLineFormat format);
    ~HistoryLineMatcher();
    HistoryLineMatcher(const HistoryLineMatcher&) = delete;
    HistoryLineMatcher& operator=(const HistoryLineMatcher&) = delete;

    HistoryLineFormat format() const { return format_; }

    // Searches the pattern in `entry` (valid UTF-8) anchored at its first character; what
    // follows the match is ignored. The views stay valid as long as `entry`'s bytes do.
    std::optional<HistoryLineGroups> match(std::string_view entry);

  private:
    HistoryLineFormat format_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

// An optional "+" or "-" and one or more ASCII digits whose value fits a signed 64-bit
// integer; anything else (digits of other scripts included) gives nothing.
std::optional<int64_t> decimalInt64(std::string_view text);

// The zsh duration of "h:mm:ss"-like text in whole seconds: pieces separated by ":", the
// last counting seconds, each earlier one 60 times the next. A piece of non-ASCII digits
// counts 0. Exact: absent when the value (or a non-zero piece) leaves the signed 64-bit range.
std::optional<int64_t> zshDuration(std::string_view text);

// The zsh command with every backslash-n pair (left to right, no overlaps) turned into a
// line feed; nothing else is unescaped.
std::string zshCommand(std::string_view text);

// A start time in whole seconds that a record's date can carry exactly; absent when the text
// is not a decimal 64-bit number or its value has no exact date.
std::optional<int64_t> startSeconds(std::string_view text);

// One entry read and converted.
struct HistoryLine {
    std::optional<int64_t> histId;    // zsh, bash
    int64_t startSeconds = 0;         // whole seconds since 1970
    std::optional<int64_t> duration;  // zsh; absent when out of range
    std::string command;              // zsh unescaped; never trimmed
};

// Why an entry was not read, with the texts that the tool writes for it.
struct HistoryLineFailure {
    enum class Kind { noMatch, histId, timestamp };
    Kind kind;
    std::string groupText;  // the history number's or start time's text

    // What `insert` writes: "kovo could not parse inserted string\n" for no match.
    std::string insertMessage() const;
    // What `import` writes: the no-match text names the entry.
    std::string importMessage(std::string_view entry) const;
};

// One entry matched and its numbers converted, its command still as listed; views into the
// entry.
struct ListedLine {
    std::optional<int64_t> histId;    // zsh, bash
    int64_t startSeconds = 0;         // whole seconds since 1970
    std::optional<int64_t> duration;  // zsh; absent when out of range
    std::string_view command;         // zsh's escapes not yet undone
};

// Why an entry was not read; `groupText` is a view into the entry.
struct ListedLineFailure {
    HistoryLineFailure::Kind kind;
    std::string_view groupText;
};

// Matches and converts one entry's numbers in the order number, start time, duration; the
// first failure decides.
std::variant<ListedLine, ListedLineFailure> readListedLine(HistoryLineMatcher& matcher,
                                                           std::string_view entry);

// The command that a listed command stands for: zsh's unescaped (zshCommand()), the others'
// as they are.
std::string listedCommandText(HistoryLineFormat format, std::string_view command);

// Matches and converts one entry in the order number, start time, duration, command; the
// first failure decides.
std::variant<HistoryLine, HistoryLineFailure> readHistoryLine(HistoryLineMatcher& matcher,
                                                              std::string_view entry);

}  // namespace kovo
