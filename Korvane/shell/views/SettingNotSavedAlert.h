#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

namespace korvane::alerts {

// The name under which the user meets the setting stored under `key` (the label of its
// switch, field or menu item); empty for a key the user never sets by name.
QString settingTitle(const QString& key);

// The alert of a setting whose change could not be written (`reason`, the system's words):
// it names the setting and says that the change holds until Quit and is saved with the next
// change once the file can be written. Over `parent`, neither modal nor taking the focus, so
// that typing goes on where it was; plain text, one "OK".
std::unique_ptr<QMessageBox> settingNotSaved(const QString& key, const QString& reason,
                                             QWidget* parent);

}  // namespace korvane::alerts
