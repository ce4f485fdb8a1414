/*
 * Drives the log export sheet through its real widgets, the real clipboard and Qt's non-native
 * save dialog, checking how copying, saving, cancelling and failures behave. Each test builds a
 * SheetFixture, which logs a known error line, lets the test adjust the export options (often
 * wrapping writeLogs to block on a promise or to throw) and then opens the sheet. SaveDialogAnswer
 * and answerReplaceQuestion install 20 ms polling timers that wait for a modal dialog and answer
 * it, so they must be armed before the click that opens that dialog. Most tests end by checking
 * that the setup's count of leftover temporary files is zero. A last test checks that the
 * content-free icon provider names file types without opening any file.
 */
#include "Korvane/preferences/views/LogExportSheet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <fstream>
#include <future>

#include "Korvane/shared/views/FileDialogs.h"
#include "KorvaneKit/platform/LogStore.h"
#include "KorvaneKit/platform/Logger.h"
#include "main/GuiTestSupport.h"
#include "preferences/LogExportTestSupport.h"
#include "support/SmallFileSystem.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A sheet over the test's private folder and the real clipboard, driving Qt's own save dialog.
struct SheetFixture {
    TemporaryContainer container;
    LogExportSetup setup;
    ManualClock clock;
    // A QPointer goes null once the sheet object is destroyed, which is what closed() takes as the
    // sign that the sheet went away.
    QPointer<LogExportSheet> sheet;

    // adjust runs after the setup has filled the options and before the sheet takes them, so a
    // test can wrap or replace writeLogs.
    explicit SheetFixture(std::function<void(LogExportOptions&)> adjust = {},
                          QString applicationName = "KorvaneTests") {
        // Clearing first lets the copy tests tell a fresh copy from text left by an earlier test;
        // the export failure test expects the clipboard to stay empty.
        QGuiApplication::clipboard()->clear();
        // Logs a line every test can search for in the export, "sheet probe line", at error level.
        Logger::application().error("sheet probe {}", Public("line"));
        LogExportOptions options = setup.options();
        if (adjust) {
            adjust(options);
        }
        sheet = new LogExportSheet(
            {.clock = clock,
             .putOnClipboard =
                 [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
             .options = std::move(options),
             .applicationName = std::move(applicationName)},
            {.fileDialogOptions = QFileDialog::DontUseNativeDialog});
        sheet->open();
    }
    // Deleting a null QPointer does nothing, so this is fine after the sheet closed itself or a
    // test deleted it.
    ~SheetFixture() { delete sheet; }

    bool closed() {
        return eventually([&] { return sheet.isNull(); });
    }
};

// Answers the next save dialog with `choose` (a file name to type, or none to cancel) and
// records the name it proposed.
struct SaveDialogAnswer {
    // The text in the name field when the dialog appeared, which is the file name the sheet
    // suggested.
    QString proposed;
    // Counts answered dialogs; tests compare it to 1 or 2 to see whether a press opened a new
    // dialog.
    int shown = 0;
    bool readsNoContents = false;

    void answerNext(std::optional<QString> choose) {
        // Parented to qApp, not to the caller, so polling survives the click that opens the
        // dialog; it deletes itself once it has found one.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [this, poll, choose] {
            // The dialog runs its own modal loop after the click, so the test can only reach it
            // from a timer; any other modal widget, the sheet included, casts to null and the tick
            // is skipped.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // deleteLater rather than delete, because this lambda is running inside the timer's
            // own timeout signal.
            poll->deleteLater();
            ++shown;
            readsNoContents =
                dynamic_cast<const ContentFreeIconProvider*>(dialog->iconProvider()) != nullptr;
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            // Read before typing, so proposed keeps the sheet's suggestion rather than the chosen
            // name.
            proposed = name->text();
            if (!choose) {
                // Escape rejects the dialog, which the sheet receives as a cancelled save.
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            name->setText(*choose);
            QTest::keyClick(name, Qt::Key_Return);
        });
        poll->start(20);
    }
};

