/*
 * Parses one entry of a zsh, bash or fish history listing into its number, start time, duration
 * and command. Each format has a fixed ICU regular expression, compiled once per process.
 * HistoryLineMatcher runs that expression, anchored at the entry's start, directly over the UTF-8
 * bytes and returns the capture groups as views into the entry. readListedLine converts the groups
 * to numbers and reports which field failed. readHistoryLine then copies the result into owned
 * strings and undoes zsh's \n escapes. HistoryLineFailure turns a failure into the tool's error
 * text.
 */
#include "kovo/HistoryLineFormats.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cstdlib>

#include "KorvaneKit/storage/ShellName.h"
#include "KorvaneKit/support/Date.h"

namespace kovo {
namespace {

// The patterns exactly as the listings demand them; every character counts.
constexpr const char* zshPatternText =
    R"(\s*(\d+)[^\d]?\s+(\d+)\s+((?:\d+:)+(?:\d+))\s{2}(.*)(\n)?)";
// Number and start time must be separate words: a listing printed without HISTTIMEFORMAT
// would otherwise split "  14  ls" into number 1 and start 4. A "*" marks an entry edited
// after it ran.
constexpr const char* bashPatternText = R"(\s*(\d+)\*?\s+(\d+)(?:\s+(.*))?$)";
// fish has no entry number: its first group is the start time, and one whitespace character
// separates it from the command.
constexpr const char* fishPatternText = R"((\d+)\s(.*)(\n)?)";

// UREGEX_DOTALL lets "." match line breaks, so a command of several lines stays inside the command
// group. The compiled pattern is never freed, so the reference stays valid for the statics that
// hold it.
const icu::RegexPattern& compiledOnce(const char* text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    icu::RegexPattern* pattern = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(text),
                                                            UREGEX_DOTALL, parseError, status);
    if (U_FAILURE(status) || pattern == nullptr) {
        std::abort();  // a fixed pattern of this program; nothing sensible can follow
    }
    return *pattern;  // kept for the life of the process
}

// A group that took no part in the match reports a negative start, and a failed status gives the
// same result: an empty view.
std::string_view groupText(icu::RegexMatcher& matcher, std::string_view entry, int group) {
    UErrorCode status = U_ZERO_ERROR;
    const int64_t start = matcher.start64(group, status);
    const int64_t end = matcher.end64(group, status);
    if (U_FAILURE(status) || start < 0 || end < start) {
        return {};
    }
    // The input is UTF-8 text, so native indexes are byte offsets into the entry.
    return entry.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

// Any shell whose name is neither fish nor bash, including an empty or unknown one, is read as
// zsh.
HistoryLineFormat historyLineFormatForShell(std::string_view shell) {
    const std::string_view name = korvane::ShellName::of(shell);
    if (name == "fish") {
        return HistoryLineFormat::fish;
    }
    if (name == "bash") {
        return HistoryLineFormat::bash;
    }
    return HistoryLineFormat::zsh;
}

// The function-local static compiles the pattern only on first use, and C++ makes that first
// initialization thread-safe.
const icu::RegexPattern& zshLinePattern() {
    static const icu::RegexPattern& pattern = compiledOnce(zshPatternText);
    return pattern;
}

const icu::RegexPattern& bashLinePattern() {
    static const icu::RegexPattern& pattern = compiledOnce(bashPatternText);
    return pattern;
}

const icu::RegexPattern& fishLinePattern() {
    static const icu::RegexPattern& pattern = compiledOnce(fishPatternText);
    return pattern;
}

const icu::RegexPattern& linePattern(HistoryLineFormat format) {
    switch (format) {
        case HistoryLineFormat::bash:
            return bashLinePattern();
        case HistoryLineFormat::fish:
            return fishLinePattern();
        case HistoryLineFormat::zsh:
            break;
    }
    return zshLinePattern();
}

// The matcher belongs to this object. If it cannot be created, the program aborts, just as it does
// for the patterns.
HistoryLineMatcher::HistoryLineMatcher(HistoryLineFormat format) : format_(format) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(linePattern(format).matcher(status));
    if (U_FAILURE(status) || matcher_ == nullptr) {
        std::abort();
    }
}

HistoryLineMatcher::~HistoryLineMatcher() = default;

std::optional<HistoryLineGroups> HistoryLineMatcher::match(std::string_view entry) {
    UErrorCode status = U_ZERO_ERROR;
    // Matching the UTF-8 bytes in place spares a UTF-16 copy of every entry.
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, entry.data(), static_cast<int64_t>(entry.size()), &status);
    matcher_->reset(&text);  // keeps its own shallow clone of the text
    // Closing the local UText is allowed because the matcher keeps its own clone. That clone still
    // points at entry's bytes, so entry must outlive both the matcher's use and the returned
    // views.
    utext_close(&text);
    // lookingAt anchors the match only at the start of the entry. The status is checked again
    // because lookingAt itself can fail.
    if (U_FAILURE(status) || !matcher_->lookingAt(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    HistoryLineGroups groups;
    switch (format_) {
        // For example, "  12  1700000000  0:03  ls" yields histId "12", timestamp "1700000000",
        // duration "0:03" and command "ls". The pattern requires at least one colon in the
        // duration and two blanks before the command.
        case HistoryLineFormat::zsh:
            groups.histId = groupText(*matcher_, entry, 1);
            groups.timestamp = groupText(*matcher_, entry, 2);
            groups.duration = groupText(*matcher_, entry, 3);
            groups.command = groupText(*matcher_, entry, 4);
            break;
        case HistoryLineFormat::bash:
            groups.histId = groupText(*matcher_, entry, 1);
            groups.timestamp = groupText(*matcher_, entry, 2);
            groups.command = groupText(*matcher_, entry, 3);
            if (groups.command.empty()) {
                // A line of only a number and a time: its empty command ends the entry too.
                groups.command = entry.substr(entry.size());
            }
            break;
        // fish shows no number, so histId stays unset and readListedLine skips that check.
        case HistoryLineFormat::fish:
            groups.timestamp = groupText(*matcher_, entry, 1);
            groups.command = groupText(*matcher_, entry, 2);
            break;
    }
    return groups;
}

// Accepts one optional sign followed by ASCII digits only. Empty text, a lone sign, any other
// character, or a value outside int64 gives nothing.
std::optional<int64_t> decimalInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate the magnitude unsigned, so that -9223372036854775808 converts too.
    constexpr uint64_t positiveLimit = 9223372036854775807ull;
    const uint64_t limit = negative ? positiveLimit + 1 : positiveLimit;
    uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Testing before multiplying keeps magnitude*10+digit within limit. With limit
        // 9223372036854775807 and digit 8, (limit−8)/10 is 922337203685477579, so a magnitude of
        // 922337203685477580 is rejected. With the negative limit, the same step passes.
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<int64_t>(magnitude);
    }
    // Negating 2^63 as int64 would overflow, so that single case maps to INT64_MIN.
    return magnitude == positiveLimit + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

// Reads the colon-separated pieces from the right, each place worth 60 times the one after it. For
// example, "1:02:03" gives 3 + 2·60 + 1·3600 = 3723. A piece too large for 64 bits, or a product
// or sum that overflows, gives nothing.
std::optional<int64_t> zshDuration(std::string_view text) {
    int64_t total = 0;
    int64_t factor = 1;
    bool factorFits = true;  // 60^k leaves the 64-bit range from k = 11 on
    while (!text.empty()) {
        const auto colon = text.rfind(':');
        const std::string_view piece =
            colon == std::string_view::npos ? text : text.substr(colon + 1);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
        if (piece.empty()) {
            continue;  // empty pieces are dropped and take no place
        }
        const bool asciiDigits = piece.find_first_not_of("0123456789") == std::string_view::npos;
        const std::optional<int64_t> value = decimalInt64(piece);
        if (asciiDigits && !value) {
            return std::nullopt;  // a number too large for 64 bits
        }
        // Digits of another script do not convert and count 0.
        const int64_t pieceValue = value.value_or(0);
        // A zero piece adds nothing and is never tested, so it does not fail even where the factor
        // no longer fits. A non-zero piece at such a place does fail.
        if (pieceValue != 0) {
            int64_t product = 0;
            if (!factorFits || __builtin_mul_overflow(pieceValue, factor, &product) ||
                __builtin_add_overflow(total, product, &total)) {
                return std::nullopt;
            }
        }
        if (factorFits && __builtin_mul_overflow(factor, int64_t{60}, &factor)) {
            factorFits = false;
        }
    }
    return total;
}

// Turns each backslash followed by "n" into a line feed and copies every other byte as it is,
// including other backslash pairs and a trailing backslash. For example, `echo a\nb` becomes two
// lines.
std::string zshCommand(std::string_view text) {
    std::string command;
    command.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            command += '\n';
            ++i;
        } else {
            command += text[i];
        }
    }
    return command;
}

