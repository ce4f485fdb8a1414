/*
 * Finds the catalog folder, installs a catalog in the application, and records it in a static
 * QPointer so that its language can be asked for later.
 */
#include "Korvane/support/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace korvane {

namespace {

// The catalog that installTranslations() put in place, while it lives.
QPointer<QTranslator>& installedTranslator() {
    // A QPointer turns null when the caller destroys the translator, so the language reads as
    // empty after that.
    static QPointer<QTranslator> translator;
    return translator;
}

}  // namespace

QString translationsDirectory() {
    const QDir programs(QCoreApplication::applicationDirPath());
    if (programs.exists("translations")) {
        return programs.filePath("translations");
    }
    return QDir::cleanPath(programs.filePath("../share/korvane/translations"));
}

std::unique_ptr<QTranslator> installTranslations(const QLocale& locale, const QString& directory) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, "korvane", "_", directory)) {
        // The new translator is freed here, and any catalog installed earlier stays recorded.
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    installedTranslator() = translator.get();
    return translator;
}

QString installedTranslationLanguage() {
    const QPointer<QTranslator>& translator = installedTranslator();
    return translator ? translator->language() : QString();
}

}  // namespace korvane
