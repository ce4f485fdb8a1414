// Quit as a user meets it on a full disk: the notebook changes still waiting for their
// autosave are saved first, and every way to quit warns whenever that save failed, for as long
// as changes would be lost.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/views/ApplicationWindows.h"
#include "Korvane/shell/views/QuitSignals.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "main/GuiTestSupport.h"
#include "support/SignalHandling.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;
using namespace std::chrono_literals;

namespace {

std::atomic<int> endedBySignal{0};

void endBySignal(int) {
    ++endedBySignal;
}

// Answers every warning about notebook changes that could not be saved, with Cancel or with
// Quit Anyway, and keeps what the last one said.
class WarningAnswers {
  public:
    explicit WarningAnswers(bool quitAnyway) : quitAnyway_(quitAnyway) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(10);
    }

    int shown = 0;
    QString reason;

  private:
    void answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() ||
                box->text() != "Your latest notebook changes could not be saved") {
                continue;
            }
            ++shown;
            reason = box->informativeText();
            for (QAbstractButton* button : box->buttons()) {
                const bool quits = box->buttonRole(button) == QMessageBox::DestructiveRole;
                if (quits == quitAnyway_) {
                    button->click();
                    break;
                }
            }
        }
    }

    bool quitAnyway_;
    QTimer timer_;
};

class QuitTest : public ::testing::Test {
  protected:
    QuitTest()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((folder_ / "Korvane.conf").string())) {
        defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    }

    void SetUp() override {
        if (!disk_.mounted()) {
            GTEST_SKIP() << *disk_.mountFailure();
        }
        // Only Quit saves: the autosave waits far longer than the test.
        notebooks_ = std::make_unique<ApplicationNotebooks>(disk_ / "data.store", 1h);
        ASSERT_TRUE(eventually([&] { return notebooks_->store().isAvailable(); }));
        ApplicationWindows::Options options;
        options.trayAvailable = [] { return false; };
        options.quit = [this] { ++quits_; };
        windows_ =
            std::make_unique<ApplicationWindows>(thread_, *notebooks_, defaults_, nullptr, options);
        QObject::connect(windows_.get(), &ApplicationWindows::windowOpened, [](MainWindow* window) {
            window->startup().setLoginItemSwitch([](bool) {});
        });
    }

    void TearDown() override {
        windows_.reset();
        notebooks_.reset();
    }

    MainWindow* activeWindow() {
        MainWindow* window = windows_->windows().front();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    static QAction* quitItem(MainWindow* window) {
        for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
            if (action->text() == "Quit") {
                return action;
            }
        }
        ADD_FAILURE() << "no Quit item";
        return nullptr;
    }

    std::string storedRowText() const {
        Database database(disk_ / "data.store", false);
        database.openDatabase();
        const auto rows = database.execute("SELECT text FROM NotebookRow").rows;
        database.closeDatabase();
        return rows.size() == 1 ? rows[0][0].text().value_or("") : "";
    }

    korvane::testing::SmallFileSystem disk_;
    korvane::testing::TemporaryDirectory folder_;
    ServiceThread thread_;
    UserDefaults defaults_;
    std::unique_ptr<ApplicationNotebooks> notebooks_;
    std::unique_ptr<ApplicationWindows> windows_;
    int quits_ = 0;
};

