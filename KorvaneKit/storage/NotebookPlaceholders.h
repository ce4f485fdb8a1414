#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "KorvaneKit/support/TimedRegex.h"

// Placeholders in notebook commands: a name between double curly braces ("ssh {{host}}") for
// a part that changes from one use to the next. A placeholder's name is the text between the
// braces with spaces (Unicode space separators) and tabs trimmed at both ends; line breaks
// are kept. Every function is pure and may run on any thread.
namespace korvane::NotebookPlaceholders {

// The ICU pattern "\{\{([^}]+)\}\}", compiled once per process; group 1 is the untrimmed name.
const TimedRegex& pattern();

// `name` without the spaces and tabs at both ends that a placeholder's name drops.
std::string trimName(std::string_view name);

// The distinct non-empty names of `text`'s placeholders, in the order of their first
// appearance, compared exactly (case included). Empty when the search does not finish within
// its time limit (a hostile text).
std::vector<std::string> names(std::string_view text);

// `text` with every placeholder whose name is a key of `values` replaced, braces included,
// by its value. Values are inserted literally: "$1", "\" or a placeholder inside a value is
// not processed and not searched again. Placeholders without a value stay as they are. The
// text comes back unchanged when `values` is empty or the search does not finish within its
// time limit.
std::string substitute(std::string_view text, const std::map<std::string, std::string>& values);

}  // namespace korvane::NotebookPlaceholders
