#include "Korvane/support/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvane {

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
        return nullptr;
    }
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

}  // namespace korvane
