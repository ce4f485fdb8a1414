/*
 * Maps the widget's families to names and window sizes. Any family other than medium is treated as
 * small, and names must match exactly.
 */
#include "KorvaneWidget/WidgetFamily.h"

namespace korvane {

std::string_view familyName(WidgetFamily family) {
    return family == WidgetFamily::medium ? "medium" : "small";
}

std::optional<WidgetFamily> familyFromName(std::string_view name) {
    if (name == "small") {
        return WidgetFamily::small;
    }
    if (name == "medium") {
        return WidgetFamily::medium;
    }
    return std::nullopt;
}

WidgetSize familySize(WidgetFamily family) {
    return family == WidgetFamily::medium ? WidgetSize{364, 170} : WidgetSize{170, 170};
}

}  // namespace korvane
