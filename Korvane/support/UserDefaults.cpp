#include "Korvane/support/UserDefaults.h"

#include <QDir>

namespace korvane {

namespace {

QString defaultFile() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.startsWith('/')) {
        configHome = QDir::homePath() + "/.config";
    }
    return configHome + "/korvane/Korvane.conf";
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
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    if (!settings_->contains(key)) {
        return;
    }
    settings_->remove(key);
    settings_->sync();
    emit changed(key);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

}  // namespace korvane
