// Quit while another program (the sqlite3 shell, in a transaction of its own) holds the write
// lock of the history database or of the notebook store: Quit says what it waits for, the
// user waits, quits anyway or stays, and an exclude expression that could not be stored is
// warned about rather than lost without a word.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Korvane/preferences/PreferencesViewModel.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/shell/WindowStartup.h"
#include "Korvane/shell/views/ApplicationWindows.h"
#include "Korvane/shell/views/SettingsWindow.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "main/GuiTestSupport.h"
#include "support/ForeignWriteLock.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using korvane::testing::eventually;
using korvane::testing::ForeignWriteLock;
using namespace std::chrono_literals;

namespace {

constexpr const char* expressionKey = "history-exclude-expression";
const QString waitingText = "Korvane is waiting to save before it quits";

// The visible message box whose text is `text`, if one is up.
QMessageBox* visibleBox(const QString& text) {
    for (QMessageBox* box : korvane::testing::visibleMessageBoxes()) {
        if (box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

// The visible warning of Quit whose text is `text`: one that offers to quit anyway.
QMessageBox* quitWarning(const QString& text) {
    for (QMessageBox* box : korvane::testing::visibleMessageBoxes()) {
        for (QAbstractButton* button : box->buttons()) {
            if (box->text() == text && box->buttonRole(button) == QMessageBox::DestructiveRole) {
                return box;
            }
        }
    }
    return nullptr;
}

// Clicks the box's "Quit Anyway", or its other button.
void answer(QMessageBox& box, bool quitAnyway) {
    for (QAbstractButton* button : box.buttons()) {
        if ((box.buttonRole(button) == QMessageBox::DestructiveRole) == quitAnyway) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no such button";
}

// Answers each warning of Quit with `text` by Cancel from a timer, which runs inside the
// warning's own event loop too, and keeps what the last one said.
class CancelWarnings {
  public:
    explicit CancelWarnings(QString text) : text_(std::move(text)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QMessageBox* box = quitWarning(text_)) {
                ++shown;
                said = box->informativeText();
                answer(*box, false);
            }
        });
        timer_.start(10);
    }

    int shown = 0;
    QString said;

  private:
    QString text_;
    QTimer timer_;
};

// Public, so that the table of changes below reaches it.
class WriteLockHeldAtQuit : public ::testing::Test {
  public:
    WriteLockHeldAtQuit() : defaults_(QString::fromStdString((folder_ / "Korvane.conf").string())) {
        defaults_.setValue(WindowStartup::firstTimeOpeningKey, false);
    }

    // The application's parts on the container's files; `policy` is the history database's.
    void start(BusyPolicy policy = {}) {
        std::filesystem::create_directories(container_.databasePath().parent_path());
        auto database =
            std::make_unique<Database>(container_.databasePath(), false, Env::defaultEnv(), policy);
        database->openDatabase();
        thread_ = std::make_unique<ServiceThread>(
            std::make_unique<DataService>(std::move(database), true));
        // Only Quit saves: the autosave waits far longer than the test.
        notebooks_ = std::make_unique<ApplicationNotebooks>(storePath(), 1h);
        ASSERT_TRUE(eventually([&] { return notebooks_->store().isAvailable(); }));
        // A first save creates the file that the other program then locks.
        notebooks_->store().insert(std::make_shared<Notebook>("Deploy"));
        bool saved = false;
        notebooks_->store().save([&](const auto& error) { saved = !error; });
        ASSERT_TRUE(eventually([&] { return saved; }));
        ApplicationWindows::Options options;
        options.trayAvailable = [] { return false; };
        options.quit = [this] { ++quits_; };
        windows_ = std::make_unique<ApplicationWindows>(*thread_, *notebooks_, defaults_, nullptr,
                                                        options);
        QObject::connect(windows_.get(), &ApplicationWindows::windowOpened, [](MainWindow* window) {
            window->startup().setLoginItemSwitch([](bool) {});
        });
        QObject::connect(windows_.get(), &ApplicationWindows::quitCancelled,
                         [this] { ++cancels_; });
        windows_->newWindow();
        windows_->showSettings();
        windows_->settingsWindow().tabs().setCurrentWidget(
            &windows_->settingsWindow().preferencesPage());
        ASSERT_TRUE(
            eventually([&] { return windows_->settingsWindow().preferences().isLoaded(); }));
    }

    void TearDown() override {
        windows_.reset();
        notebooks_.reset();
        thread_.reset();
    }

    std::filesystem::path storePath() const {
        return container_.databasePath().parent_path() / "data.store";
    }

    // Types into the exclude field, as the user does, just before quitting.
    void typeExpression(const QString& text) {
        QLineEdit* field = windows_->settingsWindow().preferencesPage().expressionField();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    void quitFromTheMenu() {
        MainWindow* window = windows_->windows().front();
        for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
            if (action->text() == "Quit") {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no Quit item";
    }

    // What another connection reads.
    std::optional<std::string> storedExpression() const {
        Database database(container_.databasePath(), false);
        database.openDatabase();
        const auto rows = database
                              .execute("SELECT text FROM settings WHERE key = ?",
                                       {DatabaseValue::fromString(expressionKey)})
                              .rows;
        return rows.empty() ? std::nullopt : rows[0][0].text();
    }

    std::vector<std::string> storedNotebooks() const {
        Database database(storePath(), false);
        database.openDatabase();
        std::vector<std::string> names;
        for (const auto& row : database.execute("SELECT name FROM Notebook ORDER BY seq").rows) {
            names.push_back(row[0].text().value_or(""));
        }
        return names;
    }

    korvane::testing::TemporaryContainer container_;
    korvane::testing::TemporaryDirectory folder_;
    UserDefaults defaults_;
    std::unique_ptr<ServiceThread> thread_;
    std::unique_ptr<ApplicationNotebooks> notebooks_;
    std::unique_ptr<ApplicationWindows> windows_;
    int quits_ = 0;
    int cancels_ = 0;
    QObject receiver_;
};

// What the user changed just before Quit, which file it goes to, what the waiting box names,
// and how to read whether it is stored.
struct Change {
    const char* name;
    // The change goes to the history database, not to the notebook store.
    bool history;
    std::function<void(WriteLockHeldAtQuit&)> make;
    std::function<std::filesystem::path(const WriteLockHeldAtQuit&)> file;
    QString named;
    std::function<bool(const WriteLockHeldAtQuit&)> stored;
};

class WriteLockHeldAtQuitChanges : public WriteLockHeldAtQuit {
  protected:
    std::vector<Change> changes() {
        return {
            {"the exclude expression", true,
             [](auto& test) { test.typeExpression("^secret-tool "); },
             [](const auto& test) { return test.container_.databasePath(); },
             "The exclude expression you typed waits to be saved in the history database",
             [](const auto& test) { return test.storedExpression() == "^secret-tool "; }},
            {"a notebook", false,
             [](auto& test) {
                 test.notebooks_->store().insert(std::make_shared<Notebook>("Release"));
             },
             [](const auto& test) { return test.storePath(); },
             "Your latest notebook changes wait to be saved in the notebook store",
             [](const auto& test) {
                 return test.storedNotebooks() == std::vector<std::string>{"Deploy", "Release"};
             }},
        };
    }
};

}  // namespace

// The user waits: the box names what is saved where and that another program holds it, and
// Quit goes on by itself once that program lets go, with the change stored.
TEST_F(WriteLockHeldAtQuitChanges, QuitSaysWhatItWaitsForAndEndsOnceTheLockIsFreed) {
    start();
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        quits_ = 0;
        {
            ForeignWriteLock held(change.file(*this), ForeignWriteLock::Transaction::exclusive);
            change.make(*this);
            quitFromTheMenu();
            ASSERT_TRUE(eventually([&] { return visibleBox(waitingText) != nullptr; }));
            const QString said = visibleBox(waitingText)->informativeText();
            EXPECT_NE(said.indexOf(change.named), -1) << said.toStdString();
            EXPECT_NE(said.indexOf(QString::fromStdString(change.file(*this).string())), -1)
                << said.toStdString();
            EXPECT_NE(said.indexOf("which another program is holding"), -1) << said.toStdString();
            EXPECT_EQ(quits_, 0);
            EXPECT_FALSE(change.stored(*this));
        }
        ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
        EXPECT_EQ(visibleBox(waitingText), nullptr);
        EXPECT_TRUE(change.stored(*this));
    }
}

// Cancel stays with the change still on its way; Quit Anyway quits while the other program
// still holds the file, and the saves then give up their waits instead of holding the end.
TEST_F(WriteLockHeldAtQuitChanges, CancelStaysAndQuitAnywayEndsWithoutWaiting) {
    start();
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        // Quit Anyway ends the waits for good: each change gets an application of its own.
        if (quits_ > 0) {
            TearDown();
            quits_ = 0;
            cancels_ = 0;
            start();
        }
        ForeignWriteLock held(change.file(*this), ForeignWriteLock::Transaction::exclusive);
        change.make(*this);
        quitFromTheMenu();
        ASSERT_TRUE(eventually([&] { return visibleBox(waitingText) != nullptr; }));
        answer(*visibleBox(waitingText), false);
        EXPECT_EQ(visibleBox(waitingText), nullptr);
        EXPECT_EQ(cancels_, 1);
        EXPECT_EQ(quits_, 0);
        EXPECT_EQ(windows_->windows().size(), 1U);

        quitFromTheMenu();
        ASSERT_TRUE(eventually([&] { return visibleBox(waitingText) != nullptr; }));
        answer(*visibleBox(waitingText), true);
        EXPECT_EQ(quits_, 1);
        // With the lock still held, a write of the held file fails instead of waiting for it.
        std::optional<bool> settingFailed;
        thread_->run<bool>(
            &receiver_, {},
            [](DataService& service, std::stop_token) {
                service.saveSettingText("another", "value");
                return true;
            },
            [&](JobResult<bool> result) { settingFailed = !result.ok(); });
        std::optional<bool> notebookFailed;
        notebooks_->store().insert(std::make_shared<Notebook>("After"));
        notebooks_->store().save([&](const auto& error) { notebookFailed = error.has_value(); });
        ASSERT_TRUE(eventually([&] { return settingFailed && notebookFailed; }));
        EXPECT_EQ(*settingFailed, change.history);
        EXPECT_EQ(*notebookFailed, !change.history);
    }
}

// The expression's save fails (the other program holds the lock longer than a write waits):
// Quit warns with the text the window shows for that failure, and Cancel keeps what was
// typed; once the lock is free, the next Quit stores it without asking.
TEST_F(WriteLockHeldAtQuit, AnExpressionThatCouldNotBeStoredIsWarnedAboutAndTriedAgain) {
    BusyPolicy quick;
    quick.busyTimeout = 50ms;
    quick.maxExecutions = 1;
    start(quick);
    {
        ForeignWriteLock held(container_.databasePath(), ForeignWriteLock::Transaction::exclusive);
        typeExpression("^secret-tool ");
        CancelWarnings cancel("Failed to save the expression.");
        quitFromTheMenu();
        ASSERT_TRUE(eventually([&] { return cancels_ == 1; }));
        EXPECT_EQ(cancel.shown, 1);
        EXPECT_NE(cancel.said.indexOf("database is locked"), -1) << cancel.said.toStdString();
        EXPECT_EQ(quits_, 0);
        EXPECT_EQ(windows_->settingsWindow().preferencesPage().expressionField()->text(),
                  "^secret-tool ");
        EXPECT_EQ(storedExpression(), std::nullopt);
    }
    quitFromTheMenu();
    ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
    EXPECT_EQ(quitWarning("Failed to save the expression."), nullptr);
    EXPECT_EQ(storedExpression(), "^secret-tool ");
}

// Review… first stores what the field holds: while that save waits for the other program,
// the button says so, and the review opens once the save went through.
TEST_F(WriteLockHeldAtQuit, ReviewSaysItWaitsForTheExpressionsSave) {
    start();
    PreferencesView& page = windows_->settingsWindow().preferencesPage();
    {
        ForeignWriteLock held(container_.databasePath(), ForeignWriteLock::Transaction::exclusive);
        typeExpression("^secret-tool ");
        QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
        EXPECT_EQ(page.reviewButton()->text(), "Saving the Expression…");
        EXPECT_FALSE(page.reviewButton()->isEnabled());
        EXPECT_TRUE(page.findChildren<ReviewStoredDataSheet*>().empty());
    }
    ASSERT_TRUE(eventually([&] { return !page.findChildren<ReviewStoredDataSheet*>().empty(); }));
    EXPECT_EQ(page.reviewButton()->text(), "Review…");
    EXPECT_TRUE(page.reviewButton()->isEnabled());
    EXPECT_EQ(storedExpression(), "^secret-tool ");
    page.findChildren<ReviewStoredDataSheet*>().front()->reject();
}

// The expression's save fails while Quit still waits for the notebook store: the failure is
// told once, by Quit's warning when the wait has ended, and not by the window's own alert over
// the box that says what Quit waits for.
TEST_F(WriteLockHeldAtQuit, AFailureWhileQuitWaitsIsToldOnceByQuit) {
    BusyPolicy quick;
    quick.busyTimeout = 50ms;
    quick.maxExecutions = 1;
    start(quick);
    const QString failed = PreferencesViewModel::expressionNotSavedText();
    PreferencesView& page = windows_->settingsWindow().preferencesPage();
    CancelWarnings cancel(failed);
    {
        ForeignWriteLock history(container_.databasePath(),
                                 ForeignWriteLock::Transaction::exclusive);
        ForeignWriteLock store(storePath(), ForeignWriteLock::Transaction::exclusive);
        typeExpression("^secret-tool ");
        notebooks_->store().insert(std::make_shared<Notebook>("Release"));
        quitFromTheMenu();
        ASSERT_TRUE(eventually([&] { return visibleBox(waitingText) != nullptr; }));
        // The expression's save has failed once the box names only the notebook store.
        ASSERT_TRUE(eventually([&] {
            return visibleBox(waitingText) != nullptr &&
                   visibleBox(waitingText)->informativeText().indexOf("exclude expression") == -1;
        }));
        EXPECT_EQ(visibleBox(failed), nullptr) << "the window's alert over Quit's box";
        EXPECT_TRUE(page.alert() == nullptr || !page.alert()->isVisible());
        EXPECT_EQ(cancel.shown, 0);
    }
    ASSERT_TRUE(eventually([&] { return cancels_ == 1; }));
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(quits_, 0);
    EXPECT_TRUE(korvane::testing::visibleMessageBoxes().empty());
}

// An expression whose save failed stays in the field: Review… tries it again rather than
// reviewing the one stored before it, and opens only once it is stored.
TEST_F(WriteLockHeldAtQuit, ReviewAfterAFailedSaveStoresWhatTheFieldHoldsFirst) {
    BusyPolicy quick;
    quick.busyTimeout = 50ms;
    quick.maxExecutions = 1;
    start(quick);
    PreferencesView& page = windows_->settingsWindow().preferencesPage();
    const QString failed = PreferencesViewModel::expressionNotSavedText();
    {
        ForeignWriteLock held(container_.databasePath(), ForeignWriteLock::Transaction::exclusive);
        typeExpression("^git");
        // The field's own save, after its delay.
        ASSERT_TRUE(eventually([&] { return visibleBox(failed) != nullptr; }));
        visibleBox(failed)->accept();
        QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return visibleBox(failed) != nullptr; }));
        visibleBox(failed)->accept();
        EXPECT_TRUE(page.findChildren<ReviewStoredDataSheet*>().empty())
            << "a review of an expression that is not the field's";
    }
    QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !page.findChildren<ReviewStoredDataSheet*>().empty(); }));
    EXPECT_EQ(storedExpression(), "^git");
    page.findChildren<ReviewStoredDataSheet*>().front()->reject();
}

