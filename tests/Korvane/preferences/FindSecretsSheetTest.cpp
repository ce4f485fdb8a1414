#include "Korvane/preferences/views/FindSecretsSheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Korvane/shared/TextBeginning.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "preferences/SheetTestSupport.h"
#include "shared/DrawnText.h"
#include "support/FileSizeLimit.h"
#include "support/StopAfter.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;
using korvane::testing::readRow;
using korvane::testing::StoredRow;
using korvane::testing::tombstoneOf;

namespace {

// The values that must never show: each hidden by the redaction of its command.
const std::vector<std::string> secretValues = {"wonderland", "hunter2", "swordfish", "tigerlily",
                                               "s3cretpw"};

class FindSecretsSheetTest : public ::testing::Test, protected korvane::testing::SheetFixture {
  protected:
    // Five commands with secrets (one of them run twice), one without, a session start; the
    // finder lists git, docker, mysql, sshpass, curl (newest first).
    void insertFiveMatches() {
        insert({
            {.id = "01",
             .cmd = "curl -u alice:wonderland https://x",
             .timestamp = 100,
             .ckRecordId = "rec-01"},
            {.id = "02", .cmd = "curl -u alice:wonderland https://x", .timestamp = 200},
            {.id = "03", .cmd = "sshpass -p hunter2 ssh host", .timestamp = 300},
            {.id = "04", .cmd = "mysql -u root -pswordfish db", .timestamp = 400},
            {.id = "05",
             .cmd = "docker login -u me -p tigerlily registry",
             .timestamp = 500,
             .ckRecordId = "rec-05"},
            {.id = "06",
             .cmd = "git clone https://user:s3cretpw@github.com/x.git",
             .timestamp = 600},
            {.id = "07", .cmd = "ls -la", .timestamp = 700},
            {.id = "08", .cmd = "", .timestamp = 800},
        });
    }

    // Opens the sheet and waits for its scan.
    std::unique_ptr<FindSecretsSheet> openScanned(FindSecretsViewModel::Scanner scanner = {}) {
        auto sheet = std::make_unique<FindSecretsSheet>(thread_, nullptr, std::move(scanner));
        sheet->resize(FindSecretsSheet::minimumSheetSize);
        sheet->show();
        EXPECT_TRUE(eventually([&] { return !sheet->model().isScanning(); }));
        return sheet;
    }

    static std::vector<QString> rowTexts(const FindSecretsSheet& sheet) {
        std::vector<QString> texts;
        for (int row = 0; row < sheet.list()->count(); ++row) {
            texts.push_back(sheet.list()->item(row)->text());
        }
        return texts;
    }

    static QString redacted(const std::string& text) {
        return QString::fromStdString(text).replace(
            "‹R›", QString::fromUtf8(SecretRedactor::placeholder.data(),
                                     static_cast<int>(SecretRedactor::placeholder.size())));
    }
};

}  // namespace

