#include "KorvaneQtSupport/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace korvane {

namespace {

// The catalog that installTranslations() put in place, while it lives.
QPointer<QTranslator>& installedTranslator() {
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
    // The sources' texts hold "(s)" plurals that only the English catalog resolves: it goes
    // first, under the catalog of the user's language, whose missing texts then fall to it.
    auto english = std::make_unique<QTranslator>();
    if (!english->load(QLocale(QLocale::English), "korvane", "_", directory)) {
        english.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    const bool own = locale.language() != QLocale::English &&
                     translator->load(locale, "korvane", "_", directory);
    if (!own) {
        if (!english) {
            return nullptr;
        }
        translator = std::move(english);
    }
    if (english) {
        QCoreApplication::installTranslator(english.get());
        // Lives and leaves the application with the catalog it stands under.
        english.release()->setParent(translator.get());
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
