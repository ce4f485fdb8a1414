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
// application. Returns the installed translator (keep it alive), or null when no catalog fits
// the locale; the English texts then stay.
std::unique_ptr<QTranslator> installTranslations(
    const QLocale& locale, const QString& directory = translationsDirectory());

// The language of the catalog that installTranslations() installed, while that translator
// lives ("fr_FR", "en"); empty when none is loaded. The system locale alone never sets it.
QString installedTranslationLanguage();

}  // namespace korvane
