#include "Korvane/support/UserDefaults.h"

#include <QDir>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

QString defaultFile() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.startsWith('/')) {
        configHome = QDir::homePath() + "/.config";
    }
    return configHome + "/korvane/Korvane.conf";
}

const Logger& log() {
    static const Logger logger(Logger::korvaneSubsystem(), "Settings");
    return logger;
}

// A switch or a number is logged with its value. A text is not, as it may name a server, a
// file or a key, and only for debugging: a typed one is stored at every key press.
void logChange(const QString& key, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            log().notice("setting {} turned {}", Public(key.toStdString()),
                         Public(value.toBool() ? "on" : "off"));
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            log().notice("setting {} changed to {}", Public(key.toStdString()),
                         Public(value.toString().toStdString()));
            return;
        default:
            log().debug("setting {} changed", Public(key.toStdString()));
    }
}

}  // namespace

UserDefaults::UserDefaults() : UserDefaults(defaultFile()) {}

UserDefaults::UserDefaults(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QString UserDefaults::fileName() const {
    return settings_->fileName();
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    return settings_->value(key, fallback).toBool();
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const {
    return settings_->value(key, fallback).toString();
}

QVariant UserDefaults::value(const QString& key) const {
    return settings_->value(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (settings_->contains(key) && settings_->value(key) == value) {
        return;
    }
    settings_->setValue(key, value);
    settings_->sync();
    logChange(key, value);
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    if (!settings_->contains(key)) {
        return;
    }
    settings_->remove(key);
    settings_->sync();
    log().notice("setting {} reset", Public(key.toStdString()));
    emit changed(key);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

}  // namespace korvane
