#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

namespace korvane {

// The folder of the application's message catalogs: "translations" beside the program in a
// build tree, else share/korvane/translations of the installation prefix.
QString translationsDirectory();

// Loads korvane_<locale>.qm for `locale` from `directory` and installs it in the running
// application, over the English catalog (korvane_en.qm), which gives the English plurals of
// every text the user's catalog lacks, and stands in for it in any locale that has none ("C",
// a language without a catalog). Returns the installed translator, which holds the English
// one too (keep it alive), or null when neither catalog is in `directory`; the texts of the
// sources then stay.
std::unique_ptr<QTranslator> installTranslations(
    const QLocale& locale, const QString& directory = translationsDirectory());

// The language of the catalog that installTranslations() installed, while that translator
// lives ("fr_FR", "en"); empty when none is loaded. The system locale alone never sets it.
QString installedTranslationLanguage();

}  // namespace korvane