TEST_F(QuitTest, EveryQuitSavesFirstAndWarnsWhileTheChangesCannotBeSaved) {
    NotebookStore& store = notebooks_->store();
    auto deploy = std::make_shared<Notebook>("Deploy");
    store.insert(deploy);
    auto row = std::make_shared<NotebookRow>(0, "make deploy", NotebookRowType::command);
    store.insert(row);
    row->setNotebook(deploy);
    bool saved = false;
    store.save([&](const auto& error) { saved = !error; });
    ASSERT_TRUE(eventually([&] { return saved; }));
    windows_->newWindow();

    // A long paste, then Quit at once: the disk is full, so the save made at Quit fails, and
    // Quit (the menu item, which Ctrl+Q triggers too) and closing the last window each ask,
    // every time.
    disk_.fill();
    const std::string pasted(512 * 1024, 'p');
    row->setText(pasted);
    {
        WarningAnswers cancel(false);
        quitItem(activeWindow())->trigger();
        ASSERT_TRUE(eventually([&] { return cancel.shown == 1; }));
        EXPECT_NE(cancel.reason.indexOf("database or disk is full"), -1)
            << cancel.reason.toStdString();
        quitItem(activeWindow())->trigger();
        ASSERT_TRUE(eventually([&] { return cancel.shown == 2; }));
        activeWindow()->close();
        ASSERT_TRUE(eventually([&] { return cancel.shown == 3; }));
        // Staying, the user has a window to copy the notebook from.
        ASSERT_TRUE(eventually([&] { return windows_->windows().size() == 1; }));
        EXPECT_EQ(quits_, 0);
    }
    EXPECT_EQ(storedRowText(), "make deploy");

    // Room again, everything saves; full again, the next change is warned about as well.
    disk_.free();
    saved = false;
    store.save([&](const auto& error) { saved = !error; });
    ASSERT_TRUE(eventually([&] { return saved; }));
    EXPECT_EQ(storedRowText(), pasted);
    disk_.fill();
    row->setText("make deploy ENV=production");
    {
        WarningAnswers cancel(false);
        quitItem(activeWindow())->trigger();
        ASSERT_TRUE(eventually([&] { return cancel.shown == 1; }));
        EXPECT_EQ(quits_, 0);
    }

    // With room, Quit saves and ends without asking.
    disk_.free();
    WarningAnswers any(true);
    quitItem(activeWindow())->trigger();
    ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
    EXPECT_EQ(any.shown, 0);
    EXPECT_EQ(storedRowText(), "make deploy ENV=production");
}

// "Quit Anyway" ends the application although the changes are lost.
TEST_F(QuitTest, QuitAnywayEndsWithTheChangesUnsaved) {
    NotebookStore& store = notebooks_->store();
    windows_->newWindow();
    disk_.fill();
    store.insert(std::make_shared<Notebook>(std::string(256 * 1024, 'n')));
    WarningAnswers quitAnyway(true);
    quitItem(activeWindow())->trigger();
    ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
    EXPECT_EQ(quitAnyway.shown, 1);
    EXPECT_TRUE(store.hasUnsavedChanges());
}

// The session ends twice (two logouts) while the notebook cannot be saved: each signal warns,
// as Quit does; Cancel keeps the application running and watching the signals as before the
// first, so that the second signal does not end it with the changes lost. The signals reach the
// windows as the application routes them.
TEST_F(QuitTest, AQuitSignalAfterACancelledQuitWarnsAgain) {
    const korvane::testing::SignalHandling former(SIGTERM, endBySignal);
    endedBySignal = 0;
    QuitSignals termination([] { ADD_FAILURE() << "a signal with the windows there"; });
    termination.attach(*windows_);
    NotebookStore& store = notebooks_->store();
    windows_->newWindow();
    disk_.fill();
    store.insert(std::make_shared<Notebook>(std::string(256 * 1024, 'n')));
    {
        WarningAnswers cancel(false);
        for (int logout = 1; logout <= 2; ++logout) {
            SCOPED_TRACE(logout);
            ASSERT_EQ(::raise(SIGTERM), 0);
            ASSERT_TRUE(eventually([&] { return cancel.shown == logout; }));
            EXPECT_EQ(endedBySignal, 0);
        }
    }
    EXPECT_EQ(quits_, 0);
    WarningAnswers quitAnyway(true);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
    EXPECT_EQ(quitAnyway.shown, 1);
    EXPECT_EQ(endedBySignal, 0);
}

}  // namespace
