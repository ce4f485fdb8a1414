// Finding and filling {{placeholder}} placeholders in notebook commands.

#include "KorvaneKit/storage/NotebookPlaceholders.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace korvane;
namespace NP = korvane::NotebookPlaceholders;

namespace {

TEST(NotebookPlaceholders, NamesAreTheDistinctTrimmedNamesInOrderOfAppearance) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"ssh {{ host }} -p {{port}}", {"host", "port"}},
        {"{{a}} {{a}} {{b}}", {"a", "b"}},
        {"{{Host}} {{host}}", {"Host", "host"}},
        {"echo {{}} {{ }} {{\t}}", {}},
        {"{{{name}}}", {"{name"}},
        {"{{\xC2\xA0user\xE2\x80\x83}}", {"user"}},  // no-break space, em space
        {"{{\nname}} {{first\nsecond}}", {"\nname", "first\nsecond"}},
        {"{{a}b}} {{c}", {}},
        {"{{ b\xC3\xBC"
         "cher }}",
         {"b\xC3\xBC"
          "cher"}},
        {"no placeholders at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NP::names(c.text), c.names);
    }
}

TEST(NotebookPlaceholders, SubstituteReplacesKnownNamesWithTheirLiteralValues) {
    using Values = std::map<std::string, std::string>;
    struct Case {
        std::string text;
        Values values;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"ssh {{ host }} -p {{port}}", {{"host", "example"}, {"port", "22"}}, "ssh example -p 22"},
        {"{{a}} {{a}} {{b}}", {{"a", "x"}}, "x x {{b}}"},
        {"{{Host}}", {{"host", "x"}}, "{{Host}}"},
        {"[{{ }}] [{{}}]", {{"", "empty"}}, "[empty] [{{}}]"},
        {"{{{name}}}", {{"{name", "v"}}, "v}"},
        {"{{\nname}}", {{"name", "v"}}, "{{\nname}}"},
        {"{{\nname}}", {{"\nname", "v"}}, "v"},
        // Values are text, never templates, and are not searched again.
        {"{{a}} {{b}}", {{"a", "{{b}}"}, {"b", "B"}}, "{{b}} B"},
        {"sed {{expr}}", {{"expr", "s/$1/\\1/ $0 \\\\"}}, "sed s/$1/\\1/ $0 \\\\"},
        {"\xC3\xA9{{x}}\xF0\x9F\x98\x80{{x}}",
         {{"x", "\xE2\x82\xAC"}},
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82\xAC"},
        {"unchanged {{x}}", {}, "unchanged {{x}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NP::substitute(c.text, c.values), c.result);
    }
}

// Backtracking over thousands of opening braces without a closing pair grows with the
// square of the text (minutes here); the time limit ends it, and the text then counts as
// having no placeholders.
TEST(NotebookPlaceholders, HostileTextEndsWithinTheTimeLimit) {
    const std::string hostile = "{{x}} " + std::string(200'000, '{') + "x";
    EXPECT_TRUE(NP::names(hostile).empty());
    EXPECT_EQ(NP::substitute(hostile, {{"x", "y"}}), hostile);
}

}  // namespace
