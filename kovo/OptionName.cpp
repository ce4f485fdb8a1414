/*
 * Turns a camel-case field name into a long option name, lowercasing each character and putting a
 * hyphen before each capital that starts or ends a run of capitals.
 */
#include "kovo/OptionName.h"

#include <cctype>

namespace kovo {

std::string longOptionName(std::string_view field) {
    const auto isUpper = [&](size_t i) {
        return std::isupper(static_cast<unsigned char>(field[i])) != 0;
    };
    const auto isLower = [&](size_t i) {
        return std::islower(static_cast<unsigned char>(field[i])) != 0;
    };
    std::string name = "--";
    for (size_t i = 0; i < field.size(); ++i) {
        if (i > 0 && isUpper(i)) {
            const bool startsRun = !isUpper(i - 1);
            const bool endsRun = i + 1 < field.size() && isLower(i + 1);
            // So "rowID" gives "--row-id" and "HTTPServer" gives "--http-server".
            if (startsRun || endsRun) {
                name += '-';
            }
        }
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(field[i])));
    }
    return name;
}

}  // namespace kovo