std::optional<int64_t> startSeconds(std::string_view text) {
    const std::optional<int64_t> seconds = decimalInt64(text);
    if (!seconds) {
        return std::nullopt;
    }
    // Dates carry seconds as doubles: a value beyond 2^53 may have no exact date, and a
    // rounded one would be a different start time (and a different identifier).
    const auto asDouble = static_cast<double>(*seconds);
    // fitsUnixSeconds is tested first, so the cast back to int64 only runs on a value within the
    // date range. That round trip rejects, for example, 2^53+1, which becomes 2^53 as a double.
    if (!korvane::fitsUnixSeconds(asDouble) || static_cast<int64_t>(asDouble) != *seconds) {
        return std::nullopt;
    }
    return seconds;
}

// Every message ends with a line feed. The timestamp case leaves the switch for the final return,
// so every kind returns a value without a default branch.
std::string HistoryLineFailure::insertMessage() const {
    switch (kind) {
        case Kind::noMatch:
            return "kovo could not parse inserted string\n";
        case Kind::histId:
            return "kovo could not parse hist id from " + groupText + "\n";
        case Kind::timestamp:
            break;
    }
    return "kovo could not parse timestamp from " + groupText + "\n";
}

// For a failed match, an import names the whole entry it could not read. Field failures read the
// same as they do for an insert.
std::string HistoryLineFailure::importMessage(std::string_view entry) const {
    if (kind == Kind::noMatch) {
        std::string message = "kovo could not parse inserted string - ";
        message += entry;
        message += "\n";
        return message;
    }
    return insertMessage();
}

