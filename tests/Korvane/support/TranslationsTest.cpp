#include "Korvane/support/Translations.h"

#include <gtest/gtest.h>

#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/storage/DataService.h"

using namespace korvane;

TEST(Translations, CatalogReplacesTheEnglishText) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults;
    {
        MainWindow english(thread, defaults, nullptr);
        EXPECT_EQ(english.sidebar()->item(0)->text(), "History");
    }
    EXPECT_EQ(installTranslations(QLocale("de_DE"), KORVANE_TEST_TRANSLATIONS_DIR), nullptr);
    const auto translator = installTranslations(QLocale("fr_FR"), KORVANE_TEST_TRANSLATIONS_DIR);
    ASSERT_NE(translator, nullptr);
    MainWindow french(thread, defaults, nullptr);
    EXPECT_EQ(french.sidebar()->item(0)->text(), "Historique");
    EXPECT_EQ(french.sidebar()->item(1)->text(), "Statistics") << "untranslated texts stay";
}

TEST(Translations, ApplicationCatalogsAreBuiltBesideThePrograms) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KORVANE_BIN_DIR) / "translations" /
                                        "korvane_en.qm"));
}