// Answers the save dialog's question whether to replace the chosen file with Yes, while
// `context` lives.
void answerReplaceQuestion(QObject* context) {
    // Parented to context, so the timer is deleted with that object and stops polling if no
    // question ever comes.
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Only a message box offering a Yes button is answered; a null widget or any other box
        // leaves the timer polling.
        QAbstractButton* yes = question != nullptr ? question->button(QMessageBox::Yes) : nullptr;
        if (yes == nullptr) {
            return;
        }
        poll->deleteLater();
        yes->click();
    });
    poll->start(20);
}

// Whether no save dialog is open (the sheet itself is modal too).
bool noSaveDialog() {
    // The check is by type because the sheet is also a modal widget and may be the active one.
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) == nullptr;
}

// A folder in which the test's user cannot make a file (root included).
fs::path unwritableFolder(const TemporaryDirectory& temporary) {
    // Root ignores permission bits, so a 0555 folder would not stop it; a file cannot be created
    // inside /proc/self even by root.
    if (::geteuid() == 0) {
        return "/proc/self";
    }
    const fs::path folder = temporary / "read-only";
    fs::create_directories(folder);
    // 0555 removes write permission for everyone, so creating a file inside fails for a user who
    // is not root.
    fs::permissions(folder, fs::perms(0555));
    return folder;
}

}  // namespace

TEST(LogExportSheet, StartsIdleWithAccessibleControlsAndOnlyCancelCloses) {
    SheetFixture fixture;
    LogExportSheet& sheet = *fixture.sheet;
    EXPECT_EQ(sheet.windowTitle(), "Export Logs");
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.height(), LogExportSheet::fixedHeight);
    EXPECT_EQ(sheet.form()->title(), "Filter");
    // Three ranges; index 2 is "Last 24 Hours", which the model reports as lastDay below.
    ASSERT_EQ(sheet.rangePicker()->count(), 3);
    EXPECT_EQ(sheet.rangePicker()->currentText(), "Last 10 Minutes");
    EXPECT_EQ(sheet.rangePicker()->itemText(2), "Last 24 Hours");
    EXPECT_FALSE(sheet.systemLogsSwitch()->isChecked());
    for (QWidget* control : std::initializer_list<QWidget*>{
             sheet.rangePicker(), sheet.systemLogsSwitch(), sheet.cancelButton(),
             sheet.copyButton(), sheet.exportButton()}) {
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0);
    }
    EXPECT_FALSE(sheet.spinner()->isVisible());

    sheet.rangePicker()->setCurrentIndex(2);
    // Space toggles the switch from the keyboard, as a user without a mouse would.
    QTest::keyClick(sheet.systemLogsSwitch(), Qt::Key_Space);
    EXPECT_EQ(sheet.model().range(), LogExportRange::lastDay);
    EXPECT_TRUE(sheet.model().includeSystemLogs());

    // Neither Escape nor close() may dismiss the sheet; the QPointer still being set and the sheet
    // still visible show both were refused.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    sheet.close();
    QApplication::processEvents();
    ASSERT_TRUE(fixture.sheet);
    EXPECT_TRUE(fixture.sheet->isVisible());
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.closed());
}

TEST(LogExportSheet, CopyPutsTheExportOnTheClipboardAndCloses) {
    SheetFixture fixture;
    QTest::mouseClick(fixture.sheet->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.closed());
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_NE(copied.find(" - [error] - org.korvane.Korvane - Application - sheet probe line\n"),
              std::string::npos)
        << copied;
    EXPECT_EQ(copied.find("=== "), std::string::npos);
    // A copy goes only to the clipboard and leaves no temporary file behind.
    EXPECT_EQ(fixture.setup.filesLeft(), 0u);
}

