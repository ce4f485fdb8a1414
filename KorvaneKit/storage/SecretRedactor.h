#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/support/TimedRegex.h"

namespace korvane {

// Finds secrets in one command text (passwords given as options, credentials in URLs and
// headers, tokens of well-known services, values of NAME=value assignments whose name says
// "secret") and replaces each secret value by `placeholder`, leaving the rest unchanged.
// Pure text processing; everything is callable from any thread.
namespace SecretRedactor {

// U+2039 "redacted" U+203A (14 bytes of UTF-8), not the ASCII signs < and >.
inline constexpr std::string_view placeholder = "\xE2\x80\xB9redacted\xE2\x80\xBA";

// One rule of the table: a pattern, its replacement template ("$1" = group 1) and the
// literals that every match of the pattern contains, which let a text that lacks them skip
// the rule (and the rule's compilation) altogether.
class Rule {
  public:
    // Each inner list is a set of alternatives; every match contains at least one literal of
    // every set. Case-insensitive rules give their literals case-folded (lower-case ASCII).
    using RequiredLiterals = std::vector<std::vector<std::string_view>>;

    // How much of a match `redact` replaces.
    enum class Extent {
        // All of it, by the template.
        match,
        // Group 1 stays and group 2, the value that ends the match, becomes the placeholder (the
        // template says the same). A value not in quotes of its own is cut back to where the
        // shell ends the word: before a ;, &, | or newline outside quotes, and before the quote
        // that closes a quoted word it began in. What follows the secret then stays intact.
        valueToWordEnd,
    };

    Rule(std::string_view pattern, bool caseInsensitive, std::string_view replacementTemplate,
         Extent extent, RequiredLiterals requiredLiterals);
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    std::string_view pattern() const { return pattern_; }
    bool isCaseInsensitive() const { return caseInsensitive_; }
    std::string_view replacementTemplate() const { return replacementTemplate_; }
    Extent extent() const { return extent_; }
    const RequiredLiterals& requiredLiterals() const { return requiredLiterals_; }

    // The compiled pattern: compiled on the first call, once per process (also when several
    // threads make that first call together), and kept until the process ends.
    const TimedRegex& regex() const;

  private:
    std::string_view pattern_;
    bool caseInsensitive_;
    std::string_view replacementTemplate_;
    Extent extent_;
    RequiredLiterals requiredLiterals_;
    mutable std::once_flag compileOnce_;
    mutable std::optional<TimedRegex> regex_;
};

// The 20 rules in the order of application: 1 to 8 case-insensitive, 9 to 20 case-sensitive.
std::span<const Rule> rules();

// Whether `redact` may skip a rule whose required literals are absent from the text. Both
// give the same result; skipping is what makes a command without secrets cheap.
enum class Prefilter { skipRulesThatCannotMatch, runEveryRule };

// `text` with every secret value replaced by `placeholder`: first the values of
// NAME=value assignments and of fish's `set [-gx…] NAME value` whose NAME `isSensitiveName`,
// then kubectl's `--from-literal=KEY=value` whose KEY `isSensitiveName` (every one in a
// `create secret`), then every rule of `rules()` in order,
// each replacing all its matches in the output of the one before. An assignment's value is
// cut back to the end of its shell word as a `Rule::Extent::valueToWordEnd` value is, and the
// search for the next match goes on from there. An empty text and a text without secrets
// come back unchanged (byte for byte).
//
// All matching of one call shares one `RegexBudget`. When it runs out (a text built to make
// a pattern backtrack without end) the result is `placeholder` alone: the command is then
// kept without any of its text rather than with a secret in the clear. Never throws.
std::string redact(std::string_view text,
                   Prefilter prefilter = Prefilter::skipRulesThatCannotMatch);

// Whether a NAME=value assignment with this NAME has its value redacted: some word of the
// name (split at underscores and at lower-to-upper case changes, lower-cased) is password,
// passwd, passphrase, pass, secret, token, apikey, credential, credentials or auth; or ends
// in password, passwd or passphrase; or is pwd in a name of two or more words other than
// OLD_PWD; or two consecutive words are api key, access key or private key.
bool isSensitiveName(std::string_view name);

}  // namespace SecretRedactor

}  // namespace korvane
