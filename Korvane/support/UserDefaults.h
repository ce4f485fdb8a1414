#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <optional>

#include "KorvaneQtSupport/SettingsFile.h"

namespace korvane {

// The user's preferences of the application (not the shared settings of the database):
// $XDG_CONFIG_HOME/korvane/Korvane.conf. Every window of the process reads the same object,
// so a change made in one reaches the others through changed(). Each change writes the file
// whole; when it cannot be written, the change still holds in memory and saveFailed() says so.
class UserDefaults : public QObject {
    Q_OBJECT

  public:
    // The file under $XDG_CONFIG_HOME (else ~/.config).
    UserDefaults();
    // Another file (tests, the screenshot program).
    explicit UserDefaults(const QString& file);

    // The file's path.
    QString fileName() const;

    bool boolValue(const QString& key, bool fallback = false) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    QVariant value(const QString& key) const;
    // Stores `value` and emits changed(key) when it differs from the stored one.
    void setValue(const QString& key, const QVariant& value);
    // Removes the key; emits changed(key) when it was set.
    void remove(const QString& key);

    // The object of this process (the file under $XDG_CONFIG_HOME), created on first use.
    static UserDefaults& standard();

  signals:
    void changed(const QString& key);
    // The file could not be written after a change of `key` (`reason`, the system's words);
    // the file keeps what it held. Emitted once for each key until a write succeeds again, so
    // that a text typed into a field reports its first failed keystroke only; the next write
    // that succeeds stores every change held in memory.
    void saveFailed(const QString& key, const QString& reason);

  private:
    // After the file was written for a change of `key`, or failed to be (`failure`).
    void reportSave(const QString& key, const std::optional<QString>& failure);

    SettingsFile file_;
    // The keys whose failed save was reported since the last write that succeeded.
    QSet<QString> unsaved_;
};

}  // namespace korvane