TEST(LogExportSheet, RunningExportDimsTheFormAndKeepsCancel) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The wrapper holds the export on the promise before calling the real writer, keeping the
    // sheet in progress until the test releases it.
    SheetFixture fixture([released](LogExportOptions& options) {
        options.writeLogs = [released, real = options.writeLogs](
                                int descriptor, std::optional<Date> since, bool include) {
            released.wait();
            real(descriptor, since, include);
        };
    });
    LogExportSheet& sheet = *fixture.sheet;
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.model().isProgress());
    // The waiting export holds none of Qt's shared threads, on which the window is painted too
    // (a machine of one processor has one).
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_FALSE(sheet.form()->isEnabled());
    EXPECT_FALSE(sheet.copyButton()->isEnabled());
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    EXPECT_TRUE(sheet.spinner()->isVisible());
    // The busy bar leaves the range picker's text readable.
    QApplication::processEvents();
    // The only combo box in the form is the range picker; both rectangles are mapped into sheet
    // coordinates so they can be compared.
    const QWidget* range = sheet.form()->findChild<QComboBox*>();
    ASSERT_NE(range, nullptr);
    const QRect picker(range->mapTo(&sheet, QPoint()), range->size());
    const QRect bar(sheet.spinner()->mapTo(&sheet, QPoint()), sheet.spinner()->size());
    EXPECT_FALSE(bar.intersects(picker));
    // The bar must end above the top of the Cancel button.
    EXPECT_LE(bar.bottom(), sheet.cancelButton()->mapTo(&sheet, QPoint()).y());

    // Closed while it runs, the copy still reaches the clipboard.
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.closed());
    // Released only after the sheet is gone, so the clipboard check shows the copy outlives the
    // sheet.
    release.set_value();
    EXPECT_TRUE(eventually(
        [] { return QGuiApplication::clipboard()->text().contains("sheet probe line"); }));
    EXPECT_EQ(fixture.setup.filesLeft(), 0u);
}

TEST(LogExportSheet, FileExportFinishingAfterTheSheetClosedLeavesNoFileAndNoDialog) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SheetFixture fixture([released](LogExportOptions& options) {
        options.writeLogs = [released, real = options.writeLogs](
                                int descriptor, std::optional<Date> since, bool include) {
            released.wait();
            real(descriptor, since, include);
        };
    });
    QTest::mouseClick(fixture.sheet->exportButton(), Qt::LeftButton);
    QTest::mouseClick(fixture.sheet->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.closed());
    release.set_value();
    // writes counts calls to the writer; reaching 1 shows the export ran to its end although the
    // sheet was gone.
    EXPECT_TRUE(eventually([&] { return fixture.setup.writes->load() == 1; }));
    // The export's report comes back and finds no sheet.
    EXPECT_TRUE(eventually([&] { return fixture.setup.filesLeft() == 0; }));
    // Gives a late save dialog 100 ms to appear, so its absence is meaningful.
    QTest::qWait(100);
    EXPECT_TRUE(noSaveDialog());
}

TEST(LogExportSheet, SavedFileHoldsTheExportAndTheTemporaryFileIsGone) {
    SheetFixture fixture;
    const fs::path chosen = fixture.setup.temporary / "saved.log";
    SaveDialogAnswer dialog;
    // Armed before the click, since the click opens the dialog.
    dialog.answerNext(QString::fromStdString(chosen.string()));
    QTest::mouseClick(fixture.sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.closed());
    // The proposed name begins with the applicationName the fixture passed, "KorvaneTests".
    EXPECT_EQ(dialog.proposed, "KorvaneTests-1700000000.log");
    EXPECT_TRUE(dialog.readsNoContents);
    const std::string saved = fileText(chosen);
    EXPECT_NE(saved.find(" - Application - sheet probe line\n"), std::string::npos) << saved;
    EXPECT_EQ(fixture.setup.filesLeft(), 0u);
}

TEST(LogExportSheet, CancelledSaveKeepsTheDocumentForTheNextPressWithoutANewExport) {
    SheetFixture fixture;
    LogExportSheet& sheet = *fixture.sheet;
    SaveDialogAnswer dialog;
    dialog.answerNext(std::nullopt);
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    // Waits until the dialog was answered and has gone before looking at the sheet.
    ASSERT_TRUE(eventually([&] { return dialog.shown == 1 && noSaveDialog(); }));
    QApplication::processEvents();
    // A cancelled save is not an error, so no alert is shown.
    EXPECT_EQ(sheet.alert(), nullptr);
    ASSERT_TRUE(sheet.model().hasDocument());
    const fs::path temporary = sheet.model().documentPath();
    EXPECT_TRUE(fs::exists(temporary));
    // The held document is readable and writable only by its owner.
    EXPECT_EQ(fileMode(temporary), 0600u);

    const fs::path chosen = fixture.setup.temporary / "second.log";
    dialog.answerNext(QString::fromStdString(chosen.string()));
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.closed());
    EXPECT_EQ(dialog.shown, 2);
    // Still one write: the second press saved the held document instead of exporting again.
    EXPECT_EQ(fixture.setup.writes->load(), 1);
    EXPECT_NE(fileText(chosen).find("sheet probe line"), std::string::npos);
    // The held temporary file is removed once it has been saved to the chosen place.
    EXPECT_FALSE(fs::exists(temporary));
}

