#include "Korvane/shell/WindowStartup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <filesystem>

#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/WizardSheet.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// A main window over a configuration folder of its own, whose login item is a stub agent's
// entry in a temporary autostart folder.
class WindowStartupTest : public ::testing::Test {
  protected:
    WindowStartupTest()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((config_ / "korvane" / "Korvane.conf").string())),
          notebooks_(config_ / "data.store"),
          loginItem_(korvane::testing::builtProgram("KorvaneStubAgent"), config_ / "autostart",
                     agentInstanceFile(std::getenv("KORVANE_CONTAINER"))) {}
    ~WindowStartupTest() override {
        // A started stub is stopped once it has written its instance file.
        if (std::filesystem::exists(config_ / "autostart") &&
            !std::filesystem::is_empty(config_ / "autostart")) {
            eventually([] {
                return std::filesystem::exists(agentInstanceFile(std::getenv("KORVANE_CONTAINER")));
            });
        }
        loginItem_.disable();
    }

    std::unique_ptr<MainWindow> openWindow() {
        auto window = std::make_unique<MainWindow>(thread_, notebooks_, defaults_, nullptr);
        window->startup().setLoginItemSwitch([this](bool enabled) {
            ++switched_;
            enabled ? loginItem_.enable() : loginItem_.disable();
        });
        window->show();
        return window;
    }
    bool autostartFolderEmpty() const {
        return !std::filesystem::exists(config_ / "autostart") ||
               std::filesystem::is_empty(config_ / "autostart");
    }

    korvane::testing::TemporaryDirectory config_;
    ServiceThread thread_;
    UserDefaults defaults_;
    ApplicationNotebooks notebooks_;
    LoginItem loginItem_;
    int switched_ = 0;
};

}  // namespace

TEST_F(WindowStartupTest, FirstRunShowsTheSheetAndLeavesTheLoginItemAlone) {
    thread_.service().saveCloudKitSyncConfiguration({.enabled = true});
    auto window = openWindow();
    WizardSheet* sheet = nullptr;
    ASSERT_TRUE(eventually([&] { return (sheet = window->findChild<WizardSheet*>()) != nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    // Neither Escape nor the title bar's close dismisses it.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->close());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(defaults_.boolValue(WindowStartup::firstTimeOpeningKey, true));

    sheet->closeButton()->click();
    EXPECT_FALSE(defaults_.boolValue(WindowStartup::firstTimeOpeningKey, true));
    QApplication::processEvents();
    EXPECT_EQ(switched_, 0);
    EXPECT_TRUE(autostartFolderEmpty());

    // The next window applies the stored configuration.
    auto next = openWindow();
    ASSERT_TRUE(eventually([&] { return switched_ == 1; }));
    EXPECT_EQ(loginItem_.status(), LoginItem::Status::enabled);
    EXPECT_EQ(next->findChild<WizardSheet*>(), nullptr);
}

TEST_F(WindowStartupTest, LaterWindowsFollowTheStoredConfiguration) {
    defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    thread_.service().saveCloudKitSyncConfiguration({.enabled = false});
    auto window = openWindow();
    ASSERT_TRUE(eventually([&] { return switched_ == 1; }));
    EXPECT_TRUE(autostartFolderEmpty());
    EXPECT_EQ(window->findChild<WizardSheet*>(), nullptr);
}
