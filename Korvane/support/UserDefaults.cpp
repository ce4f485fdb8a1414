#include "Korvane/support/UserDefaults.h"

#include <QCoreApplication>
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

UserDefaults::UserDefaults(const QString& file) : file_(file) {
    // Made before this object, so that it is still there when the destructor of a static
    // object (standard()) reports a write that failed.
    log();
    typing_.setSingleShot(true);
    typing_.setInterval(typingPause);
    connect(&typing_, &QTimer::timeout, this, &UserDefaults::flush);
    // The standard object outlives the application object: what waits is written before the
    // event loop and the windows are gone.
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &UserDefaults::flush);
    }
}

UserDefaults::~UserDefaults() {
    if (!typed_.isEmpty()) {
        try {
            file_.write();
        } catch (const std::exception& error) {
            log().error("cannot save the setting {}: {}", Public(typed_.toStdString()),
                        Public(error.what()));
        }
    }
}

QString UserDefaults::fileName() const {
    return file_.path();
}

bool UserDefaults::boolValue(const QString& key, bool fallback) const {
    return file_.value(key, fallback).toBool();
}

QString UserDefaults::stringValue(const QString& key, const QString& fallback) const {
    return file_.value(key, fallback).toString();
}

QVariant UserDefaults::value(const QString& key) const {
    return file_.value(key);
}

void UserDefaults::setValue(const QString& key, const QVariant& value, Write write) {
    if (file_.contains(key) && file_.value(key) == value) {
        return;
    }
    file_.set(key, value);
    logChange(key, value);
    emit changed(key);
    save(key, write);
}

void UserDefaults::remove(const QString& key, Write write) {
    if (!file_.contains(key)) {
        return;
    }
    file_.unset(key);
    log().notice("setting {} reset", Public(key.toStdString()));
    emit changed(key);
    save(key, write);
}

void UserDefaults::flush() {
    if (typed_.isEmpty()) {
        return;
    }
    const QString key = typed_;
    save(key, Write::now);
}

void UserDefaults::save(const QString& key, Write write) {
    if (write == Write::afterTyping) {
        typed_ = key;
        typing_.start();
        return;
    }
    // This write stores what waited for the pause as well.
    typing_.stop();
    typed_.clear();
    std::optional<QString> failure;
    try {
        file_.write();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    reportSave(key, failure);
    // What another writer (an editor, sed) put in the file meanwhile is what the application
    // now uses: what shows it follows.
    for (const QString& changedKey : file_.takeKeysChangedElsewhere()) {
        emit changed(changedKey);
    }
}

void UserDefaults::reportSave(const QString& key, const std::optional<QString>& failure) {
    if (!failure) {
        unsaved_.clear();
        return;
    }
    log().error("cannot save the setting {}: {}", Public(key.toStdString()),
                Public(failure->toStdString()));
    if (!unsaved_.contains(key)) {
        unsaved_.insert(key);
        emit saveFailed(key, *failure);
    }
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

}  // namespace korvane
