/*
 * Tests the desktop widget window and the WidgetSettings it works with. Family and position are
 * written to a settings file and read back by a new WidgetSettings. Keep on Desktop writes, or
 * removes, an autostart desktop entry naming the given program. The window's context menu drives
 * these choices. On a full disk a size choice still takes effect, the files keep what they held,
 * and one message box is shown for each kind of choice until a save succeeds again.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <vector>

#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneWidget/WidgetSettings.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "KorvaneWidget/views/WidgetWindow.h"
#include "main/GuiTestSupport.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace korvane {
namespace {

using korvane::testing::readTextFile;

using testing::TemporaryDirectory;
using testing::visibleMessageBoxes;

TEST(WidgetWindowTest, RemembersFamilyAndPosition) {
    TemporaryDirectory folder;
    const QString file = QString::fromStdString((folder / "KorvaneWidget.conf").string());
    {
        WidgetSettings settings(file, folder / "autostart");
        EXPECT_EQ(settings.family(), WidgetFamily::small);
        EXPECT_EQ(settings.position(), std::nullopt);
        WidgetWindow window(settings, "/usr/bin/korvane-widget");
        // The small family is 170 by 170; medium is wider, at 364 by 170.
        EXPECT_EQ(window.size(), QSize(170, 170));
        window.setFamily(WidgetFamily::medium);
        EXPECT_EQ(window.size(), QSize(364, 170));
        EXPECT_TRUE(window.view()->chartColumn()->isVisibleTo(window.view()));
        // The position is set through the settings; the window built from the reread settings
        // below is placed there.
        settings.setPosition(QPoint(40, 60));
        // Frameless and kept below other windows.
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
    // The program path contains a space, and readEntry must give it back whole.
    settings.setKeepsOnDesktop(true, "/opt/korvane bin/korvane-widget");
    ASSERT_TRUE(settings.keepsOnDesktop());
    EXPECT_EQ(settings.autostartEntry(),
              folder / "autostart" / "org.korvane.KorvaneWidget.desktop");
    const auto state = autostart::readEntry(readTextFile(settings.autostartEntry()));
    EXPECT_EQ(state.program, std::filesystem::path("/opt/korvane bin/korvane-widget"));
    EXPECT_FALSE(state.disabled);
    settings.setKeepsOnDesktop(false, "/opt/korvane bin/korvane-widget");
    EXPECT_FALSE(settings.keepsOnDesktop());
    EXPECT_FALSE(std::filesystem::exists(settings.autostartEntry()));
}

// Chooses the item `text` of the window's context menu.
void chooseFromMenu(WidgetWindow& window, const QString& text) {
    // A zero timer queues the choice so it runs from the event loop once the menu opened by the
    // event below is the active popup.
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // An ASSERT inside this lambda only returns from the lambda, not from the test.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
            }
        }
        // The menu is closed even if no item matched, so the event below can return.
        menu->close();
    });
    // A mouse context-menu request at a point inside the window, with its global position mapped
    // from the window.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            window.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&window, &event);
}

// On a full disk, a choice holds, the files keep what they held, and the user is told once
// for each kind of choice until a write succeeds again.
TEST(WidgetWindowTest, AChoiceThatCannotBeSavedHoldsAndIsToldOnce) {
    testing::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << *disk.mountFailure();
    }
    const auto file = disk / "KorvaneWidget.conf";
    WidgetSettings settings(QString::fromStdString(file.string()), disk / "autostart");
    // Written while the disk still has room, so before holds the saved position.
    settings.setPosition(QPoint(40, 60));
    const std::string before = readTextFile(file);
    WidgetWindow window(settings, "/usr/bin/korvane-widget");
    window.show();
    disk.fill();

    // Waits for a box and expects exactly one, with the given text and the system's reason. It
    // then clicks OK so later checks start with no box.
    const auto toldOnce = [](const QString& text) {
        EXPECT_TRUE(testing::eventually([] { return !visibleMessageBoxes().empty(); }));
        const auto alerts = visibleMessageBoxes();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front()->text(), text);
        EXPECT_NE(alerts.front()->informativeText().indexOf("No space left on device"), -1)
            << alerts.front()->informativeText().toStdString();
        alerts.front()->button(QMessageBox::Ok)->click();
    };
    chooseFromMenu(window, "Medium");
    toldOnce("The widget's size could not be saved");
    // The size changes even though it could not be saved.
    EXPECT_EQ(window.size(), QSize(364, 170));
    // Later size changes fail to save too, but they show no new box.
    window.setFamily(WidgetFamily::small);
    window.setFamily(WidgetFamily::medium);
    // The size it holds already writes nothing: that is no save that succeeded.
    window.setFamily(WidgetFamily::medium);
    window.setFamily(WidgetFamily::small);
    QTest::qWait(50);
    EXPECT_TRUE(visibleMessageBoxes().empty());

    chooseFromMenu(window, "Keep on Desktop");
    toldOnce("“Keep on Desktop” could not be turned on");
    // Unlike the size, Keep on Desktop stays off when its entry cannot be written.
    EXPECT_FALSE(settings.keepsOnDesktop());
    // Neither failed save touched the settings file.
    EXPECT_EQ(readTextFile(file), before);

    disk.free();
    // This save succeeds, so no box is shown and the size is stored.
    window.setFamily(WidgetFamily::small);
    EXPECT_TRUE(visibleMessageBoxes().empty());
    const WidgetSettings reread(QString::fromStdString(file.string()), disk / "autostart");
    EXPECT_EQ(reread.family(), WidgetFamily::small);
    // The position saved before the disk filled is still in the file.
    EXPECT_EQ(reread.position(), QPoint(40, 60));
}

}  // namespace
}  // namespace korvane