// An expression whose save failed, and a window closed and opened again: the field shows the
// stored expression again, and Review… and Quit store that one, not the one the field no
// longer shows.
TEST_F(WriteLockHeldAtQuit, ExpressionReopenedAfterAFailedSaveIsNotStoredByReviewOrQuit) {
    BusyPolicy quick;
    quick.busyTimeout = 50ms;
    quick.maxExecutions = 1;
    const QString failed = PreferencesViewModel::expressionNotSavedText();
    for (const bool review : {true, false}) {
        SCOPED_TRACE(review ? "Review" : "Quit");
        if (thread_) {
            TearDown();
        }
        start(quick);
        SettingsWindow& settings = windows_->settingsWindow();
        PreferencesView& page = settings.preferencesPage();
        typeExpression("^git ");
        ASSERT_TRUE(eventually([&] { return storedExpression() == "^git "; }));
        {
            ForeignWriteLock held(container_.databasePath(),
                                  ForeignWriteLock::Transaction::exclusive);
            typeExpression("^npm ");
            ASSERT_TRUE(eventually([&] { return visibleBox(failed) != nullptr; }));
            visibleBox(failed)->accept();
            settings.close();
        }
        windows_->showSettings();
        settings.tabs().setCurrentWidget(&page);
        ASSERT_TRUE(eventually([&] { return settings.preferences().isLoaded(); }));
        EXPECT_EQ(page.expressionField()->text(), "^git ");
        if (review) {
            QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
            ASSERT_TRUE(
                eventually([&] { return !page.findChildren<ReviewStoredDataSheet*>().empty(); }));
            page.findChildren<ReviewStoredDataSheet*>().front()->reject();
        } else {
            quitFromTheMenu();
            ASSERT_TRUE(eventually([&] { return quits_ == 1; }));
        }
        EXPECT_EQ(storedExpression(), "^git ");
        EXPECT_EQ(visibleBox(failed), nullptr);
    }
}
