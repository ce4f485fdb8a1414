#include "KorvaneKit/storage/NotebookPlaceholders.h"

#include <unicode/uchar.h>

#include <optional>
#include <set>

#include "KorvaneKit/platform/Logger.h"

namespace korvane::NotebookPlaceholders {
namespace {

bool isTrimmed(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The part of `text` between `start` and `end` without leading and trailing spaces and
// tabs, as UTF-8.
std::string trimmed(const icu::UnicodeString& text, int32_t start, int32_t end) {
    while (start < end && isTrimmed(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start && isTrimmed(text.char32At(text.moveIndex32(end, -1)))) {
        end = text.moveIndex32(end, -1);
    }
    std::string name;
    text.tempSubStringBetween(start, end).toUTF8String(name);
    return name;
}

// Group 1 of `match` trimmed, as UTF-8.
std::string trimmedName(const icu::UnicodeString& text, const TimedRegex::Match& match) {
    return trimmed(text, match[1].first, match[1].second);
}

// Every match of the pattern in `text`; nothing when the search did not finish.
std::optional<std::vector<TimedRegex::Match>> placeholders(const icu::UnicodeString& text) {
    RegexBudget budget;
    std::vector<TimedRegex::Match> matches;
    if (pattern().findAll(text, matches, budget) == RegexOutcome::timedOut) {
        Logger::application().notice("placeholder search in a text of {} characters timed out",
                                     text.length());
        return std::nullopt;
    }
    return matches;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string trimName(std::string_view name) {
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    return trimmed(text, 0, text.length());
}

const TimedRegex& pattern() {
    static const TimedRegex compiled(R"(\{\{([^}]+)\}\})", 0);
    return compiled;
}

std::vector<std::string> names(std::string_view text) {
    const icu::UnicodeString input = unicode(text);
    const auto matches = placeholders(input);
    std::vector<std::string> found;
    if (!matches) {
        return found;
    }
    std::set<std::string, std::less<>> seen;
    for (const auto& match : *matches) {
        std::string name = trimmedName(input, match);
        if (!name.empty() && seen.insert(name).second) {
            found.push_back(std::move(name));
        }
    }
    return found;
}

std::string substitute(std::string_view text, const std::map<std::string, std::string>& values) {
    if (values.empty()) {
        return std::string(text);
    }
    icu::UnicodeString result = unicode(text);
    const auto matches = placeholders(result);
    if (!matches) {
        return std::string(text);
    }
    // Built front to back from the pieces between the matches: replacing in place would move
    // the rest of a long text once per placeholder.
    icu::UnicodeString built;
    int32_t copied = 0;
    bool replaced = false;
    for (const auto& match : *matches) {
        const auto value = values.find(trimmedName(result, match));
        if (value == values.end()) {
            continue;
        }
        const auto [start, end] = match.front();
        built.append(result, copied, start - copied);
        built.append(unicode(value->second));
        copied = end;
        replaced = true;
    }
    if (!replaced) {
        return std::string(text);
    }
    built.append(result, copied, result.length() - copied);
    std::string out;
    built.toUTF8String(out);
    return out;
}

}  // namespace korvane::NotebookPlaceholders
