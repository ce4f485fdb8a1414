#include "Korvane/shell/views/SettingNotSavedAlert.h"

#include <QCoreApplication>
#include <utility>
#include <vector>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/SearchViewModel.h"
#include "Korvane/insights/StatisticsPageModel.h"
#include "Korvane/inspector/ModelServerSettings.h"
#include "Korvane/notebooks/PlaceholdersModel.h"
#include "Korvane/shell/WindowStartup.h"
#include "Korvane/shell/views/TraySearch.h"

namespace korvane::alerts {

namespace {

// A title marked for translation below.
QString translated(const char* title) {
    return QCoreApplication::translate("SettingNotSavedAlert", title);
}

}  // namespace

QString settingTitle(const QString& key) {
    // The same words as the switches, fields and menu items that change these settings.
    static const std::vector<std::pair<QString, const char*>> titles = {
        {TraySearch::settingKey, QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Show tray icon")},
        {HistoryPaneModel::inspectorKey, QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Details")},
        {HistoryPaneModel::compactViewKey,
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Compact View")},
        {SearchViewModel::groupDuplicateCommandsKey,
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Group Duplicate Commands")},
        {SearchViewModel::hideFailedCommandsKey,
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Hide Failed Commands")},
        {PlaceholdersModel::inspectorKey,
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Placeholders")},
        {StatisticsPageModel::periodKey,
         //: The period picker of the Statistics page
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Statistics period")},
        {ModelServerSettings::endpointKey,
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Server address")},
        {ModelServerSettings::modelKey, QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Model")},
        {ModelServerSettings::keyFileKey, QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Key file")},
        {WindowStartup::firstTimeOpeningKey,
         //: The first-start setup that was finished: it shows again at the next start
         QT_TRANSLATE_NOOP("SettingNotSavedAlert", "Setup finished")},
    };
    for (const auto& [settingKey, title] : titles) {
        if (settingKey == key) {
            return translated(title);
        }
    }
    return {};
}

std::unique_ptr<QMessageBox> settingNotSaved(const QString& key, const QString& reason,
                                             QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    // A text field saves at every key press: an alert that took the focus, or blocked the
    // window, would swallow what the user goes on typing.
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Korvane");
    const QString title = settingTitle(key);
    box->setText(
        title.isEmpty()
            ? QCoreApplication::translate("SettingNotSavedAlert", "A setting could not be saved")
            //: %1 is the setting's name, as its switch or field shows it
            : QCoreApplication::translate("SettingNotSavedAlert",
                                          "The setting “%1” could not be saved")
                  .arg(title));
    box->setInformativeText(
        reason + "\n\n" +
        QCoreApplication::translate("SettingNotSavedAlert",
                                    "Your change stays in effect until you quit Korvane, and is "
                                    "saved with your next change of a setting once the file can be "
                                    "written."));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

}  // namespace korvane::alerts
