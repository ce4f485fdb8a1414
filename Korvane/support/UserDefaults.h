#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

namespace korvane {

// The user's preferences of the application (not the shared settings of the database):
// $XDG_CONFIG_HOME/korvane/Korvane.conf. Every window of the process reads the same object,
// so a change made in one reaches the others through changed().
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

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace korvane
