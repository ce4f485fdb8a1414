#pragma once

namespace korvane {

// How much width a page has: a compact page keeps only its main controls, a regular one shows
// them all. The desktop has no size class of its own, so the page's width decides; 700 pixels
// leaves a regular History page in a window of the default size and makes it compact near the
// window's minimum width.
enum class HorizontalSizeClass { compact, regular };

inline constexpr int compactWidthBelow = 700;

constexpr HorizontalSizeClass horizontalSizeClass(int width) {
    return width < compactWidthBelow ? HorizontalSizeClass::compact : HorizontalSizeClass::regular;
}

}  // namespace korvane