// Fields are checked in order: the match, then the hist id (only where the format shows one), then
// the start time. The first failure returns the group's text as a view into entry. A duration that
// does not convert leaves duration empty without failing the line.
std::variant<ListedLine, ListedLineFailure> readListedLine(HistoryLineMatcher& matcher,
                                                           std::string_view entry) {
    const std::optional<HistoryLineGroups> groups = matcher.match(entry);
    if (!groups) {
        return ListedLineFailure{HistoryLineFailure::Kind::noMatch, {}};
    }
    ListedLine line;
    if (groups->histId) {
        line.histId = decimalInt64(*groups->histId);
        if (!line.histId) {
            return ListedLineFailure{HistoryLineFailure::Kind::histId, *groups->histId};
        }
    }
    const std::optional<int64_t> start = startSeconds(groups->timestamp);
    if (!start) {
        return ListedLineFailure{HistoryLineFailure::Kind::timestamp, groups->timestamp};
    }
    line.startSeconds = *start;
    if (groups->duration) {
        line.duration = zshDuration(*groups->duration);
    }
    line.command = groups->command;
    return line;
}

// Only zsh listings escape line feeds as \n, so commands of the other formats are copied
// unchanged.
std::string listedCommandText(HistoryLineFormat format, std::string_view command) {
    return format == HistoryLineFormat::zsh ? zshCommand(command) : std::string(command);
}

// Copies the failure text and the command into owned strings, so unlike readListedLine's views,
// the result outlives entry.
std::variant<HistoryLine, HistoryLineFailure> readHistoryLine(HistoryLineMatcher& matcher,
                                                              std::string_view entry) {
    auto read = readListedLine(matcher, entry);
    if (const auto* failure = std::get_if<ListedLineFailure>(&read)) {
        return HistoryLineFailure{failure->kind, std::string(failure->groupText)};
    }
    const ListedLine& listed = std::get<ListedLine>(read);
    return HistoryLine{listed.histId, listed.startSeconds, listed.duration,
                       listedCommandText(matcher.format(), listed.command)};
}

}  // namespace kovo