TEST_F(FindSecretsSheetTest, ScanListsRedactedCommandsWithRunsAndDays) {
    insertFiveMatches();
    const auto sheet = openScanned();
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    EXPECT_GE(sheet->minimumWidth(), 640);
    EXPECT_GE(sheet->minimumHeight(), 480);
    EXPECT_EQ(sheet->currentPage(), sheet->list()->parentWidget());
    EXPECT_EQ(rowTexts(*sheet), (std::vector<QString>{
                                    redacted("git clone https://user:‹R›@github.com/x.git"),
                                    redacted("docker login -u me -p ‹R› registry"),
                                    redacted("mysql -u root -p‹R› db"),
                                    redacted("sshpass -p ‹R› ssh host"),
                                    redacted("curl -u alice:‹R› https://x"),
                                }));
    EXPECT_EQ(sheet->model().runsText(4), "2 runs");
    EXPECT_EQ(sheet->model().runsText(0), "1 run");
    EXPECT_EQ(sheet->model().dateText(4), "Jan 1, 1970");
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete All");
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(sheet->progressBar()->value(), sheet->progressBar()->maximum());
    for (const QWidget* control :
         {static_cast<QWidget*>(sheet->list()), static_cast<QWidget*>(sheet->progressBar()),
          static_cast<QWidget*>(sheet->deleteButton()),
          static_cast<QWidget*>(sheet->doneButton())}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
}

TEST_F(FindSecretsSheetTest, KeyboardSelectsAllAsksAndCancels) {
    insertFiveMatches();
    const auto sheet = openScanned();
    sheet->activateWindow();
    sheet->list()->setFocus();
    QTest::keyClick(sheet->list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sheet->model().selectedRows().size(), 5);
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete Selected");
    sheet->deleteButton()->setFocus();
    QTest::keyClick(sheet->deleteButton(), Qt::Key_Space);
    ASSERT_NE(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->confirmation()->text(), "Delete every run of 5 commands?");
    QTest::keyClick(sheet->confirmation(), Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return sheet->confirmation() == nullptr; }));
    EXPECT_EQ(deletedCount(), 0);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(FindSecretsSheetTest, DeletingTwoSelectedCommandsTombstonesEveryRunOfThem) {
    insertFiveMatches();
    const auto sheet = openScanned();
    auto changes = ProcessNotification::notifications(ProcessNotification::historyChanged());
    click(*sheet->list(), 1, Qt::NoModifier);
    click(*sheet->list(), 4, Qt::ControlModifier);
    EXPECT_EQ(sheet->model().selectedRows(), (QList<int>{1, 4}));
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete Selected");

    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    QMessageBox* box = sheet->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete every run of 2 commands?");
    EXPECT_EQ(box->informativeText(),
              "They are deleted from this computer and from your sync storage. You can’t undo "
              "this action.");
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    QTest::mouseClick(buttonTitled(*box, "Delete"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !sheet->model().isDeleting(); }));

    // Every run of docker and of curl, the other columns emptied; id and record name kept.
    EXPECT_EQ(readRow(service(), "05"), tombstoneOf("05", "rec-05"));
    EXPECT_EQ(readRow(service(), "01"), tombstoneOf("01", "rec-01"));
    EXPECT_EQ(readRow(service(), "02"), tombstoneOf("02", std::nullopt));
    EXPECT_EQ(deletedCount(), 3);
    EXPECT_EQ(rowTexts(*sheet), (std::vector<QString>{
                                    redacted("git clone https://user:‹R›@github.com/x.git"),
                                    redacted("mysql -u root -p‹R› db"),
                                    redacted("sshpass -p ‹R› ssh host"),
                                }));
    EXPECT_TRUE(sheet->model().selectedRows().isEmpty());
    EXPECT_TRUE(sheet->list()->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete All");
    EXPECT_EQ(historyDeleted_.count(), 1);
    korvane::testing::StopAfter limit(5s);
    EXPECT_TRUE(changes.next(limit.token()));
    EXPECT_EQ(sheet->alert(), nullptr);
}

TEST_F(FindSecretsSheetTest, CancellingTheConfirmationDeletesNothingAndKeepsTheSelection) {
    insertFiveMatches();
    const auto sheet = openScanned();
    click(*sheet->list(), 0, Qt::NoModifier);
    click(*sheet->list(), 2, Qt::ControlModifier);
    deleteAnswering(*sheet, "Cancel");
    EXPECT_FALSE(sheet->model().pendingCount());
    EXPECT_EQ(sheet->model().selectedRows(), (QList<int>{0, 2}));
    EXPECT_EQ(sheet->list()->selectionModel()->selectedRows().size(), 2);

    EXPECT_EQ(deletedCount(), 0);
    EXPECT_EQ(historyDeleted_.count(), 0);
}

TEST_F(FindSecretsSheetTest, DeleteAllEndsInNoSecretsFound) {
    insertFiveMatches();
    const auto sheet = openScanned();
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_NE(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->confirmation()->text(), "Delete every run of 5 commands?");
    QTest::mouseClick(buttonTitled(*sheet->confirmation(), "Delete"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sheet->model().rowCount() == 0; }));
    EXPECT_EQ(sheet->currentPage(), sheet->emptyState());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete All");
    EXPECT_EQ(deletedCount(), 6);
    EXPECT_EQ(readRow(service(), "07")->cmd, "ls -la");
}

// Every text a widget of the sheet holds, and the log, are free of the secrets: the list,
// its rows in every role, labels, buttons, tool tips, accessible names, the confirmation.

