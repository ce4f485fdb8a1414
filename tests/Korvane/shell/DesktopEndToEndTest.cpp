// The application on a real (virtual) X display: its tray icon docks in a system tray, also one
// that appears after the application, its menu opens and its search popup closes on Open, and `kovo
// search-ui` brings the running window forward with the search. The display is Xvfb, the tray our
// own small XEmbed tray (KorvaneTrayHost), the input xdotool and the clipboard is read back with
// xclip. Time-outs are generous: this is not a timed test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Korvane/shell/WindowStartup.h"
#include "Korvane/support/UserDefaults.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::runProcess;
using korvane::testing::ScopedEnvironment;
using korvane::testing::SpawnedProcess;

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

class DesktopEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xclip"}) {
            if (!std::filesystem::exists(program)) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        // The display's number comes back on the server's standard output once it listens.
        xvfb_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten",
                                               "tcp", "-screen", "0", "1280x800x24"},
                      "/dev/null", folder_ / "xvfb");
        ASSERT_TRUE(waitFor([&] { return xvfb_->standardOutput().ends_with("\n"); }))
            << xvfb_->standardError();
        display_.emplace("DISPLAY", ":" + trimmed(xvfb_->standardOutput()));
        // No session bus: Qt then uses the X11 tray protocol, which the tray below speaks.
        noBus_.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        std::filesystem::create_directories(folder_ / "runtime");
        std::filesystem::permissions(folder_ / "runtime", std::filesystem::perms::owner_all);
        runtime_.emplace("XDG_RUNTIME_DIR", (folder_ / "runtime").string());

        // Past the first-start sheet, which would take the window's focus.
        korvane::UserDefaults defaults;
        defaults.setValue(korvane::WindowStartup::firstTimeOpeningKey, false);
    }

    void TearDown() override {
        if (application_) {
            application_->kill(SIGTERM);
            application_->wait();
        }
    }

    void startTray() {
        tray_.emplace(std::vector<std::string>{builtProgram("KorvaneTrayHost").string()},
                      "/dev/null", folder_ / "tray");
        ASSERT_TRUE(waitFor([&] { return reported("ready").has_value(); }))
            << tray_->standardError();
    }

    void startApplication() {
        application_.emplace(std::vector<std::string>{builtProgram("korvane").string()},
                             "/dev/null", folder_ / "korvane");
    }

    // The application's main window once it is shown.
    std::string mainWindow() {
        std::string window;
        EXPECT_TRUE(waitFor([&] {
            const auto found =
                runProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^Korvane$"});
            window = trimmed(found.standardOutput);
            return found.status == 0 && !window.empty() && window.find('\n') == std::string::npos;
        })) << window;
        return window;
    }

    // Runs xdotool (or another X client) on the test's display; its trimmed output.
    std::string x(const std::vector<std::string>& arguments) {
        const auto result = runProcess(arguments);
        EXPECT_EQ(result.status, 0)
            << arguments[0] << " " << arguments[1] << ": " << result.standardError;
        return trimmed(result.standardOutput);
    }

    // The windows the tray reported with `kind` ("ready", "docked", "popup", "unmapped"), in
    // the order reported.
    std::vector<std::string> reportedAll(const std::string& kind) const {
        std::vector<std::string> windows;
        if (!tray_) {
            return windows;
        }
        const std::string output = tray_->standardOutput();
        const std::regex line(kind + " ([0-9]+)\n");
        for (auto match = std::sregex_iterator(output.begin(), output.end(), line);
             match != std::sregex_iterator(); ++match) {
            windows.push_back((*match)[1].str());
        }
        return windows;
    }

    // The first window the tray reported with `kind`, if any.
    std::optional<std::string> reported(const std::string& kind) const {
        const auto windows = reportedAll(kind);
        return windows.empty() ? std::nullopt : std::optional(windows.front());
    }

    korvane::testing::TemporaryDirectory folder_;
    std::optional<SpawnedProcess> xvfb_;
    std::optional<ScopedEnvironment> display_;
    std::optional<ScopedEnvironment> noBus_;
    std::optional<ScopedEnvironment> runtime_;
    ScopedEnvironment platform_{"QT_QPA_PLATFORM", "xcb"};
    std::optional<SpawnedProcess> tray_;
    std::optional<SpawnedProcess> application_;
};

