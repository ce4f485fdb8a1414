#pragma once

#include <string>

namespace korvane {

// A user-visible text of the library or the tool. The comment tells a translator where the
// text appears; the English text is the base language and what this build shows.
inline std::string localized(const char* text, const char* /*translatorComment*/) {
    return text;
}

}  // namespace korvane