// A deleted secret leaves no readable trace in the database's files: not in the full-text
// index, whose segments keep a deleted row's words until they are merged, and not in the
// write-ahead log, which keeps earlier versions of the pages.
TEST_F(FindSecretsSheetTest, DeletedSecretsLeaveNoTraceInTheDatabaseFiles) {
    insertFiveMatches();
    const auto sheet = openScanned();
    deleteAnswering(*sheet, "Delete");
    ASSERT_TRUE(
        eventually([&] { return sheet->model().rowCount() == 0 && !sheet->model().isDeleting(); }));
    ASSERT_EQ(deletedCount(), 6);

    std::string bytes;
    const auto database = container_.databasePath();
    for (const auto& file : {database, std::filesystem::path(database.string() + "-wal")}) {
        std::ifstream in(file, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.find("ls -la"), std::string::npos);
    for (const std::string& secret : secretValues) {
        // The index stores a word after the letters it shares with the word before it.
        const std::string tail = secret.substr(secret.size() - 6);
        EXPECT_EQ(bytes.find(tail), std::string::npos) << secret;
    }
}
TEST_F(FindSecretsSheetTest, NoSecretValueReachesAWidgetOrTheLog) {
    insertFiveMatches();
    const auto sheet = openScanned();
    click(*sheet->list(), 0, Qt::NoModifier);
    click(*sheet->list(), 3, Qt::ControlModifier);
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_NE(sheet->confirmation(), nullptr);

    std::vector<QString> texts;
    QList<QWidget*> widgets = sheet->findChildren<QWidget*>();
    widgets.push_back(sheet.get());
    for (const QWidget* widget : widgets) {
        texts.insert(texts.end(),
                     {widget->windowTitle(), widget->toolTip(), widget->accessibleName(),
                      widget->accessibleDescription(), widget->statusTip(), widget->whatsThis()});
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts.push_back(label->text());
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts.push_back(button->text());
        }
        if (const auto* box = qobject_cast<const QMessageBox*>(widget)) {
            texts.insert(texts.end(), {box->text(), box->informativeText(), box->detailedText()});
        }
    }
    const QAbstractItemModel* rows = sheet->list()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        for (int role = 0; role <= Qt::UserRole + 16; ++role) {
            texts.push_back(rows->data(rows->index(row, 0), role).toString());
        }
    }
    const std::unique_ptr<QMimeData> drag(
        rows->mimeData(sheet->list()->selectionModel()->selectedIndexes()));
    ASSERT_NE(drag, nullptr);
    QByteArray dragged;
    for (const QString& format : drag->formats()) {
        dragged += drag->data(format);
    }
    EXPECT_FALSE(dragged.isEmpty());
    texts.push_back(QString::fromStdString(korvane::testing::loggedText()));

    EXPECT_GT(texts.size(), 100u);
    for (const std::string& secret : secretValues) {
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QString::fromStdString(secret)))
                << secret << " in " << text.left(80).toStdString();
        }
        // The drag data holds texts in UTF-16 (big-endian) or UTF-8.
        QByteArray utf16;
        for (const char c : secret) {
            utf16 += '\0';
            utf16 += c;
        }
        EXPECT_FALSE(dragged.contains(utf16) || dragged.contains(secret.c_str())) << secret;
    }
}

TEST_F(FindSecretsSheetTest, UnreadableDatabaseShowsTheFailureOverNoSecretsFound) {
    insertFiveMatches();
    service().database().closeDatabase();
    auto sheet = std::make_unique<FindSecretsSheet>(thread_);
    sheet->show();
    ASSERT_TRUE(eventually([&] { return sheet->alert() != nullptr; }));
    EXPECT_EQ(sheet->alert()->text(), "Failed to scan the history.");
    EXPECT_EQ(sheet->currentPage(), sheet->emptyState());
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    EXPECT_NE(korvane::testing::loggedText().find("Failed to scan the history for secrets."),
              std::string::npos);
}

// A disk with no room (here a file-size limit) is named in the alert.
TEST_F(FindSecretsSheetTest, FullDiskIsNamedInTheDeletionAlert) {
    insertFiveMatches();
    const auto sheet = openScanned();
    click(*sheet->list(), 2, Qt::NoModifier);
    {
        const korvane::testing::FullDisk full;
        deleteAnswering(*sheet, "Delete");
        ASSERT_TRUE(eventually([&] { return sheet->alert() != nullptr; }));
    }
    EXPECT_EQ(sheet->alert()->text(),
              "Failed to delete the selected items from history. The database or disk is full.");
    EXPECT_EQ(sheet->list()->count(), 5);
    EXPECT_EQ(deletedCount(), 0);
}

