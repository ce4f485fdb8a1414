#pragma once

#include <optional>
#include <string_view>

namespace korvane {

// The sizes the widget comes in: the summary alone, or the summary beside the chart.
enum class WidgetFamily { small, medium };

// "small" or "medium".
std::string_view familyName(WidgetFamily family);
// The family of a name that familyName() gives; none for any other text.
std::optional<WidgetFamily> familyFromName(std::string_view name);

// The window's size in logical pixels.
struct WidgetSize {
    int width;
    int height;
};
WidgetSize familySize(WidgetFamily family);

}  // namespace korvane
