#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneWidget/WidgetSettings.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "KorvaneWidget/views/WidgetWindow.h"
#include "support/TemporaryDirectory.h"

namespace korvane {
namespace {

using testing::TemporaryDirectory;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream stream(path);
    return {std::istreambuf_iterator<char>(stream), {}};
}

TEST(WidgetWindowTest, RemembersFamilyAndPosition) {
    TemporaryDirectory folder;
    const QString file = QString::fromStdString((folder / "KorvaneWidget.conf").string());
    {
        WidgetSettings settings(file, folder / "autostart");
        EXPECT_EQ(settings.family(), WidgetFamily::small);
        EXPECT_EQ(settings.position(), std::nullopt);
        WidgetWindow window(settings, "/usr/bin/korvane-widget");
        EXPECT_EQ(window.size(), QSize(170, 170));
        window.setFamily(WidgetFamily::medium);
        EXPECT_EQ(window.size(), QSize(364, 170));
        EXPECT_TRUE(window.view()->chartColumn()->isVisibleTo(window.view()));
        settings.setPosition(QPoint(40, 60));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnBottomHint));
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
    WidgetSettings again(file, folder / "autostart");
    EXPECT_EQ(again.family(), WidgetFamily::medium);
    EXPECT_EQ(again.position(), QPoint(40, 60));
    WidgetWindow window(again, "/usr/bin/korvane-widget");
    EXPECT_EQ(window.size(), QSize(364, 170));
    EXPECT_EQ(window.pos(), QPoint(40, 60));
}

TEST(WidgetWindowTest, KeepOnDesktopWritesAndRemovesTheAutostartEntry) {
    TemporaryDirectory folder;
    WidgetSettings settings(QString::fromStdString((folder / "w.conf").string()),
                            folder / "autostart");
    EXPECT_FALSE(settings.keepsOnDesktop());
    settings.setKeepsOnDesktop(true, "/opt/korvane bin/korvane-widget");
    ASSERT_TRUE(settings.keepsOnDesktop());
    EXPECT_EQ(settings.autostartEntry(),
              folder / "autostart" / "org.korvane.KorvaneWidget.desktop");
    const auto state = autostart::readEntry(fileText(settings.autostartEntry()));
    EXPECT_EQ(state.program, std::filesystem::path("/opt/korvane bin/korvane-widget"));
    EXPECT_FALSE(state.disabled);
    settings.setKeepsOnDesktop(false, "/opt/korvane bin/korvane-widget");
    EXPECT_FALSE(settings.keepsOnDesktop());
    EXPECT_FALSE(std::filesystem::exists(settings.autostartEntry()));
}

}  // namespace
}  // namespace korvane
