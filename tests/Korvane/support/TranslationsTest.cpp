/*
 * Tests that an installed translation catalog changes the texts of windows built afterwards.
 * installTranslations takes a locale and a catalog folder and returns the translator it installed,
 * or null, as it does for de_DE here. The test reads sidebar rows before and after installing:
 * texts the catalog has are replaced, and the others keep their English form. A second test checks
 * that the built catalogs sit in a translations folder beside the binaries.
 */
#include "Korvane/support/Translations.h"

#include <gtest/gtest.h>

#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(Translations, CatalogReplacesTheEnglishText) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults;
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    // Returns the text of the row at position inside the top-level sidebar section at index
    // section.
    const auto row = [](MainWindow& window, int section, int position) {
        auto& sidebar = window.sidebarModel();
        return sidebar.index(position, 0, sidebar.index(section, 0)).data().toString();
    };
    {
        MainWindow english(thread, notebooks, defaults, nullptr);
        EXPECT_EQ(row(english, 0, 0), "History");
    }
    EXPECT_EQ(installTranslations(QLocale("de_DE"), KORVANE_TEST_TRANSLATIONS_DIR), nullptr);
    const auto translator = installTranslations(QLocale("fr_FR"), KORVANE_TEST_TRANSLATIONS_DIR);
    ASSERT_NE(translator, nullptr);
    // This window is built after the French translator is installed, so its texts are looked up
    // through it.
    MainWindow french(thread, notebooks, defaults, nullptr);
    EXPECT_EQ(row(french, 0, 0), "Historique");
    EXPECT_EQ(row(french, 0, 1), "Statistics") << "untranslated texts stay";
}

TEST(Translations, ApplicationCatalogsAreBuiltBesideThePrograms) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KORVANE_BIN_DIR) / "translations" /
                                        "korvane_en.qm"));
}
