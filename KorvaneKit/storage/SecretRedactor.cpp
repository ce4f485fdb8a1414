#include "KorvaneKit/storage/SecretRedactor.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/support/CodePoints.h"

namespace korvane {
namespace {

using Rule = SecretRedactor::Rule;

icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// The text as a case-insensitive pattern sees it: ICU compares case-insensitively by full
// case folding, so "ſ" matches "s" and the Kelvin sign matches "k". A literal that every
// match contains is then a substring of the folded text.
std::string foldedForMatching(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string folded;
    if (ascii) {
        folded.resize(text.size());
        std::transform(text.begin(), text.end(), folded.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return folded;
    }
    utf16(text).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(folded);
    return folded;
}

// The command text while the passes work on it, in the forms they need, each made on first
// use and again after a change.
class WorkingText {
  public:
    explicit WorkingText(std::string_view text) : utf8_(text) {}

    const std::string& utf8() const { return utf8_; }

    const icu::UnicodeString& utf16() {
        if (!utf16_) {
            utf16_ = korvane::utf16(utf8_);
        }
        return *utf16_;
    }

    const std::string& folded() {
        if (!folded_) {
            folded_ = foldedForMatching(utf8_);
        }
        return *folded_;
    }

    void replace(icu::UnicodeString text) {
        utf8_.clear();
        text.toUTF8String(utf8_);
        utf16_ = std::move(text);
        folded_.reset();
    }

    std::string take() && { return std::move(utf8_); }

  private:
    std::string utf8_;
    std::optional<icu::UnicodeString> utf16_;
    std::optional<std::string> folded_;
};

bool mayMatch(const Rule& rule, WorkingText& text) {
    const std::string_view haystack = rule.isCaseInsensitive() ? text.folded() : text.utf8();
    return std::all_of(
        rule.requiredLiterals().begin(), rule.requiredLiterals().end(), [&](const auto& any) {
            return std::any_of(any.begin(), any.end(), [&](std::string_view literal) {
                return haystack.find(literal) != std::string_view::npos;
            });
        });
}

// NAME=value: group 1 is the name, group 2 the value with its quotes.
const TimedRegex& assignmentPattern() {
    static const TimedRegex pattern(
        R"(\b([A-Za-z_][A-Za-z0-9_]*)=("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|\S+))", 0);
    return pattern;
}

// fish's assignment, `set [scope and export options] NAME value`: group 1 is the name, group 2
// the first value. Options that erase, query or list take names only and are not followed.
const TimedRegex& fishSetPattern() {
    static const TimedRegex pattern(
        R"((?<![^\s;&|(])set(?:\s+(?:-[lgUxuapfL]+|--(?:local|global|universal|export|unexport|append|prepend|function|path|unpath)))*\s+([A-Za-z_][A-Za-z0-9_]*)[ \t]+("[^"]*"|'[^']*'|[^\s;&|]\S*))",
        0);
    return pattern;
}

// Whether `text` may hold what fishSetPattern() matches: the word "set" where a command word
// begins, followed by a blank. Any byte of a multi-byte character counts as either, as the
// pattern's \s also takes Unicode spaces. Most commands that hold "set" hold it inside another
// word (git reset, gsettings, setup.py): they skip the pattern, and a process that records one
// does not compile it.
bool mayHoldFishSet(std::string_view text) {
    const auto blank = [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || std::isspace(static_cast<unsigned char>(c));
    };
    constexpr std::string_view word = "set";
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool begins = at == 0 || blank(text[at - 1]) ||
                            std::string_view(";&|(").find(text[at - 1]) != std::string_view::npos;
        if (begins && at + word.size() < text.size() && blank(text[at + word.size()])) {
            return true;
        }
    }
    return false;
}

// kubectl's `--from-literal=KEY=value`: the key and the value, groups 1 and 2 when the
// literal is in single quotes, 3 and 4 in double quotes, else 5 and 6. A quoted literal's
// value runs to its closing quote, spaces and all.
const TimedRegex& fromLiteralPattern() {
    static const TimedRegex pattern(
        R"((?<![^\s;&|(])--from-literal[= ](?:'([^=\s']+)=([^']*'?)|"([^=\s"]+)=((?:[^"\\]|\\.)*"?)|([^=\s"']+)=("[^"]*"|'[^']*'|\S+)))",
        0);
    return pattern;
}

