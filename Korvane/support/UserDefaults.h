#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <optional>

#include "KorvaneQtSupport/SettingsFile.h"

namespace korvane {

// The user's preferences of the application (not the shared settings of the database):
// $XDG_CONFIG_HOME/korvane/Korvane.conf. Every window of the process reads the same object,
// so a change made in one reaches the others through changed(). Each change writes the file
// whole (merged with what another writer put there, see SettingsFile); when it cannot be
// written, the change still holds in memory and saveFailed() says so. The changes of a field
// being typed into are written together once the typing pauses, not at every key press.
class UserDefaults : public QObject {
    Q_OBJECT

  public:
    // The file under $XDG_CONFIG_HOME (else ~/.config).
    UserDefaults();
    // Another file (tests, the screenshot program).
    explicit UserDefaults(const QString& file);
    // Writes what still waits for a pause in typing.
    ~UserDefaults() override;

    // The file's path.
    QString fileName() const;

    bool boolValue(const QString& key, bool fallback = false) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    QVariant value(const QString& key) const;

    // When a change reaches the file: at once, or, for a text being typed, once no change
    // followed for `typingPause` (and at the latest when the application quits or this object
    // goes), so that a pause writes every key press before it together.
    enum class Write { now, afterTyping };
    static constexpr std::chrono::milliseconds typingPause{500};

    // Stores `value` and emits changed(key) when it differs from the stored one.
    void setValue(const QString& key, const QVariant& value, Write write = Write::now);
    // Removes the key; emits changed(key) when it was set.
    void remove(const QString& key, Write write = Write::now);
    // Writes the changes that wait for a pause in typing now (reporting a failure as any write).
    void flush();

    // The object of this process (the file under $XDG_CONFIG_HOME), created on first use.
    static UserDefaults& standard();

  signals:
    // Also for a key that another writer (an editor) changed in the file, once a write here
    // merged it into what this object holds.
    void changed(const QString& key);
    // The file could not be written after a change of `key` (`reason`, the system's words);
    // the file keeps what it held. Emitted once for each key until a write succeeds again, so
    // that a text typed into a field reports its first failed keystroke only; the next write
    // that succeeds stores every change held in memory.
    void saveFailed(const QString& key, const QString& reason);

  private:
    // Writes the file now, or after the typing pause, for a change of `key`.
    void save(const QString& key, Write write);
    // After the file was written for a change of `key`, or failed to be (`failure`).
    void reportSave(const QString& key, const std::optional<QString>& failure);

    SettingsFile file_;
    QTimer typing_;
    // The last key whose write waits for the typing pause; empty when none waits.
    QString typed_;
    // The keys whose failed save was reported since the last write that succeeded.
    QSet<QString> unsaved_;
};

}  // namespace korvane
