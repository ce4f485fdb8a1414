#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <set>
#include <string>

// The application's tests see the fonts that scripts/setup.sh installs and no others, however
// many more the machine has (a monospace family of its own changes where a long text wraps):
// the families (besides the generic names that Qt always lists), and what the application's and
// the fixed-pitch font resolve to.
TEST(TestFonts, AreOnlyThoseTheScriptsInstall) {
    std::set<std::string> families;
    for (const QString& family : QFontDatabase::families()) {
        families.insert(family.toStdString());
    }
    for (const char* generic : {"Sans Serif", "Serif", "Monospace"}) {
        families.erase(generic);
    }
    EXPECT_EQ(families, (std::set<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
                                               "Noto Color Emoji"}));
    EXPECT_EQ(QFontInfo(QApplication::font()).family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString(),
              "DejaVu Sans Mono");
}