// Every literal of `kubectl create secret` is a secret, whatever its key says.
const TimedRegex& createsSecretPattern() {
    static const TimedRegex pattern(R"(\bcreate\s+secret\s)", 0);
    return pattern;
}

bool isLowercase(UChar32 c) {
    return u_isULowercase(c);
}
bool isUppercase(UChar32 c) {
    return u_isUUppercase(c);
}
bool isNumeric(UChar32 c) {
    return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Words of a variable name: split at underscores and where the case says a word begins
// (dbPassword, AWSSecretKey, MY2FA), lower-cased, empty words dropped.
std::vector<std::string> nameWords(std::string_view name) {
    std::vector<UChar32> characters;
    forEachCodePoint(name,
                     [&](UChar32 c, size_t, size_t) { characters.push_back(c < 0 ? 0xFFFD : c); });

    std::vector<icu::UnicodeString> words;
    icu::UnicodeString current;
    for (size_t i = 0; i < characters.size(); ++i) {
        const UChar32 c = characters[i];
        if (c == '_') {
            words.push_back(std::exchange(current, {}));
            continue;
        }
        if (i > 0 && isUppercase(c)) {
            const UChar32 previous = characters[i - 1];
            const bool nextIsLowercase =
                i + 1 < characters.size() && isLowercase(characters[i + 1]);
            if (isLowercase(previous) || isNumeric(previous) ||
                (isUppercase(previous) && nextIsLowercase)) {
                words.push_back(std::exchange(current, {}));
            }
        }
        current.append(c);
    }
    words.push_back(std::move(current));

    std::vector<std::string> result;
    for (auto& word : words) {
        if (word.isEmpty()) {
            continue;
        }
        std::string lowered;
        word.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
        result.push_back(std::move(lowered));
    }
    return result;
}

// Where the shell sees quotes, command substitutions and the ends of commands: what decides
// where an unquoted secret value ends. One scanner reads one text from left to right, so the
// positions asked about must not go backwards.
class ShellWordScanner {
  public:
    explicit ShellWordScanner(const icu::UnicodeString& text) : text_(text) {}

    void advanceTo(int32_t position) {
        for (; position_ < position; ++position_) {
            step(state_, position_);
        }
    }

    // The end of a value that begins at the scanner's position and that a pattern took up to
    // `matchedEnd`: before the first ;, &, | or newline that ends a command there, and before
    // the quote that closes the quoted word the value began in when nothing is glued to that
    // quote (text glued to it still belongs to the word, and may be the rest of the secret).
    // Never after `matchedEnd`.
    int32_t valueEnd(int32_t matchedEnd) const {
        State state = state_;
        const size_t startDepth = state.frames.size();
        const bool beginsQuoted = isQuote(state.frames.back());
        int32_t closedAt = -1;
        int32_t end = matchedEnd;
        for (int32_t i = position_; i < matchedEnd; ++i) {
            if (endsCommand(state, text_.charAt(i))) {
                end = i;
                break;
            }
            step(state, i);
            if (closedAt < 0 && state.frames.size() < startDepth) {
                closedAt = i;
            }
        }
        return beginsQuoted && closedAt >= 0 && closedAt == end - 1 ? closedAt : end;
    }

  private:
    enum class Frame { command, parenthesis, backquote, singleQuote, ansiCQuote, doubleQuote };

    struct State {
        std::vector<Frame> frames{Frame::command};
        bool escaped = false;
        bool afterDollar = false;
        bool inComment = false;
    };

    static bool isQuote(Frame frame) {
        return frame == Frame::singleQuote || frame == Frame::ansiCQuote ||
               frame == Frame::doubleQuote;
    }

    static bool endsCommand(const State& state, char16_t c) {
        return !state.escaped && !state.inComment && !isQuote(state.frames.back()) &&
               (c == ';' || c == '&' || c == '|' || c == '\n');
    }

    bool startsWord(int32_t i) const {
        if (i == 0) {
            return true;
        }
        const char16_t before = text_.charAt(i - 1);
        return u_isspace(before) ||
               std::u16string_view(u";&|()<>").find(before) != std::u16string_view::npos;
    }

    void step(State& state, int32_t i) const {
        const char16_t c = text_.charAt(i);
        const bool afterDollar = std::exchange(state.afterDollar, false);
        if (state.inComment) {
            state.inComment = c != '\n';
            return;
        }
        if (state.escaped) {
            state.escaped = false;
            return;
        }
        auto& frames = state.frames;
        switch (frames.back()) {
            case Frame::singleQuote:
                if (c == '\'') {
                    frames.pop_back();
                }
                return;
            case Frame::ansiCQuote:
                if (c == '\\') {
                    state.escaped = true;
                } else if (c == '\'') {
                    frames.pop_back();
                }
                return;
            case Frame::doubleQuote:
                if (c == '\\') {
                    state.escaped = true;
                } else if (c == '"') {
                    frames.pop_back();
                } else if (c == '`') {
                    frames.push_back(Frame::backquote);
                } else if (c == '(' && afterDollar) {
                    frames.push_back(Frame::parenthesis);
                }
                state.afterDollar = c == '$';
                return;
            case Frame::command:
            case Frame::parenthesis:
            case Frame::backquote:
                break;
        }
        switch (c) {
            case '\\':
                state.escaped = true;
                break;
            case '\'':
                frames.push_back(afterDollar ? Frame::ansiCQuote : Frame::singleQuote);
                break;
            case '"':
                frames.push_back(Frame::doubleQuote);
                break;
            case '`':
                if (frames.back() == Frame::backquote) {
                    frames.pop_back();
                } else {
                    frames.push_back(Frame::backquote);
                }
                break;
            case '(':
                frames.push_back(Frame::parenthesis);
                break;
            case ')':
                if (frames.back() == Frame::parenthesis) {
                    frames.pop_back();
                }
                break;
            case '#':
                state.inComment = startsWord(i);
                break;
            default:
                state.afterDollar = c == '$';
                break;
        }
    }

    const icu::UnicodeString& text_;
    int32_t position_ = 0;
    State state_;
};

// Whether text that a value gave back, [start, end), may begin another match. Operators and
// quotes alone cannot: they hide no secret, and no pattern begins a match with one. Skipping
// them keeps a long script of `NAME=value; ` commands from being searched again after each.
bool mayHoldAMatch(const icu::UnicodeString& text, int32_t start, int32_t end) {
    for (int32_t i = start; i < end; ++i) {
        if (std::u16string_view(u";&|'\"").find(text.charAt(i)) == std::u16string_view::npos) {
            return true;
        }
    }
    return false;
}

// Replaces group 2, the value that ends each match, by the placeholder, cut back to the end of
// its shell word, when `isSecret` of group 1 (the name) says so. A pattern of alternatives
// gives each alternative such a pair: 3 and 4, 5 and 6, ... After a cut the search goes on from
// there: the words after it were inside the match and have not been searched yet.
template <typename IsSecret>
RegexOutcome redactValues(WorkingText& text, const TimedRegex& regex, RegexBudget& budget,
                          const IsSecret& isSecret) {
    const icu::UnicodeString& input = text.utf16();
    const icu::UnicodeString placeholder = utf16(SecretRedactor::placeholder);
    ShellWordScanner words(input);
    icu::UnicodeString output;
    int32_t copied = 0;
    // Each search after a cut reads the rest of the text again. A text that chains many
    // secrets without a space between them would make that cost grow with the square of its
    // length; past this many searches a value keeps all the pattern matched, as much as was
    // always hidden.
    int searchesLeft = 32;
    std::vector<TimedRegex::Match> matches;
    for (int32_t searchFrom = 0; searchFrom < input.length();) {
        const RegexOutcome outcome =
            regex.findAll(input.tempSubString(searchFrom), matches, budget);
        if (outcome == RegexOutcome::noMatch) {
            break;
        }
        if (outcome != RegexOutcome::match) {
            return outcome;
        }
        const int32_t offset = std::exchange(searchFrom, input.length());
        for (const auto& match : matches) {
            // A pattern with alternatives gives each its own pair of groups (1 and 2, 3 and
            // 4, ...): the name and value are the pair that took part.
            size_t group = 1;
            while (group + 2 < match.size() && match[group + 1].first < 0) {
                group += 2;
            }
            const auto [nameStart, nameEnd] = match[group];
            const auto [valueStart, valueEnd] = match[group + 1];
            if (valueStart < 0 ||
                !isSecret(input.tempSubStringBetween(nameStart + offset, nameEnd + offset))) {
                continue;
            }
            words.advanceTo(valueStart + offset);
            int32_t end = words.valueEnd(valueEnd + offset);
            const bool searchAgain = mayHoldAMatch(input, end, valueEnd + offset);
            if (searchAgain && searchesLeft == 0) {
                end = valueEnd + offset;
            }
            if (end > valueStart + offset) {  // an empty value hides nothing
                output.append(input, copied, valueStart + offset - copied);
                output.append(placeholder);
                copied = end;
            }
            if (end < valueEnd + offset && searchAgain) {
                --searchesLeft;
                searchFrom = end;
                break;
            }
        }
    }
    if (copied == 0) {
        return RegexOutcome::noMatch;
    }
    output.append(input, copied, input.length() - copied);
    text.replace(std::move(output));
    return RegexOutcome::match;
}

std::string exhaustedRedaction(std::string_view text) {
    Logger::application().notice(
        "Secret redaction ran out of matching time on a command of {} bytes; the whole command "
        "is redacted",
        text.size());
    return std::string(SecretRedactor::placeholder);
}

constexpr std::array<std::string_view, 10> sensitiveWords = {
    "password", "passwd", "passphrase", "pass",        "secret",
    "token",    "apikey", "credential", "credentials", "auth"};
constexpr std::array<std::string_view, 3> sensitiveSuffixes = {"password", "passwd", "passphrase"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> sensitiveWordPairs = {{
    {"api", "key"},
    {"access", "key"},
    {"private", "key"},
}};

}  // namespace

SecretRedactor::Rule::Rule(std::string_view pattern, bool caseInsensitive,
                           std::string_view replacementTemplate, Extent extent,
                           RequiredLiterals requiredLiterals)
    : pattern_(pattern),
      caseInsensitive_(caseInsensitive),
      replacementTemplate_(replacementTemplate),
      extent_(extent),
      requiredLiterals_(std::move(requiredLiterals)) {}

const TimedRegex& SecretRedactor::Rule::regex() const {
    std::call_once(compileOnce_, [this] {
        regex_.emplace(pattern_, caseInsensitive_ ? UREGEX_CASE_INSENSITIVE : 0);
        if (!regex_->isValid()) {
            // A constant pattern; redact() treats the rule as unfinished and redacts all.
            Logger::application().fault("Secret redaction pattern does not compile: {}",
                                        Public(regex_->compileError()));
        }
    });
    return *regex_;
}

std::span<const SecretRedactor::Rule> SecretRedactor::rules() {
    constexpr bool ignoringCase = true;
    constexpr bool matchingCase = false;
    constexpr std::string_view keepGroup1 = "$1\xE2\x80\xB9redacted\xE2\x80\xBA";
    // A group that took no part in the match gives nothing.
    constexpr std::string_view keepGroups1And3AndAt = "$1$3\xE2\x80\xB9redacted\xE2\x80\xBA@";
    constexpr std::string_view whole = placeholder;
    constexpr auto wholeMatch = Rule::Extent::match;
    constexpr auto toWordEnd = Rule::Extent::valueToWordEnd;
    // The literals after each pattern are the ones every match contains: what lets a command
    // without them skip the rule. Case-insensitive rules give them case-folded.
    static const Rule table[] = {
        // A whole option name: one that begins a word, in words of its own (--db-password,
        // never --current-pwd). openssl's "pass:" stays in front of the password it announces;
        // its env:, file:, fd: and stdin name where the password is, not the password.
        {R"((?<![^\s;&|("'])(--?(?:[a-z0-9]+-)*(?:password|passwd|passphrase|token|secret|api[-_]?key|access[-_]?key|auth)[= ]|--?(?:[a-z0-9]+-)*pass(?:in|out)?[= ](?!(?:env|file|fd):|stdin(?![^\s;&|]))(?:pass:)?|--?pwd[= ])("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|\S+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"-pass", "-pwd", "-token", "-secret", "-api", "-access", "-auth"}}},
        {R"((authorization:\s*(?:bearer|basic)\s+)(\S+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"authorization:"}}},
        {R"(((?:x-api-key|api-key|private-token|x-auth-token)\s*:\s*)([^\s'"]+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"api-key", "private-token", "auth-token"}}},
        // A URL's password; in a quoted word, where the shell keeps spaces inside one word, the
        // user name and password may hold spaces too. But a port that a space or a punctuation
        // mark follows ends the URL, and so does a host that such a mark and a space follow: the
        // text after them is no part of it ("http://localhost:3000 is up, mail a@b.c",
        // "http://localhost:3000, mail a@b.c", "http://localhost. Mail ann: a@b.c"). A password
        // of one word ("https://ann:2024!@host") is still taken by the second form, which holds
        // no space.
        {R"((["'][^"'\s]*://(?:(?![,.;!?)]\s)[^/:@"'])+:)(?!\d{1,5}[\s,.;:!?)])([^@/"']+)@|(://[^/\s:@'"]+:)([^@\s/'"]+)@)",
         ignoringCase,
         keepGroups1And3AndAt,
         wholeMatch,
         {{"://"}, {"@"}}},
        {R"(((?:^|\s)(?:-u|--user)[= ]?\s*[^\s:'"]+:)("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|[^\s'"]+)|((?:^|\s)(?:-u|--user)[= ]?\s*'[^\s:']+:)([^']+)|((?:^|\s)(?:-u|--user)[= ]?\s*\$'[^\s:'\\]+:)((?:[^'\\]|\\.)+)|((?:^|\s)(?:-u|--user)[= ]?\s*"[^\s:"\\$`]+:)((?:[^"\\]|\\.)+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"-u"}, {":"}}},
        {R"((\bmysql(?:dump|admin)?\b[^|;&\n]*?\s-p)("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|[^\s'"]+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"mysql"}, {"-p"}}},
        {R"((\bsshpass\s+-p\s*)("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|\S+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"sshpass"}, {"-p"}}},
        {R"((\b(?:docker|podman)\s+login\b[^|;&\n]*?\s-p[= ]?\s*)("(?:[^"\\]|\\.)*"|'[^']*'|\$'(?:[^'\\]|\\.)*'|\S+))",
         ignoringCase,
         keepGroup1,
         toWordEnd,
         {{"docker", "podman"}, {"login"}, {"-p"}}},
        {R"(\bAKIA[0-9A-Z]{16}\b)", matchingCase, whole, wholeMatch, {{"AKIA"}}},
        {R"(\bgh[pousr]_[A-Za-z0-9]{30,}\b)",
         matchingCase,
         whole,
         wholeMatch,
         {{"ghp_", "gho_", "ghs_", "ghr_", "ghu_"}}},
        {R"(\bgithub_pat_[A-Za-z0-9_]{20,}\b)", matchingCase, whole, wholeMatch, {{"github_pat_"}}},
        {R"(\bxox[baprs]-[A-Za-z0-9-]{10,}\b)",
         matchingCase,
         whole,
         wholeMatch,
         {{"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}}},
        {R"(\bAIza[0-9A-Za-z_\-]{35}\b)", matchingCase, whole, wholeMatch, {{"AIza"}}},
        {R"(\bsk-[A-Za-z0-9_\-]{20,})", matchingCase, whole, wholeMatch, {{"sk-"}}},
        {R"(\bglpat-[A-Za-z0-9_\-]{20,})", matchingCase, whole, wholeMatch, {{"glpat-"}}},
        {R"(\bnpm_[A-Za-z0-9]{36}\b)", matchingCase, whole, wholeMatch, {{"npm_"}}},
        {R"(\bhf_[A-Za-z0-9]{30,}\b)", matchingCase, whole, wholeMatch, {{"hf_"}}},
        {R"(\beyJ[A-Za-z0-9_\-]+\.eyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\b)",
         matchingCase,
         whole,
         wholeMatch,
         {{"eyJ"}}},
        // htpasswd's password in batch mode (-b): the last of its words, after the file and
        // the user, or after the user alone when it writes to standard output (-n).
        {R"((\bhtpasswd(?=(?:\s+-[A-Za-z]+)*\s+-[A-Za-z]*b)(?=(?:\s+-[A-Za-z]+)*\s+-[A-Za-z]*n)(?:\s+-[A-Za-z]+)*\s+[^\s<>|;&-]\S*\s+)("[^"]*"|'[^']*'|[^\s<>|;&]+))",
         matchingCase,
         keepGroup1,
         toWordEnd,
         {{"htpasswd"}, {"-"}}},
        {R"((\bhtpasswd(?=(?:\s+-[A-Za-z]+)*\s+-[A-Za-z]*b)(?!(?:\s+-[A-Za-z]+)*\s+-[A-Za-z]*n)(?:\s+-[A-Za-z]+)*\s+[^\s<>|;&-]\S*\s+[^\s<>|;&-]\S*\s+)("[^"]*"|'[^']*'|[^\s<>|;&]+))",
         matchingCase,
         keepGroup1,
         toWordEnd,
         {{"htpasswd"}, {"-"}}},
    };
    return table;
}

std::string SecretRedactor::redact(std::string_view text, Prefilter prefilter) {
    if (text.empty()) {
        return {};
    }
    const bool everyRule = prefilter == Prefilter::runEveryRule;
    RegexBudget budget;
    WorkingText working(text);

    const auto finished = [](RegexOutcome outcome) {
        return outcome == RegexOutcome::match || outcome == RegexOutcome::noMatch;
    };
    const auto sensitiveName = [](const icu::UnicodeString& name) {
        std::string utf8;
        return isSensitiveName(name.toUTF8String(utf8));
    };
    if (everyRule || text.find('=') != std::string_view::npos) {
        if (!finished(redactValues(working, assignmentPattern(), budget, sensitiveName))) {
            return exhaustedRedaction(text);
        }
    }
    if (everyRule || mayHoldFishSet(text)) {
        if (!finished(redactValues(working, fishSetPattern(), budget, sensitiveName))) {
            return exhaustedRedaction(text);
        }
    }
    if (everyRule || text.find("--from-literal") != std::string_view::npos) {
        const RegexOutcome createsSecret = createsSecretPattern().search(working.utf8(), budget);
        if (!finished(createsSecret)) {
            return exhaustedRedaction(text);
        }
        const auto secretLiteral = [&](const icu::UnicodeString& key) {
            return createsSecret == RegexOutcome::match || sensitiveName(key);
        };
        if (!finished(redactValues(working, fromLiteralPattern(), budget, secretLiteral))) {
            return exhaustedRedaction(text);
        }
    }
    for (const Rule& rule : rules()) {
        if (!everyRule && !mayMatch(rule, working)) {
            continue;
        }
        if (rule.extent() == Rule::Extent::valueToWordEnd) {
            const auto always = [](const icu::UnicodeString&) { return true; };
            if (!finished(redactValues(working, rule.regex(), budget, always))) {
                return exhaustedRedaction(text);
            }
            continue;
        }
        auto replaced =
            rule.regex().replaceAll(working.utf16(), utf16(rule.replacementTemplate()), budget);
        if (replaced.outcome == RegexOutcome::match) {
            working.replace(std::move(replaced.text));
        } else if (!finished(replaced.outcome)) {
            return exhaustedRedaction(text);
        }
    }
    return std::move(working).take();
}

bool SecretRedactor::isSensitiveName(std::string_view name) {
    const std::vector<std::string> words = nameWords(name);
    const auto contains = [](const auto& list, std::string_view word) {
        return std::find(list.begin(), list.end(), word) != list.end();
    };
    for (const auto& word : words) {
        if (contains(sensitiveWords, word)) {
            return true;
        }
    }
    for (const auto& word : words) {
        for (const auto suffix : sensitiveSuffixes) {
            if (std::string_view(word).ends_with(suffix)) {
                return true;
            }
        }
    }
    if (contains(words, "pwd") && words.size() >= 2 &&
        !(words.size() == 2 && words[0] == "old" && words[1] == "pwd")) {
        return true;
    }
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        for (const auto& [first, second] : sensitiveWordPairs) {
            if (words[i] == first && words[i + 1] == second) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace korvane
