#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>

namespace {

// Qt's own settings (its file dialog keeps its last folder there) go into the configuration
// folder of the test that writes them. Two tests, so that the one run second in a process
// shows whether the folder Qt found for the first was kept.
void expectQtsSettingsInTheTestsFolder() {
    QSettings settings(QSettings::UserScope, "QtProject");
    settings.setValue("probe", 1);
    settings.sync();
    EXPECT_EQ(QFileInfo(settings.fileName()).absolutePath().toStdString(),
              QFileInfo(qEnvironmentVariable("XDG_CONFIG_HOME")).absoluteFilePath().toStdString());
}

}  // namespace

TEST(QtSettingsFolder, IsTheFirstTestsOwn) {
    expectQtsSettingsInTheTestsFolder();
}

TEST(QtSettingsFolder, IsTheSecondTestsOwn) {
    expectQtsSettingsInTheTestsFolder();
}
