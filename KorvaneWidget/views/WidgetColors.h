#pragma once

#include <QColor>

// The fixed colours of the widget's marks: they carry meaning (success, the rest, a streak),
// so they stay the same in light and dark palettes.
namespace korvane::widgetcolors {

inline QColor succeeded() {
    return QColor(0x0a, 0x84, 0xff);  // blue
}
inline QColor other() {
    return QColor(0xff, 0x9f, 0x0a);  // orange
}
// Runs without an exit code, as the statistics draw them: neither success nor failure.
inline QColor noExitCode() {
    return QColor(0x8e, 0x8e, 0x93);  // grey
}
inline QColor success() {
    return QColor(0x30, 0xc0, 0x55);  // green
}
inline QColor streak() {
    return other();
}

}  // namespace korvane::widgetcolors
