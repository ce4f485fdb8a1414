#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <utility>

namespace korvane {

// A file of settings in the INI format of QSettings, so that the files written before, and by
// hand, read as they always did: read at start, held in memory, and written whole.
//
// Another writer (the user with an editor, sed, another process of ours) may change the file
// while this one runs. Each write reads the file again and keeps every key as that file has
// it, except the keys this object changed since its last write that succeeded: those take this
// object's values. So a hand edit survives the next change made here, and this object's memory
// takes the other writer's values.
//
// QSettings itself is not used to write. In Qt 6.4 it puts its new file in place even when the
// flush of its last bytes failed, and reports no error: a full disk or a file-size limit left
// an empty or cut-off file where the user's settings were. Here the file is written through
// AtomicFile, which keeps the old file whole until the new one is complete and says why a
// write failed. A settings file that is a symbolic link is written where the link points, also
// when its target does not exist yet, so that the link stays.
class SettingsFile {
  public:
    // Reads `path`; a file that is missing or cannot be read holds no settings.
    explicit SettingsFile(QString path);

    const QString& path() const { return path_; }

    bool contains(const QString& key) const { return values_.contains(key); }
    QVariant value(const QString& key, const QVariant& fallback = {}) const {
        return values_.value(key, fallback);
    }

    // Sets or removes `key` in memory, then writes the file. Throws FileSystemError when the
    // file cannot be written: the file keeps what it held, the value stays set in memory, and
    // the next write stores it too.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Sets or removes `key` in memory only; a later write() stores it.
    void set(const QString& key, const QVariant& value);
    void unset(const QString& key);
    // Whether a change made here waits for a write that succeeds.
    bool hasUnwrittenChanges() const { return !unwritten_.isEmpty(); }

    // Merges the file as it is now with the changes made here since the last write that
    // succeeded (see above), and writes the result. Throws FileSystemError as setValue() does,
    // and also when the file is read-only (no write permission, or a mode without any write
    // bit, which is the user's wish even for root): it is then left as it is, not replaced.
    // A file that exists keeps its mode; a new one is private to the user (0600).
    void write();
    // The keys whose values the writes since the last call took from another writer (set,
    // changed or removed there), so that what shows them can follow.
    QSet<QString> takeKeysChangedElsewhere() { return std::exchange(changedElsewhere_, {}); }

  private:
    QString path_;
    QVariantMap values_;
    // The keys set or removed here since the last write that succeeded.
    QSet<QString> unwritten_;
    QSet<QString> changedElsewhere_;
};

// The text of `values` in the INI format, as QSettings reads it: every value comes back as
// it would from a file that QSettings wrote itself.
QByteArray iniText(const QVariantMap& values);

}  // namespace korvane