TEST(LogExportSheet, HeldDocumentGoesWithCancelAndWithTheSheet) {
    // The same cancelled-save state is ended once with Cancel and once by deleting the sheet; both
    // must remove the held file.
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Cancel" : "destroyed");
        SheetFixture fixture;
        SaveDialogAnswer dialog;
        dialog.answerNext(std::nullopt);
        QTest::mouseClick(fixture.sheet->exportButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return dialog.shown == 1 && noSaveDialog(); }));
        // After the cancelled save exactly one file is left, the held document.
        ASSERT_EQ(fixture.setup.filesLeft(), 1u);
        if (byCancel) {
            QTest::mouseClick(fixture.sheet->cancelButton(), Qt::LeftButton);
            EXPECT_TRUE(fixture.closed());
        } else {
            delete fixture.sheet;
        }
        EXPECT_EQ(fixture.setup.filesLeft(), 0u);
    }
}

TEST(LogExportSheet, FailedSaveShowsTheAlertAndForgetsTheDocument) {
    SheetFixture fixture;
    LogExportSheet& sheet = *fixture.sheet;
    const fs::path chosen = unwritableFolder(fixture.setup.temporary) / "korvane-export.log";
    SaveDialogAnswer dialog;
    dialog.answerNext(QString::fromStdString(chosen.string()));
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sheet.alert() != nullptr; }));
    // Only the start is compared, since the reason after ": " comes from the system and differs
    // between root and other users.
    EXPECT_TRUE(sheet.alert()->text().startsWith(
        QString::fromStdString("Cannot save the logs to " + chosen.string() + ": ")))
        << sheet.alert()->text().toStdString();
    EXPECT_FALSE(sheet.model().hasDocument());
    EXPECT_FALSE(sheet.model().isProgress());
    EXPECT_EQ(fixture.setup.filesLeft(), 0u);
    EXPECT_FALSE(fs::exists(chosen));
    // The sheet stays open after a failed save, so the user can try again.
    EXPECT_TRUE(sheet.isVisible());

    sheet.alert()->accept();
    // Accepting the alert clears the model's error text.
    EXPECT_TRUE(eventually([&] { return sheet.model().error().isEmpty(); }));
}

// A full disk takes the file's name but none of its bytes: the save is refused, not reported
// as done with an empty file, and a file the user chose to replace keeps its content.
TEST(LogExportSheet, SaveToAFullDiskShowsTheAlertAndKeepsTheFileThere) {
    // A 256 KiB file system that the test can fill; the test is skipped where it cannot be
    // mounted.
    SmallFileSystem disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << *disk.mountFailure();
    }
    // Filled before the first round so the new file gets no space at all.
    disk.fill();
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "over an earlier file" : "a new file");
        const fs::path chosen = disk / (replacing ? "earlier.log" : "new.log");
        if (replacing) {
            // Space is freed only long enough to write the earlier file, then filled again so the
            // save meets a full disk.
            disk.free();
            std::ofstream(chosen) << "earlier export\n";
            disk.fill();
        }
        SheetFixture fixture;
        LogExportSheet& sheet = *fixture.sheet;
        SaveDialogAnswer dialog;
        dialog.answerNext(QString::fromStdString(chosen.string()));
        // Qt's own dialog asks before it replaces a file.
        if (replacing) {
            // Armed before the click, because Qt asks about replacing right after the name is
            // entered.
            answerReplaceQuestion(&sheet);
        }
        QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);
        // Waits for either outcome, so a save that wrongly succeeded fails the next assertion
        // instead of timing out here.
        ASSERT_TRUE(
            eventually([&] { return !fixture.sheet || fixture.sheet->alert() != nullptr; }));
        ASSERT_TRUE(fixture.sheet) << "the sheet closed as if the save had worked";
        EXPECT_EQ(sheet.alert()->text(),
                  QString::fromStdString("Cannot save the logs to " + chosen.string() +
                                         ": No space left on device."));
        EXPECT_FALSE(sheet.model().hasDocument());
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(fixture.setup.filesLeft(), 0u);
        if (replacing) {
            EXPECT_EQ(fileText(chosen), "earlier export\n");
        } else {
            EXPECT_FALSE(fs::exists(chosen));
        }
        // Nothing of the save is left behind on the disk.
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(disk.path())) {
            // Every entry except .filler counts; only earlier.log may remain, and only in the
            // replacing round.
            files += entry.path().filename() != ".filler" ? 1 : 0;
        }
        EXPECT_EQ(files, replacing ? 1u : 0u);
        // Accepted so no alert is left open when the next round builds a new sheet.
        sheet.alert()->accept();
    }
}

