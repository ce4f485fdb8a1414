#include "Korvane/shell/WindowStartup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "Korvane/onboarding/views/WizardView.h"
#include "Korvane/preferences/PreferencesViewModel.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "Korvane/shell/views/ApplicationWindows.h"
#include "Korvane/shell/views/MainWindow.h"
#include "Korvane/shell/views/SyncIndicator.h"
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

    std::unique_ptr<MainWindow> openWindow() { return openWindow(defaults_); }
    // A window over `defaults`: a fresh object over the same file is the next start's.
    std::unique_ptr<MainWindow> openWindow(UserDefaults& defaults, Clock& clock = Clock::system()) {
        auto window = std::make_unique<MainWindow>(thread_, notebooks_, defaults, nullptr, clock);
        window->startup().setLoginItemSwitch([this](bool enabled) {
            ++switched_;
            enabled ? loginItem_.enable() : loginItem_.disable();
        });
        window->setWizardOptions(
            {.model = {.loginItem = {[this](bool) { ++wizardSwitched_; },
                                     [] { return LoginItem::Status::enabled; }, [] {}},
                       .clock = &clock_},
             .animated = false,
             .shell = Shell::zsh,
             .toolDirectory = [] { return std::string("/usr/bin"); }});
        window->show();
        return window;
    }
    // Goes through the wizard to its ready page and presses "Done".
    void finishWizard(WizardView& wizard) {
        for (int page = 0; page < 3; ++page) {
            wizard.forwardButton()->click();
        }
        ASSERT_TRUE(eventually([&] {
            clock_.advance(std::chrono::milliseconds(100));
            return wizard.forwardButton()->isEnabled();
        }));
        wizard.forwardButton()->click();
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
    ManualClock clock_;
    int switched_ = 0;
    std::atomic<int> wizardSwitched_ = 0;
};

}  // namespace

TEST_F(WindowStartupTest, FirstRunShowsTheWizardUntilItsDone) {
    thread_.service().saveCloudKitSyncConfiguration({.enabled = true});
    auto window = openWindow();
    WizardView* wizard = nullptr;
    ASSERT_TRUE(eventually([&] { return (wizard = window->findChild<WizardView*>()) != nullptr; }));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->windowModality(), Qt::WindowModal);
    EXPECT_EQ(wizard->model().currentStep(), WizardStep::hello);

    // Neither Escape nor the title bar's close dismisses it.
    QTest::keyClick(wizard, Qt::Key_Escape);
    EXPECT_FALSE(wizard->close());
    EXPECT_TRUE(wizard->isVisible());

    // A window opened meanwhile shows no second wizard, and leaves the login item to it.
    auto second = openWindow();
    QApplication::processEvents();
    EXPECT_EQ(second->findChild<WizardView*>(), nullptr);
    second.reset();

    EXPECT_TRUE(defaults_.boolValue(WindowStartup::firstTimeOpeningKey, true));
    finishWizard(*wizard);
    EXPECT_FALSE(defaults_.boolValue(WindowStartup::firstTimeOpeningKey, true));
    EXPECT_TRUE(eventually([&] { return window->findChild<WizardView*>() == nullptr; }));
    EXPECT_EQ(switched_, 0);
    EXPECT_EQ(wizardSwitched_, 1);
    EXPECT_TRUE(autostartFolderEmpty());
    window.reset();

    // The next start applies the stored configuration instead.
    UserDefaults restarted(defaults_.fileName());
    auto next = openWindow(restarted);
    ASSERT_TRUE(eventually([&] { return switched_ == 1; }));
    EXPECT_EQ(loginItem_.status(), LoginItem::Status::enabled);
    EXPECT_EQ(next->findChild<WizardView*>(), nullptr);
}

TEST_F(WindowStartupTest, QuittingBeforeDoneShowsTheWizardAgainFromTheStart) {
    auto window = openWindow();
    WizardView* wizard = nullptr;
    ASSERT_TRUE(eventually([&] { return (wizard = window->findChild<WizardView*>()) != nullptr; }));
    wizard->forwardButton()->click();
    wizard->forwardButton()->click();
    wizard->forwardButton()->click();
    EXPECT_EQ(wizard->model().currentStep(), WizardStep::finish);
    window.reset();  // the application quits
    EXPECT_FALSE(WizardView::isOpen());

    UserDefaults restarted(defaults_.fileName());
    EXPECT_TRUE(restarted.boolValue(WindowStartup::firstTimeOpeningKey, true));
    auto next = openWindow(restarted);
    ASSERT_TRUE(eventually([&] { return (wizard = next->findChild<WizardView*>()) != nullptr; }));
    EXPECT_EQ(wizard->model().currentStep(), WizardStep::hello);
}

