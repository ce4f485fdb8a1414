#include "Screenshots/ScreenshotEnvironment.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <cstdlib>
#include <ctime>

namespace korvane::screenshots {

void prepareEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ::unsetenv("QT_FONT_DPI");
    ::setenv("TZ", "UTC", 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LANGUAGE");
    ::tzset();
    // The fonts of the test environment alone, whatever else the machine has: its monospace
    // family, its fallback for a script DejaVu lacks.
    ::setenv("FONTCONFIG_FILE", KORVANE_SCREENSHOT_FONTS, 1);
}

void prepareApplication() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}) {
        QFontDatabase::addApplicationFont(file);
    }
    QFont font("DejaVu Sans", 10);
    QApplication::setFont(font);
    // A caret that blinks would be drawn or not by the time the scene took: where a field has
    // the focus, its caret is always drawn.
    QApplication::setCursorFlashTime(0);
}

}  // namespace korvane::screenshots
