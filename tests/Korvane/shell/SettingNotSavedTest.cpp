// A setting changed on a full disk: the user is told, once for each setting, which setting was
// not saved and why; the change holds, the file keeps what it held, and the next change once
// there is room saves everything.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/history/HistoryPaneModel.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/ModelServerSettings.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/ApplicationWindows.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvane;
using korvane::testing::eventually;
using korvane::testing::visibleMessageBoxes;

namespace {

using korvane::testing::readTextFile;

class SettingNotSavedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!disk_.mounted()) {
            GTEST_SKIP() << *disk_.mountFailure();
        }
        defaults_ = std::make_unique<UserDefaults>(QString::fromStdString(file().string()));
        defaults_->setValue(WindowStartup::firstTimeOpeningKey, false);
        notebooks_ = std::make_unique<ApplicationNotebooks>(folder_ / "data.store");
        ApplicationWindows::Options options;
        options.trayAvailable = [] { return false; };
        options.quit = [] {};
        windows_ = std::make_unique<ApplicationWindows>(thread_, *notebooks_, *defaults_, nullptr,
                                                        options);
        QObject::connect(windows_.get(), &ApplicationWindows::windowOpened, [](MainWindow* window) {
            window->startup().setLoginItemSwitch([](bool) {});
        });
    }

    void TearDown() override {
        windows_.reset();
        notebooks_.reset();
    }

    std::filesystem::path file() const { return disk_ / "Korvane.conf"; }

    // The one alert shown, once it is up.
    QMessageBox* alert() {
        EXPECT_TRUE(eventually([] { return !visibleMessageBoxes().empty(); }));
        const auto alerts = visibleMessageBoxes();
        EXPECT_EQ(alerts.size(), 1u);
        return alerts.empty() ? nullptr : alerts.front();
    }

    korvane::testing::SmallFileSystem disk_{256 * 1024};
    korvane::testing::TemporaryDirectory folder_;
    ServiceThread thread_{std::make_unique<DataService>()};
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<ApplicationNotebooks> notebooks_;
    std::unique_ptr<ApplicationWindows> windows_;
};

}  // namespace

TEST_F(SettingNotSavedTest, EachSettingThatCannotBeSavedIsToldOnceAndHoldsUntilThereIsRoom) {
    MainWindow* window = windows_->newWindow();
    QAction* compactView = window->historyPane()->compactViewAction();
    const std::string before = readTextFile(file());
    disk_.fill();

    compactView->trigger();
    QMessageBox* told = alert();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(), "The setting “Compact View” could not be saved");
    EXPECT_NE(told->informativeText().indexOf("No space left on device"), -1)
        << told->informativeText().toStdString();
    EXPECT_NE(told->informativeText().indexOf(QString::fromStdString(file().string())), -1);
    EXPECT_TRUE(compactView->isChecked());
    EXPECT_TRUE(defaults_->boolValue(HistoryPaneModel::compactViewKey));
    told->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(eventually([] { return visibleMessageBoxes().empty(); }));

    // The same setting again: the user knows already.
    compactView->trigger();
    compactView->trigger();
    QTest::qWait(50);
    EXPECT_TRUE(visibleMessageBoxes().empty());

    // A typed address: one alert for the field, not one for each key press.
    windows_->showSettings();
    SettingsWindow& settings = windows_->settingsWindow();
    settings.tabs().setCurrentWidget(&settings.preferencesPage());
    ASSERT_TRUE(eventually([&] { return settings.preferences().isLoaded(); }));
    QLineEdit* address = settings.preferencesPage().endpointField();
    QApplication::setActiveWindow(&settings);
    address->setFocus();
    QTest::keyClicks(address, "http://127.0.0.1:8080/v1");
    told = alert();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->text(), "The setting “Server address” could not be saved");
    // Typing goes on in the field: the alert neither blocks the window nor takes the focus.
    EXPECT_FALSE(told->isModal());
    EXPECT_EQ(QApplication::focusWidget(), address);
    EXPECT_EQ(defaults_->stringValue(ModelServerSettings::endpointKey), "http://127.0.0.1:8080/v1");
    told->button(QMessageBox::Ok)->click();

    EXPECT_EQ(readTextFile(file()), before);

    // With room again, the next change saves every change held.
    disk_.free();
    compactView->trigger();
    QTest::qWait(50);
    EXPECT_TRUE(visibleMessageBoxes().empty());
    const UserDefaults reread(QString::fromStdString(file().string()));
    EXPECT_FALSE(reread.boolValue(HistoryPaneModel::compactViewKey, true));
    EXPECT_EQ(reread.stringValue(ModelServerSettings::endpointKey), "http://127.0.0.1:8080/v1");
    EXPECT_FALSE(reread.boolValue(WindowStartup::firstTimeOpeningKey, true));
}