TEST_F(DesktopEndToEndTest, TheTrayIconDocksItsMenuOpensAndSearchUIBringsTheWindowForward) {
    ASSERT_NO_FATAL_FAILURE(startTray());
    startApplication();
    ASSERT_TRUE(waitFor([&] { return reported("docked").has_value(); }))
        << "the tray icon never docked; korvane said: " << application_->standardError();
    const std::string icon = *reported("docked");

    // The context menu: a right click on the icon maps a popup window.
    x({"/usr/bin/xdotool", "mousemove", "--window", icon, "8", "8", "click", "3"});
    ASSERT_TRUE(waitFor([&] { return reported("popup").has_value(); }))
        << "no menu opened: " << tray_->standardOutput();
    x({"/usr/bin/xdotool", "key", "Escape"});

    // The main window, then the focus somewhere else, so that bringing it forward shows.
    const std::string window = mainWindow();
    ASSERT_FALSE(HasFailure());
    x({"/usr/bin/xdotool", "windowfocus", "--sync", *reported("ready")});
    // The pointer then rests on the window, as a user's would. Without a window manager, X
    // takes a request for the focus only with a time later than the last change of focus, and
    // the application's time is that of the last event it received.
    x({"/usr/bin/xdotool", "mousemove", "--window", window, "300", "300"});

    // kovo hands the search to the desktop's opener, which hands it to the application.
    const auto bin = folder_ / "bin";
    std::filesystem::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nexec '" << builtProgram("korvane").string() << "' \"$1\"\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const auto searched = korvane::testing::runKovo(
        {"search-ui", "git"}, {.environment = {{"PATH", bin.string() + ":" + getenv("PATH")}}});
    ASSERT_EQ(searched.status, 0) << searched.standardError;
    EXPECT_TRUE(waitFor([&] {
        return trimmed(runProcess({"/usr/bin/xdotool", "getwindowfocus"}).standardOutput) == window;
    })) << "the window did not come forward";

    // What the window's search field holds, read through the clipboard as a user would copy it.
    EXPECT_TRUE(waitFor([&] {
        x({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+f", "ctrl+a", "ctrl+c"});
        return runProcess({"/usr/bin/xclip", "-o", "-selection", "clipboard"}).standardOutput ==
               "git";
    })) << "the search field does not show git";
}

// A panel started after the application (a session whose tray comes up late, a panel
// restarted): the icon docks there once it appears, and the search popup goes away on Open.
TEST_F(DesktopEndToEndTest, TheTrayIconDocksInATrayThatAppearsLaterAndItsPopupClosesOnOpen) {
    startApplication();
    mainWindow();
    ASSERT_FALSE(HasFailure()) << application_->standardError();
    ASSERT_NO_FATAL_FAILURE(startTray());
    ASSERT_TRUE(waitFor([&] { return reported("docked").has_value(); }))
        << "the tray icon never docked; korvane said: " << application_->standardError();

    const auto before = reportedAll("popup").size();
    x({"/usr/bin/xdotool", "mousemove", "--window", *reported("docked"), "8", "8", "click", "1"});
    ASSERT_TRUE(waitFor([&] { return reportedAll("popup").size() > before; }))
        << "no search popup opened: " << tray_->standardOutput();
    const std::string popup = reportedAll("popup")[before];
    x({"/usr/bin/xdotool", "type", "--delay", "50", "git"});
    x({"/usr/bin/xdotool", "key", "Return"});
    EXPECT_TRUE(waitFor([&] { return std::ranges::count(reportedAll("unmapped"), popup) > 0; }))
        << "the search popup stayed open: " << tray_->standardOutput();
}

}  // namespace
