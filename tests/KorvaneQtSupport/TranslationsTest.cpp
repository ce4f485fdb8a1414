/*
 * Installs translation catalogs with installTranslations and reads texts back through a
 * MainWindow's sidebar model and PendingHistoryDeletion sentences. A language with its own catalog
 * replaces the source texts, and texts it lacks stay in English. Locales with no catalog in the
 * build's translations folder get the English one, whose plural forms replace the sources'.
 */
#include "KorvaneQtSupport/Translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Korvane/history/HistoryDeleter.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(Translations, CatalogReplacesTheEnglishText) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults;
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    // Reads the sidebar text at `position` under top-level row `section`; in English, (0, 0) reads
    // "History".
    const auto row = [](MainWindow& window, int section, int position) {
        auto& sidebar = window.sidebarModel();
        return sidebar.index(position, 0, sidebar.index(section, 0)).data().toString();
    };
    {
        // Built in its own block before any catalog is installed, so its sidebar shows the source
        // texts.
        MainWindow english(thread, notebooks, defaults, nullptr);
        EXPECT_EQ(row(english, 0, 0), "History");
    }
    // The test folder holds no German catalog, so nothing is installed and the result is null.
    EXPECT_EQ(installTranslations(QLocale("de_DE"), KORVANE_TEST_TRANSLATIONS_DIR), nullptr);
    const auto translator = installTranslations(QLocale("fr_FR"), KORVANE_TEST_TRANSLATIONS_DIR);
    ASSERT_NE(translator, nullptr);
    MainWindow french(thread, notebooks, defaults, nullptr);
    EXPECT_EQ(row(french, 0, 0), "Historique");
    // The French fixture has no entry for this text, so the source text is shown.
    EXPECT_EQ(row(french, 0, 1), "Statistics") << "untranslated texts stay";
}

TEST(Translations, ApplicationCatalogsAreBuiltBesideThePrograms) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KORVANE_BIN_DIR) / "translations" /
                                        "korvane_en.qm"));
}

// Locales without a catalog of their own ("C" of servers and containers, a language nobody
// translated) read the English catalog's plurals, never the sources' "(s)".
TEST(Translations, EnglishPluralsInEveryLocale) {
    const QString directory = QStringLiteral(KORVANE_BIN_DIR) + QStringLiteral("/translations");
    for (const QLocale& locale : {QLocale::c(), QLocale("de_DE"), QLocale("en_US")}) {
        SCOPED_TRACE(locale.name().toStdString());
        const auto translator = installTranslations(locale, directory);
        ASSERT_NE(translator, nullptr);
        // Run in each locale, these expect the English catalog's singular and plural forms for the
        // counts 1, 2 and 3.
        EXPECT_EQ((PendingHistoryDeletion{{"A"}, 0}).question(), "Delete 1 command from history?");
        EXPECT_EQ((PendingHistoryDeletion{{"A", "B"}, 0}).question(),
                  "Delete 2 commands from history?");
        EXPECT_EQ((PendingHistoryDeletion{{"A"}, 1}).message(),
                  "This command was also run 1 more time. You can’t undo this action.");
        EXPECT_EQ((PendingHistoryDeletion{{"A", "B"}, 3}).message(),
                  "These commands were also run 3 more times in total. You can’t undo this "
                  "action.");
        // Even for "C" and de_DE, the installed catalog reports English as its language.
        EXPECT_EQ(installedTranslationLanguage().left(2), "en");
    }
}

TEST(Translations, ALanguagesCatalogStandsOverTheEnglishOne) {
    // The French fixture translates some texts only: the rest keep the English plurals.
    QTemporaryDir both;
    // Both catalogs go into one folder, so French is picked over the English one beside it, while
    // English plurals still answer what French leaves out.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_BIN_DIR) + "/translations/korvane_en.qm",
                            both.filePath("korvane_en.qm")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_TEST_TRANSLATIONS_DIR) + "/korvane_fr.qm",
                            both.filePath("korvane_fr.qm")));
    const auto translator = installTranslations(QLocale("fr_FR"), both.path());
    ASSERT_NE(translator, nullptr);
    EXPECT_TRUE(installedTranslationLanguage().startsWith("fr"));
    EXPECT_EQ((PendingHistoryDeletion{{"A"}, 0}).question(), "Delete 1 command from history?");
}