TEST(LogExportSheet, ExportFailureShowsItsTextAndLeavesTheSheetOpen) {
    SheetFixture fixture([](LogExportOptions& options) {
        options.writeLogs = [](int, std::optional<Date>, bool) {
            // The error's text is expected to appear as the alert's text unchanged.
            throw LogStoreError("Cannot read the log file.");
        };
    });
    LogExportSheet& sheet = *fixture.sheet;
    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sheet.alert() != nullptr; }));
    EXPECT_EQ(sheet.alert()->text(), "Cannot read the log file.");
    // Copy is enabled again after the failure, so the user can retry.
    EXPECT_TRUE(sheet.copyButton()->isEnabled());
    EXPECT_EQ(fixture.setup.filesLeft(), 0u);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(LogExportSheet, SymlinkAtTheProposedNameInTmpIsNeverFollowed) {
    // The process id keeps the name apart from other runs, since /tmp is shared.
    const QString name = QString("korvane-link-test-%1").arg(::getpid());
    SheetFixture fixture({}, name);
    const fs::path target = fixture.setup.temporary / "target";
    std::ofstream(target) << "untouched";
    // The /tmp path matching the name the sheet proposes, using the same suffix as the saved-file
    // test.
    const fs::path planted = fs::path("/tmp") / (name.toStdString() + "-1700000000.log");
    // Clears anything left at that path before the link is planted.
    fs::remove(planted);
    fs::create_symlink(target, planted);

    SaveDialogAnswer dialog;
    dialog.answerNext(std::nullopt);
    QTest::mouseClick(fixture.sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return dialog.shown == 1 && noSaveDialog(); }));
    EXPECT_EQ(dialog.proposed.toStdString(), planted.filename().string());
    // The held document lives in the setup's folder, not at the proposed /tmp name, so the planted
    // link is never opened.
    EXPECT_EQ(fixture.sheet->model().documentPath().parent_path(), fixture.setup.folder);
    EXPECT_EQ(fileText(target), "untouched");
    // The link itself is left in place as well.
    EXPECT_TRUE(fs::is_symlink(planted));
    fs::remove(planted);
}

TEST(FileDialogs, IconsAndTypesNeverReadAFile) {
    TemporaryDirectory folder;
    // A FIFO without a writer: opening it to read its first bytes would block for good, as a
    // read of /proc/kmsg does.
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(folder / "notes.md") << "# notes\n";
    const ContentFreeIconProvider provider;
    // Runs on its own thread so a provider that opened the FIFO would block there, and the 10
    // second wait can detect it.
    auto looked = std::async(std::launch::async, [&] {
        const QFileInfo pipe(QString::fromStdString(fifo.string()));
        return std::make_pair(provider.type(pipe), provider.icon(pipe).isNull());
    });
    if (looked.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Lets the blocked read end, so that the test fails instead of hanging.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        FAIL() << "the provider opened the FIFO";
    }
    // The FIFO is named by its kind from the file's metadata alone.
    EXPECT_EQ(looked.get().first, "Special file");
    EXPECT_EQ(provider.type(QFileInfo(QString::fromStdString((folder / "notes.md").string()))),
              "md File");
    EXPECT_EQ(provider.type(QFileInfo(QString::fromStdString(folder.path().string()))), "Folder");
}
