/*
 * Drives ApplicationWindows through real Qt windows. It checks URL hand-off, the tray icon and its
 * search popup, menu actions published by each window, help links and the settings window. The
 * fixture builds the windows over the test environment's notebooks and defaults, injecting whether
 * the tray is available and a quit counter in place of ending the process. HandOffTest also makes
 * this process the primary single instance under a private XDG_RUNTIME_DIR. It queues each
 * received message into openURL, so separately started korvane or kovo processes can hand their
 * search to the windows here. Searches are checked through each window's searchVM, and menu items
 * are found by their text.
 */
#include "Korvane/shell/views/ApplicationWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Korvane/shell/HelpAddress.h"
#include "KorvaneKit/platform/SingleInstance.h"
#include "main/GuiTestSupport.h"
#include "shell/WindowTestEnvironment.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;
using Key = FocusedActions::Key;

namespace {

// The application's windows over a temporary notebook store, with the tray's availability
// and the end of the application injected.
class ApplicationWindowsTest : public ::testing::Test,
                               protected korvane::testing::WindowTestEnvironment {
  protected:
    // Each call replaces windows_, destroying the previous ApplicationWindows, so one test can
    // reopen with different settings.
    void open(bool trayAvailable = true) {
        ApplicationWindows::Options options;
        // The flag is captured by value, so the answer stays fixed for this ApplicationWindows.
        options.trayAvailable = [trayAvailable] { return trayAvailable; };
        // Quit only increments a counter that tests compare, instead of ending the test process.
        options.quit = [this] { ++quits_; };
        windows_ =
            std::make_unique<ApplicationWindows>(thread_, notebooks_, defaults_, nullptr, options);
        QObject::connect(windows_.get(), &ApplicationWindows::windowOpened, [](MainWindow* window) {
            // Every window the test opens gets a login-item switch that does nothing, so startup
            // never changes the session's real login items.
            window->startup().setLoginItemSwitch([](bool) {});
        });
    }

    MainWindow* newActiveWindow() {
        MainWindow* window = windows_->newWindow();
        // The window is made active and waited on, because URLs and shortcuts go to the active
        // window.
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    static QAction* item(MainWindow* window, const QString& text) {
        // Searches every action under the menu bar and returns the first one with matching text.
        for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
            // Edit ▸ Delete of the History list shares its title with the Notebook menu's.
            if (action->text() == text && action->objectName() != "deleteHistory") {
                return action;
            }
        }
        // Records a non-fatal failure that names the missing item.
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    static void expectSearch(MainWindow* window, const QString& search, const QString& session = {},
                             const QString& directory = {}) {
        auto& searchVM = window->model().searchVM();
        // Polled because URL hand-off reaches the window through queued calls.
        EXPECT_TRUE(eventually([&] { return searchVM.search() == search; }))
            << searchVM.search().toStdString();
        EXPECT_EQ(searchVM.filterSessionId(), session);
        EXPECT_EQ(searchVM.filterWorkingDirectory(), directory);
        // A handed-off search also selects the search entry in the window's navigation.
        EXPECT_EQ(window->model().selectedItem(), NavigationItem::search());
    }

    std::unique_ptr<ApplicationWindows> windows_;
    int quits_ = 0;
};

// Takes the addresses the desktop would open.
class UrlReceiver : public QObject {
    Q_OBJECT

  public:
    // URLs are kept in the order they were opened.
    QList<QUrl> opened;

  public slots:
    // The slot's name must match the "open" passed to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

// The running instance of this test process, answering on the socket of its container.
class HandOffTest : public ApplicationWindowsTest {
  protected:
    // runtime_ is constructed before the body runs, so currentAddress() is evaluated while
    // XDG_RUNTIME_DIR points into runtimeFolder_.
    HandOffTest() : runtime_("XDG_RUNTIME_DIR", runtimeFolder_.path().string()) {
        open();
        primary_ = singleInstance::Primary::acquire(singleInstance::currentAddress());
        EXPECT_NE(primary_, nullptr);
        primary_->serve([this](std::string message) {
            // The message is queued onto windows_'s thread, so openURL runs from its event loop
            // and not inside serve's callback.
            QMetaObject::invokeMethod(
                windows_.get(),
                [this, url = QString::fromStdString(message)] { windows_->openURL(url); },
                Qt::QueuedConnection);
        });
    }
    // Stops serving before the environment, the folder and the base's windows_, which the callback
    // uses, are torn down.
    ~HandOffTest() override { primary_.reset(); }

    korvane::testing::TemporaryDirectory runtimeFolder_;
    korvane::testing::ScopedEnvironment runtime_;
    std::unique_ptr<singleInstance::Primary> primary_;
};

}  // namespace

TEST_F(HandOffTest, ALaterStartHandsItsURLToTheRunningWindow) {
    MainWindow* window = newActiveWindow();
    const auto result =
        korvane::testing::runProcess({korvane::testing::builtProgram("korvane").string(),
                                      "kovo:?search=git%20push&sessionID=abc&pwd=/tmp"});
    EXPECT_EQ(result.status, 0) << result.standardError;
    expectSearch(window, "git push", "abc", "/tmp");
    // The running window took the URL, so no second window was opened.
    EXPECT_EQ(windows_->windows().size(), 1u);
}

// kovo hands its search to the running instance itself, not through the desktop's opener
// (here one that would fail).
TEST_F(HandOffTest, SearchUIHandsItsSearchToTheRunningWindow) {
    MainWindow* window = newActiveWindow();
    const auto bin = runtimeFolder_ / "bin";
    std::filesystem::create_directories(bin);
    // A fake opener that exits with status 3, placed first on PATH, so any use of the desktop
    // opener would make kovo fail.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    const auto result =
        korvane::testing::runKovo({"search-ui", "--current-pwd", "git", "push"},
                                  {.environment = {{"PATH", path}, {"PWD", "/srv"}}});
    EXPECT_EQ(result.status, 0) << result.standardError;
    expectSearch(window, "git push", "", "/srv");
}

TEST_F(HandOffTest, WithNoWindowOpenAURLOpensOne) {
    // The hand-off must itself create the window.
    ASSERT_TRUE(windows_->windows().empty());
    const auto result = korvane::testing::runProcess(
        {korvane::testing::builtProgram("korvane").string(), "kovo://?search=ls"});
    EXPECT_EQ(result.status, 0) << result.standardError;
    ASSERT_TRUE(eventually([&] { return windows_->windows().size() == 1; }));
    expectSearch(windows_->windows().front(), "ls");
}

TEST_F(HandOffTest, AnOversizedMessageIsRefusedAndTheInstanceKeepsServing) {
    const auto address = singleInstance::currentAddress();
    // A 1 MiB message is refused without an answer, and the acknowledged message that follows
    // shows the primary still serves.
    EXPECT_EQ(singleInstance::sendToPrimary(address, std::string(1024 * 1024, 'a')),
              singleInstance::Delivery::noAnswer);
    EXPECT_EQ(singleInstance::sendToPrimary(address, "kovo:?search=top"),
              singleInstance::Delivery::acknowledged);
    ASSERT_TRUE(eventually([&] { return windows_->windows().size() == 1; }));
    expectSearch(windows_->windows().front(), "top");
}

TEST_F(ApplicationWindowsTest, URLsGoToTheMostRecentlyActiveWindow) {
    open();
    MainWindow* first = newActiveWindow();
    MainWindow* second = newActiveWindow();
    // second was activated last, so it receives the URL.
    windows_->openURL("kovo:?search=second");
    expectSearch(second, "second");
    QApplication::setActiveWindow(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    windows_->openURL("kovo:?search=first");
    expectSearch(first, "first");
    // The first URL did not touch the window that was active earlier.
    EXPECT_EQ(second->model().searchVM().search(), "second");
}

TEST_F(ApplicationWindowsTest, TheTrayFollowsItsSetting) {
    struct Case {
        std::optional<bool> setting;
        bool available;
        bool shown;
    };
    // No setting means shown when a tray exists; false hides the icon; true shows it only if a
    // tray is available.
    for (const auto& [setting, available, shown] :
         {Case{std::nullopt, true, true}, Case{false, true, false}, Case{true, true, true},
          Case{true, false, false}}) {
        if (setting) {
            defaults_.setValue(TraySearch::settingKey, *setting);
        } else {
            defaults_.remove(TraySearch::settingKey);
        }
        // The windows are rebuilt for each case, so the setting is read fresh each time.
        open(available);
        EXPECT_EQ(windows_->tray().isShown(), shown);
    }
    // Turned on while running, the icon appears at once.
    defaults_.setValue(TraySearch::settingKey, false);
    open();
    EXPECT_FALSE(windows_->tray().isShown());
    // No reopen happens here, so the icon must follow the changed setting directly.
    defaults_.setValue(TraySearch::settingKey, true);
    EXPECT_TRUE(windows_->tray().isShown());
}

TEST_F(ApplicationWindowsTest, TheTrayPopupSendsItsTextAsTypedAndCloses) {
    open();
    MainWindow* window = newActiveWindow();
    TraySearchPopup& popup = windows_->tray().popup();
    windows_->tray().showPopup();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.width(), TraySearchPopup::popupWidth);
    EXPECT_EQ(popup.field()->placeholderText(), "Search history");
    QTest::keyClicks(popup.field(), "git log");
    QTest::keyClick(popup.field(), Qt::Key_Return);
    expectSearch(window, "git log");
    EXPECT_FALSE(popup.isVisible());
    // The field keeps the text it sent.
    EXPECT_EQ(popup.field()->text(), "git log");

    // Reopened, it keeps the last search selected: what is typed next replaces it.
    windows_->tray().showPopup();
    // The previous search comes back selected, so typing "make" replaces it entirely.
    EXPECT_EQ(popup.field()->selectedText(), "git log");
    QTest::keyClicks(popup.field(), "make");
    EXPECT_EQ(popup.field()->text(), "make");
    popup.hide();

    windows_->tray().showPopup();
    popup.field()->clear();
    // An empty field sent with the Open button yields an empty search.
    QTest::mouseClick(popup.openButton(), Qt::LeftButton);
    expectSearch(window, "");
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(ApplicationWindowsTest, ClosingTheLastWindowQuitsOnlyWithoutTheTray) {
    // With a tray, closing every window leaves the application running; without one, the last
    // close quits exactly once.
    for (const bool tray : {true, false}) {
        quits_ = 0;
        open(tray);
        MainWindow* first = newActiveWindow();
        MainWindow* second = newActiveWindow();
        first->close();
        // Window removal is asynchronous, hence the polling.
        EXPECT_TRUE(eventually([&] { return windows_->windows().size() == 1; }));
        EXPECT_EQ(quits_, 0);
        second->close();
        EXPECT_TRUE(eventually([&] { return windows_->windows().empty(); }));
        EXPECT_EQ(quits_, tray ? 0 : 1) << "tray " << tray;
    }
}

TEST_F(ApplicationWindowsTest, MenuItemsFollowWhatTheWindowPublishes) {
    open();
    MainWindow* window = newActiveWindow();
    const QStringList notebookItems = {"Delete",      "Edit / View",   "Add Note",
                                       "Add Command", "Delete Row",    "Move Row to Top",
                                       "Move Row Up", "Move Row Down", "Move Row to Bottom"};
    // The History page: nothing of notebooks.
    for (const QString& text : notebookItems + QStringList{"New Notebook"}) {
        // On the History page nothing is published, so every notebook item is disabled, New
        // Notebook included.
        EXPECT_FALSE(item(window, text)->isEnabled()) << text.toStdString();
    }
    for (const QString text : {"Search…", "New Folder", "New Window", "Quit", "Settings…"}) {
        EXPECT_TRUE(item(window, text)->isEnabled()) << text.toStdString();
    }

    // A notebook page that offers some of the row actions.
    int notebookDeletes = 0;
    int rowDeletes = 0;
    FocusedActions& actions = window->model().focusedActions();
    // Publishing a key enables its menu item; unpublished keys stay disabled.
    actions.publish(Key::deleteNotebook, [&] { ++notebookDeletes; });
    actions.publish(Key::editNotebook, [] {});
    actions.publish(Key::deleteRow, [&] { ++rowDeletes; });
    actions.publish(Key::moveRowUp, [] {});
    for (const QString& text : notebookItems) {
        // Only the four published keys enable their items.
        const bool published = text == "Delete" || text == "Edit / View" || text == "Delete Row" ||
                               text == "Move Row Up";
        EXPECT_EQ(item(window, text)->isEnabled(), published) << text.toStdString();
    }
    // Ctrl+Shift+D reaches Delete Row only, and Ctrl+D reaches the notebook Delete only.
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rowDeletes, 1);
    EXPECT_EQ(notebookDeletes, 0);
    QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(notebookDeletes, 1);
    EXPECT_EQ(rowDeletes, 1);

    // Ctrl+F asks the window for its search.
    const auto requests = window->model().searchRequests();
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    // Ctrl+F increments the window's search request count by exactly one.
    EXPECT_EQ(window->model().searchRequests(), requests + 1);

    // Withdrawn, the item is disabled again.
    actions.withdraw(Key::deleteRow);
    EXPECT_FALSE(item(window, "Delete Row")->isEnabled());
}

TEST_F(ApplicationWindowsTest, EachWindowActsOnItsOwnViews) {
    open();
    MainWindow* first = newActiveWindow();
    MainWindow* second = newActiveWindow();
    int firstDeletes = 0;
    int secondDeletes = 0;
    first->model().focusedActions().publish(Key::deleteNotebook, [&] { ++firstDeletes; });
    second->model().focusedActions().publish(Key::deleteNotebook, [&] { ++secondDeletes; });
    // second was activated last, so this key goes to it.
    QTest::keyClick(second, Qt::Key_D, Qt::ControlModifier);
    QApplication::setActiveWindow(first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(first));
    QTest::keyClick(first, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(first, Qt::Key_D, Qt::ControlModifier);
    // first got two presses and second one, so each window's shortcuts call only its own published
    // actions.
    EXPECT_EQ(firstDeletes, 2);
    EXPECT_EQ(secondDeletes, 1);

    // New Window opens a third; Quit ends the application.
    item(first, "New Window")->trigger();
    // The two open windows plus the one New Window made.
    EXPECT_EQ(windows_->windows().size(), 3u);
    item(first, "Quit")->trigger();
    EXPECT_EQ(quits_, 1);
}

TEST_F(ApplicationWindowsTest, ViewMenuHidesAndShowsTheToolbar) {
    open();
    MainWindow* window = newActiveWindow();
    item(window, "Hide Toolbar")->trigger();
    EXPECT_FALSE(window->toolbar()->isVisible());
    item(window, "Show Toolbar")->trigger();
    EXPECT_TRUE(window->toolbar()->isVisible());
}

TEST_F(ApplicationWindowsTest, HelpOpensTheConfiguredAddress) {
    // A custom scheme routed to the receiver, so nothing is really opened; Search Syntax adds the
    // "#search-syntax" fragment.
    korvane::testing::ScopedEnvironment help("KORVANE_HELP_URL", "korvane-help://docs/help.html");
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler("korvane-help", &receiver, "open");
    open();
    MainWindow* window = newActiveWindow();
    item(window, "Help")->trigger();
    item(window, "Search Syntax")->trigger();
    // The handler is removed before receiver goes out of scope.
    QDesktopServices::unsetUrlHandler("korvane-help");
    EXPECT_EQ(receiver.opened, (QList<QUrl>{QUrl("korvane-help://docs/help.html"),
                                            QUrl("korvane-help://docs/help.html#search-syntax")}));
}

TEST_F(ApplicationWindowsTest, HelpThatOpensNothingSaysSoAndLeavesNoZombie) {
    korvane::testing::ScopedEnvironment help("KORVANE_HELP_URL", std::nullopt);
    korvane::testing::TemporaryDirectory bin;
    // As xdg-open ends when no browser is there to open the page.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho $$ > \"${0%/*}/pid\"\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // PATH holds only the fake opener's folder.
    korvane::testing::ScopedEnvironment path("PATH", bin.path().string());
    open();
    MainWindow* window = newActiveWindow();
    item(window, "Help")->trigger();
    const auto alert = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() &&
                box->text() == "The link could not be opened.") {
                return box;
            }
        }
        return static_cast<QMessageBox*>(nullptr);
    };
    ASSERT_TRUE(eventually([&] { return alert() != nullptr; }));
    // The alert's details report the opener's exit status 3.
    EXPECT_NE(alert()->informativeText().indexOf("status 3"), -1)
        << alert()->informativeText().toStdString();
    // The opener was waited for: no process of that number is left, not even a zombie.
    std::ifstream pidFile(bin / "pid");
    pid_t opener = 0;
    pidFile >> opener;
    ASSERT_GT(opener, 0);
    // No /proc entry for that id means the opener process was reaped.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(opener)));
    alert()->close();
}