TEST_F(FindSecretsSheetTest, FailedDeletionShowsItsAlertAndKeepsRowsAndSelection) {
    insertFiveMatches();
    const auto sheet = openScanned();
    refuseUpdates();
    click(*sheet->list(), 2, Qt::NoModifier);
    deleteAnswering(*sheet, "Delete");
    ASSERT_TRUE(eventually([&] { return sheet->alert() != nullptr; }));
    EXPECT_EQ(sheet->alert()->text(), "Failed to delete the selected items from history.");
    EXPECT_FALSE(sheet->model().isDeleting());
    EXPECT_EQ(sheet->list()->count(), 5);
    EXPECT_EQ(sheet->model().selectedRows(), (QList<int>{2}));
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(deletedCount(), 0);
    const std::string logged = korvane::testing::loggedText();
    EXPECT_NE(logged.find("Failed to delete the commands with secrets."), std::string::npos);
    // A long deletion commits in parts, so the windows read their history again all the same.
    EXPECT_EQ(historyDeleted_.count(), 1);

    // Dismissing the alert clears the failure.
    QTest::mouseClick(sheet->alert()->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(sheet->model().error().isEmpty());
}

TEST_F(FindSecretsSheetTest, ClosingDuringADeletionStillDeletesAndBroadcasts) {
    insertFiveMatches();
    auto sheet = openScanned();
    const auto release = holdWorker();
    deleteAnswering(*sheet, "Delete");
    ASSERT_TRUE(sheet->model().isDeleting());
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    sheet.reset();
    release->store(true);
    ASSERT_TRUE(eventually([&] { return historyDeleted_.count() == 1; }));
    EXPECT_EQ(deletedCount(), 6);
}

TEST_F(FindSecretsSheetTest, ClosingDuringTheScanStopsTheWorkerWithoutAnAlert) {
    insertFiveMatches();
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;
    const auto holdUntilStopped = [&](const std::vector<CommandSummary>& summaries,
                                      std::stop_token stop,
                                      const std::function<void(size_t)>& examined) {
        examined(summaries.size() / 2);
        started = true;
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        stopped = true;
        return std::vector<SecretMatch>{};
    };
    auto sheet = std::make_unique<FindSecretsSheet>(thread_, nullptr, holdUntilStopped);
    sheet->show();
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    EXPECT_EQ(sheet->currentPage(), sheet->progressBar()->parentWidget());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(eventually([&] { return stopped.load(); }));
    // The worker is joined with the sheet; nothing was reported.
    sheet.reset();
    QTest::qWait(50);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(window), nullptr);
    }
    EXPECT_EQ(korvane::testing::loggedText().find("Failed to scan"), std::string::npos);
}

// Right-to-left words in a command keep their written places: each is a run of its own, left
// of the words written after it.
TEST_F(FindSecretsSheetTest, RightToLeftWordsKeepTheirPlacesInTheRows) {
    insert({{.id = "01", .cmd = "sshpass -p hunter2 scp /srv/אחד/שתיים host:", .timestamp = 100}});
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 1);
    QApplication::processEvents();
    const auto runs = korvane::testing::DrawnText::of(*sheet->list()->viewport());
    const auto leftOf = [&](const QString& word) { return korvane::testing::leftOf(runs, word); };
    EXPECT_LT(leftOf("אחד"), leftOf("שתיים"));
    EXPECT_LT(leftOf("שתיים"), leftOf("host:"));
}

// The row of a redacted command of a million characters in one word holds and draws only its
// three lines, the last ending in "…".
TEST_F(FindSecretsSheetTest, AMillionCharacterCommandRowHoldsAndDrawsOnlyItsLines) {
    insert({{.id = "01",
             .cmd = "sshpass -p hunter2 echo " + std::string(1'000'000, 'x'),
             .timestamp = 100}});
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 1);
    QApplication::processEvents();
    const QString held = sheet->list()->item(0)->text();
    EXPECT_TRUE(held.startsWith(redacted("sshpass -p ‹R› echo xxx")))
        << held.left(40).toStdString();
    EXPECT_TRUE(held.endsWith(QChar(0x2026)));
    EXPECT_LE(held.size(), TextBeginning::charactersFor(3) + 16);
    qsizetype drawn = 0;
    QString last;
    for (const auto& run : korvane::testing::DrawnText::of(*sheet->list()->viewport())) {
        if (run.text.contains("xxx")) {
            drawn += run.text.size();
            last = run.text;
        }
    }
    EXPECT_TRUE(last.endsWith(QChar(0x2026))) << last.toStdString();
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 3 * 200);
}
