/*
 * Keeps the widget's family and position in a settings file under the user's config folder, and
 * its start at login as a file in the autostart folder. Each setter compares with the stored value
 * and writes only on a change. The entry file is built from a name, a description and the program
 * path, then written and committed.
 */
#include "KorvaneWidget/WidgetSettings.h"

#include <QStandardPaths>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane {
namespace {

constexpr const char* familyKey = "family";
constexpr const char* positionKey = "position";

QString standardFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/korvane/KorvaneWidget.conf";
}

}  // namespace

WidgetSettings::WidgetSettings()
    : WidgetSettings(standardFile(), autostart::autostartDirectory()) {}

WidgetSettings::WidgetSettings(const QString& file, std::filesystem::path autostartFolder)
    : settings_(file), autostartFolder_(std::move(autostartFolder)) {}

WidgetFamily WidgetSettings::family() const {
    // A missing value or an unknown name gives no family, and the fallback is small.
    return familyFromName(settings_.value(familyKey).toString().toStdString())
        .value_or(WidgetFamily::small);
}

bool WidgetSettings::setFamily(WidgetFamily family) {
    const QString name = QString::fromUtf8(familyName(family).data());
    if (settings_.value(familyKey) == name) {
        return false;
    }
    settings_.setValue(familyKey, name);
    return true;
}

std::optional<QPoint> WidgetSettings::position() const {
    const QVariant value = settings_.value(positionKey);
    // A missing value, or one that cannot become a point, reads as no position.
    if (!value.isValid() || !value.canConvert<QPoint>()) {
        return std::nullopt;
    }
    return value.toPoint();
}

bool WidgetSettings::setPosition(QPoint position) {
    if (settings_.value(positionKey) == QVariant(position)) {
        return false;
    }
    settings_.setValue(positionKey, position);
    return true;
}

std::filesystem::path WidgetSettings::autostartEntry() const {
    return autostartFolder_ / autostart::widgetEntryFileName;
}

bool WidgetSettings::keepsOnDesktop() const {
    std::error_code error;
    // Through the error_code overload, a failed check returns false instead of throwing, so an
    // unreadable folder counts as no entry.
    return std::filesystem::exists(autostartEntry(), error);
}

void WidgetSettings::setKeepsOnDesktop(bool keep, const std::filesystem::path& program) {
    if (!keep) {
        std::error_code error;
        // Removing an entry that does not exist sets no error, so turning the widget off twice
        // succeeds.
        std::filesystem::remove(autostartEntry(), error);
        if (error) {
            throw FileSystemError("Cannot remove “" + autostartEntry().string() +
                                  "”: " + error.message() + ".");
        }
        return;
    }
    const std::string text = autostart::entry("Korvane Shell Activity",
                                              "Today's shell activity on the desktop", program);
    // The folder is created first, so a user without an autostart folder can still keep the
    // widget.
    paths::createPrivateDirectories(autostartFolder_);
    AtomicFile file(autostartEntry());
    file.write(text);
    file.commit();
}

}  // namespace korvane