// A program run from its build tree opens the help page of the sources it was built from, even
// when a package put another version's page in place; an installed program looks beside itself
// first, whatever its prefix.
TEST(HelpAddress, ABuildsOwnPageComesFirstAndAnInstalledProgramLooksBesideItself) {
    using Files = std::vector<std::filesystem::path>;
    const std::filesystem::path sourcePage =
        QDir::cleanPath(KORVANE_FIXTURES_DIR "/../../docs/help.html").toStdString();
    const std::filesystem::path packagePage = "/usr/share/doc/korvane/help.html";
    // The build-tree program lists the source page, then the share folder two levels above its
    // bin, then the package page; /usr/lib/korvane resolves beside itself to the package page, so
    // it appears twice; /opt/korvane gets its own share page before the package's.
    const struct {
        QString programFolder;
        Files files;
    } cases[] = {
        {KORVANE_BIN_DIR,
         {sourcePage,
          QDir::cleanPath(KORVANE_BIN_DIR "/../../share/doc/korvane/help.html").toStdString(),
          packagePage}},
        {"/usr/lib/korvane", {packagePage, packagePage}},
        {"/opt/korvane/lib/korvane", {"/opt/korvane/share/doc/korvane/help.html", packagePage}},
    };
    for (const auto& [programFolder, files] : cases) {
        EXPECT_EQ(korvane::helpFilesFor(programFolder), files) << programFolder.toStdString();
    }
    // The running program's sources come from its own folder.
    EXPECT_EQ(korvane::applicationHelpSources().localFiles,
              korvane::helpFilesFor(QCoreApplication::applicationDirPath()));
}