TEST_F(WindowStartupTest, QuitEndsTheApplicationWhileTheWizardIsOpen) {
    auto window = openWindow();
    ASSERT_TRUE(eventually([&] { return window->findChild<WizardView*>() != nullptr; }));
    const ApplicationWindows::Options options;
    QTimer::singleShot(0, [&options] { options.quit(); });
    // Bound to the test: fired in a later test, outside this loop, the exit would stay pending
    // and end every later menu's and dialog's loop at once.
    const QObject watchdog;
    QTimer::singleShot(5000, &watchdog, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

// Sync switched on without a store, by the wizard's "Done" or by the settings' switch: the open
// window shows "Sync is not set up" at once, not at its next refresh (its clock never moves).
TEST_F(WindowStartupTest, TheWindowShowsThatSyncIsNotSetUpAsSoonAsItIsSwitchedOn) {
    std::filesystem::remove(syncStoreFile());
    ManualClock windowClock;
    const auto noticeShown = [](const MainWindow& window) {
        return window.syncIndicator()->notSetUpNotice()->isVisible();
    };
    {
        SCOPED_TRACE("the wizard");
        thread_.service().saveCloudKitSyncConfiguration({.enabled = false});
        auto window = openWindow(defaults_, windowClock);
        WizardView* wizard = nullptr;
        ASSERT_TRUE(
            eventually([&] { return (wizard = window->findChild<WizardView*>()) != nullptr; }));
        ASSERT_TRUE(korvane::testing::drain(thread_, window.get()));
        EXPECT_FALSE(noticeShown(*window));
        finishWizard(*wizard);  // the background process is on unless switched off
        EXPECT_TRUE(eventually([&] { return window->findChild<WizardView*>() == nullptr; }));
        EXPECT_TRUE(eventually([&] { return noticeShown(*window); }));
    }
    {
        SCOPED_TRACE("the settings");
        thread_.service().saveCloudKitSyncConfiguration({.enabled = false});
        auto window = openWindow(defaults_, windowClock);
        ASSERT_TRUE(korvane::testing::drain(thread_, window.get()));
        EXPECT_FALSE(noticeShown(*window));
        PreferencesViewModel preferences(thread_, loginItem_);
        preferences.load();
        ASSERT_TRUE(eventually([&] { return preferences.isLoaded(); }));
        preferences.setBackgroundProcessEnabled(true);
        EXPECT_TRUE(eventually([&] { return noticeShown(*window); }));
    }
}

TEST_F(WindowStartupTest, LaterWindowsFollowTheStoredConfiguration) {
    defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    thread_.service().saveCloudKitSyncConfiguration({.enabled = false});
    auto window = openWindow();
    ASSERT_TRUE(eventually([&] { return switched_ == 1; }));
    EXPECT_TRUE(autostartFolderEmpty());
    EXPECT_EQ(window->findChild<WizardView*>(), nullptr);
}

// With sync on, an agent that ended while a window is open is started again at the window's
// next refresh of its counts and indicator.
TEST_F(WindowStartupTest, AnOpenWindowStartsAnAgentThatEnded) {
    defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    thread_.service().saveCloudKitSyncConfiguration({.enabled = true});
    thread_.service().saveHistory(HistoryItem("ID-1", 1, "ls", dateNow(), "/tmp", "S-1", "user",
                                              "host", 0, "/tmp", 1, "zsh"));
    const std::filesystem::path storeFile = syncStoreFile();
    std::filesystem::create_directories(storeFile.parent_path());
    std::ofstream(storeFile) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
    const std::filesystem::path container = std::getenv("KORVANE_CONTAINER");
    const auto starts = [&] {
        std::ifstream stream(container / "stub-agent.log");
        size_t count = 0;
        for (std::string line; std::getline(stream, line);) {
            count += line.starts_with("started ");
        }
        return count;
    };
    ManualClock clock;
    auto window = openWindow(defaults_, clock);
    // Wait for the start, its log line and its process number written whole.
    std::optional<int> pid;
    ASSERT_TRUE(eventually([&] {
        pid = korvane::testing::processNumberIn(agentInstanceFile(container));
        return switched_ == 1 && loginItem_.agentRuns() && starts() == 1u && pid;
    })) << "started "
        << starts() << " times";
    ::kill(*pid, SIGKILL);
    ASSERT_TRUE(eventually([&] { return !loginItem_.agentRuns(); }));

    // The next refresh, 30 seconds on.
    ASSERT_TRUE(eventually([&] {
        clock.advance(std::chrono::seconds(2));
        return starts() == 2 && loginItem_.agentRuns();
    }));
    EXPECT_GE(switched_, 2);
    std::filesystem::remove(storeFile);
}