TEST_F(ApplicationWindowsTest, SettingsIsOneFixedWindow) {
    open();
    MainWindow* window = newActiveWindow();
    // Ctrl+Comma opens Settings just as the menu item does.
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow& settings = windows_->settingsWindow();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(settings.size(), SettingsWindow::fixedSize);
    EXPECT_FALSE(settings.isModal());
    item(window, "Settings…")->trigger();
    // Triggering Settings again reuses the one window instead of adding another.
    EXPECT_EQ(QApplication::topLevelWidgets().count(&settings), 1);

    // A sheet that needs the model server opens the same window on Preferences.
    settings.hide();
    // Tab 0 is selected first, so the switch to Preferences can be observed.
    settings.tabs().setCurrentIndex(0);
    // The action is found by object name, not through the menu.
    auto* preferences = window->findChild<QAction*>("showPreferences");
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(settings.tabs().currentWidget(), &settings.preferencesPage());
    EXPECT_EQ(QApplication::topLevelWidgets().count(&settings), 1);

    // Closed on another tab, it opens on Setup again.
    for (const int tab : {1, 2}) {
        settings.tabs().setCurrentIndex(tab);
        // Closing the window, unlike the earlier hide, resets it so that it reopens on Setup.
        settings.close();
        item(window, "Settings…")->trigger();
        EXPECT_TRUE(settings.isVisible());
        EXPECT_EQ(settings.tabs().currentWidget(), &settings.setupPage()) << tab;
    }
}

#include "ApplicationWindowsTest.moc"
