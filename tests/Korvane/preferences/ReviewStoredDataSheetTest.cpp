/*
 * Tests ReviewStoredDataSheet, a dialog that matches stored history runs against the saved
 * exclusion expression, lists the matches newest first and deletes them once the user confirms.
 * Each test seeds rows through SheetFixture, stores the expression setting and opens a sheet on
 * the fixture's service thread. It then polls with eventually until the model has ended its scan,
 * and checks the widgets, the model's counters, the log and the rows left in the database. A test
 * that needs a clean store or a second sheet builds its own local SheetFixture. A matcher passed
 * to the constructor wraps ReviewStoredDataViewModel::matchPage, so a test can count pages or hold
 * the worker in the middle of a scan.
 */
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <cstdio>

#include "Korvane/shared/TextBeginning.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "preferences/SheetTestSupport.h"
#include "shared/DrawnText.h"
#include "support/FileSizeLimit.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;
using korvane::testing::readRow;
using korvane::testing::StoredRow;
using korvane::testing::tombstoneOf;

namespace {

// Builds ids of "r" plus six zero-padded digits, so 7 gives "r000007". Because the width is fixed,
// string order matches numeric order up to 999999.
std::string numbered(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "r%06d", n);
    return id;
}

// Gives each TEST_F the fixture's store, service thread and row helpers, plus the three helpers
// below that the tests share.
class ReviewStoredDataSheetTest : public ::testing::Test, protected korvane::testing::SheetFixture {
  protected:
    // `count` rows r000001…, newest id last; every `every`-th (1-based) runs "sudo <n>", the
    // others "ls <n>".
    void insertRuns(int count, int every) {
        // For example, insertRuns(10, 2) stores "ls 1", "sudo 2", …, "sudo 10", which is five
        // matches for "^sudo ". Each timestamp equals n, so a later row is newer by both id and
        // time.
        std::vector<StoredRow> rows;
        for (int n = 1; n <= count; ++n) {
            const std::string cmd = (n % every == 0 ? "sudo " : "ls ") + std::to_string(n);
            rows.push_back({.id = numbered(n), .cmd = cmd, .timestamp = n});
        }
        insert(rows);
    }

    void storeExpression(const std::string& expression) {
        // Writes the same setting key that the local-fixture tests write directly; a sheet reads
        // it when it is shown.
        service().saveSettingText("history-exclude-expression", expression);
    }

    // Opens the sheet and waits until its scan ended (finished, or the bar full without an
    // expression).
    std::unique_ptr<ReviewStoredDataSheet> openScanned(
        ReviewStoredDataViewModel::Matcher matcher = {}) {
        // An empty matcher is passed through as given; only the tests that count or hold pages
        // supply one.
        auto sheet = std::make_unique<ReviewStoredDataSheet>(thread_, nullptr, std::move(matcher));
        sheet->show();
        // The second branch covers a sheet that never reaches isFinished. Without a usable
        // expression the model only counts rows, so waiting on isFinished alone would time out.
        // Requiring the bar to be full as well ensures the widget has caught up with the model.
        EXPECT_TRUE(eventually([&] {
            const auto& model = sheet->model();
            return model.isFinished() ||
                   (model.total() >= 0 && model.examined() == model.total() &&
                    sheet->progressBar()->value() == sheet->progressBar()->maximum());
        }));
        // Lets queued widget updates land after the model's state has turned final.
        QTest::qWait(20);
        return sheet;
    }
};

}  // namespace

TEST_F(ReviewStoredDataSheetTest, WithoutAUsableExpressionTheBarFillsAndNothingIsOffered) {
    // The three cases are no stored setting, an empty text, and "^(sudo ", whose parenthesis is
    // never closed so it does not compile. All three must behave as having no usable expression.
    const std::vector<std::optional<std::string>> expressions = {std::nullopt, "", "^(sudo "};
    for (const auto& expression : expressions) {
        // A fresh fixture for each case, so no row or setting from the previous case carries over.
        korvane::testing::SheetFixture fixture;
        SCOPED_TRACE(expression.value_or("<none>"));
        std::vector<StoredRow> rows;
        for (int n = 1; n <= 5; ++n) {
            rows.push_back({.id = numbered(n), .cmd = "sudo " + std::to_string(n)});
        }
        fixture.insert(rows);
        if (expression) {
            fixture.service().saveSettingText("history-exclude-expression", *expression);
        }
        ReviewStoredDataSheet sheet(fixture.thread_);
        sheet.show();
        ASSERT_TRUE(eventually([&] { return sheet.model().total() == 5; }));
        // The extra 50 ms gives any wrongly offered row or alert time to appear before the checks.
        QTest::qWait(50);
        EXPECT_EQ(sheet.progressBar()->maximum(), 5);
        EXPECT_EQ(sheet.progressBar()->value(), 5);
        EXPECT_EQ(sheet.list()->count(), 0);
        EXPECT_FALSE(sheet.deleteButton()->isEnabled());
        // Without an expression the model does not finish; it only concludes. openScanned's second
        // condition depends on this.
        EXPECT_FALSE(sheet.model().isFinished());
        EXPECT_EQ(sheet.alert(), nullptr);
    }
}

TEST_F(ReviewStoredDataSheetTest, MatchesUpToTheLimitAreListedAndOneMoreIsTooMany) {
    // 1000 is the number of matches the sheet lists; 1001 goes one over, which must raise the
    // alert and still list only 1000.
    for (const int matches : {1000, 1001}) {
        korvane::testing::SheetFixture fixture;
        SCOPED_TRACE(matches);
        std::vector<StoredRow> rows;
        for (int n = 1; n <= 1500; ++n) {
            // Rows 1..matches run "sudo n" and the rest "ls n", so of the 1500 rows the newest
            // ones beyond matches never match.
            const bool match = n <= matches;
            rows.push_back(
                {.id = numbered(n), .cmd = (match ? "sudo " : "ls ") + std::to_string(n)});
        }
        fixture.insert(rows);
        fixture.service().saveSettingText("history-exclude-expression", "^sudo ");
        ReviewStoredDataSheet sheet(fixture.thread_);
        sheet.show();
        ASSERT_TRUE(eventually([&] { return sheet.model().isFinished(); }));
        QTest::qWait(20);
        EXPECT_EQ(sheet.list()->count(), 1000);
        EXPECT_TRUE(sheet.deleteButton()->isEnabled());
        if (matches == 1000) {
            EXPECT_EQ(sheet.alert(), nullptr);
        } else {
            ASSERT_NE(sheet.alert(), nullptr);
            EXPECT_EQ(sheet.alert()->text(), "Produced more than 1000 matches.");
            // Dismisses the alert so that the Delete button's confirmation can come up.
            QTest::mouseClick(sheet.alert()->button(QMessageBox::Ok), Qt::LeftButton);
        }
        // Newest first; Delete All offers exactly the listed runs.
        EXPECT_EQ(sheet.list()->item(0)->text(), QString("sudo %1").arg(matches));
        QTest::mouseClick(sheet.deleteButton(), Qt::LeftButton);
        ASSERT_NE(sheet.confirmation(), nullptr);
        EXPECT_EQ(sheet.confirmation()->text(), "Delete 1000 commands from history?");
        EXPECT_EQ(sheet.confirmation()->informativeText(), "You can’t undo this action.");
        QTest::mouseClick(buttonTitled(*sheet.confirmation(), "Delete"), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return !sheet.isVisible(); }));
        // Counts the live sudo rows left after deletion. With 1001 matches, listing newest first
        // leaves out only row 1, so exactly that oldest run remains.
        const auto left = fixture.service()
                              .execute(
                                  "SELECT id FROM history WHERE deleted = 0 AND cmd LIKE "
                                  "'sudo %'")
                              .rows;
        EXPECT_EQ(left.size(), static_cast<size_t>(matches - 1000));
        if (!left.empty()) {
            EXPECT_EQ(*left[0][0].textPointer(), numbered(1)) << "the oldest run stays";
        }
    }
}

// Three runs of one command tell themselves apart by their dates and directories; once the
// scan ended, the sheet says what it found and offers Done, with no bar left running.
TEST_F(ReviewStoredDataSheetTest, AFinishedScanSaysWhatItFoundAndRowsShowDateAndDirectory) {
    // One command three times with different directories, timestamps 3600 seconds apart. "make"
    // does not contain the expression "nonexistent", so only the three "ls" runs match.
    insert({
        {.id = "r1", .cmd = "ls /nonexistent-dir", .timestamp = 1'797'187'112, .pwd = "/srv"},
        {.id = "r2", .cmd = "ls /nonexistent-dir", .timestamp = 1'797'190'712, .pwd = "/tmp"},
        {.id = "r3", .cmd = "ls /nonexistent-dir", .timestamp = 1'797'194'312, .pwd = "/opt"},
        {.id = "r4", .cmd = "make"},
    });
    storeExpression("nonexistent");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 3);
    // Index 0 is the newest run (r3 in /opt) and index 2 the oldest (r1 in /srv). The date and the
    // directory are joined by a middle dot, and a narrow no-break space precedes the day period.
    EXPECT_EQ(sheet->model().runText(0), "Dec 13, 2026, 8:38:32\u202FPM \u00B7 /opt");
    EXPECT_EQ(sheet->model().runText(2), "Dec 13, 2026, 6:38:32\u202FPM \u00B7 /srv");
    EXPECT_EQ(sheet->list()->item(0)->text(), "ls /nonexistent-dir");
    // The accessible text also ends with the directory, so a screen reader can tell the three
    // identical commands apart.
    EXPECT_TRUE(sheet->list()->item(0)->data(Qt::AccessibleTextRole).toString().endsWith("/opt"));
    EXPECT_EQ(sheet->heading()->text(), "Found 3 runs that match the exclusion expression");
    EXPECT_FALSE(sheet->progressBar()->isVisible());
    EXPECT_EQ(sheet->cancelButton()->text(), "Done");

    // No usable expression: nothing to match, and said so.
    korvane::testing::SheetFixture empty;
    empty.insert({{.id = "e1", .cmd = "sudo ls"}});
    ReviewStoredDataSheet nothing(empty.thread_);
    nothing.show();
    // Waits on isConcluded, not isFinished, because a sheet without an expression never finishes
    // its scan.
    ASSERT_TRUE(eventually([&] { return nothing.model().isConcluded(); }));
    EXPECT_EQ(nothing.heading()->text(), "There is no exclusion expression to match.");
    EXPECT_EQ(nothing.cancelButton()->text(), "Done");
}

TEST_F(ReviewStoredDataSheetTest, TombstonesAndSessionStartsCountButAreNeverListed) {
    // Of the seven rows, the empty command, the null command and the two tombstones count toward
    // total and examined but are never listed. "." matches any command with at least one
    // character, which leaves three listed.
    insert({
        {.id = "a1", .cmd = "sudo ls"},
        {.id = "a2", .cmd = ""},
        tombstoneOf("a3", "rec-a3"),
        {.id = "a4", .cmd = "sudo make"},
        {.id = "a5", .cmd = std::nullopt},
        tombstoneOf("a6", std::nullopt),
        {.id = "a7", .cmd = "echo hi"},
    });
    storeExpression(".");
    const auto sheet = openScanned();
    EXPECT_EQ(sheet->model().total(), 7);
    EXPECT_EQ(sheet->model().examined(), 7);
    EXPECT_EQ(sheet->progressBar()->value(), sheet->progressBar()->maximum());
    ASSERT_EQ(sheet->list()->count(), 3);
    // Newest first means the reverse of insertion order: a7, a4, a1.
    EXPECT_EQ(sheet->list()->item(0)->text(), "echo hi");
    EXPECT_EQ(sheet->list()->item(1)->text(), "sudo make");
    EXPECT_EQ(sheet->list()->item(2)->text(), "sudo ls");
}

TEST_F(ReviewStoredDataSheetTest, TwoThousandRowsTakeOneMoreEmptyPage) {
    // Of 2000 rows, every 100th runs sudo, so 20 match "^sudo ".
    insertRuns(2000, 100);
    storeExpression("^sudo ");
    std::vector<size_t> pages;
    // Records the size of each page handed to the matcher, then matches it as the sheet would.
    const auto counting = [&pages](const std::vector<HistoryItem>& page,
                                   const HistoryExcludeExpression& expression,
                                   std::stop_token stop) {
        pages.push_back(page.size());
        return ReviewStoredDataViewModel::matchPage(page, expression, stop);
    };
    const auto sheet = openScanned(counting);
    // The bar is full once both pages are read; the empty page that ends the scan comes after.
    ASSERT_TRUE(eventually([&] { return sheet->model().isFinished(); }));
    // Two full pages of 1000 rows, then a read that returns an empty page, which is what ends the
    // scan.
    EXPECT_EQ(pages, (std::vector<size_t>{1000, 1000, 0}));
    EXPECT_EQ(sheet->model().examined(), 2000);
    EXPECT_EQ(sheet->list()->count(), 20);
    EXPECT_EQ(sheet->alert(), nullptr);
}

TEST_F(ReviewStoredDataSheetTest, OnlyTheSelectedRunsAreDeletedAndTheSheetCloses) {
    insert({
        {.id = "b1", .cmd = "sudo reboot", .ckRecordId = "rec-b1"},
        {.id = "b2", .cmd = "sudo reboot"},
        {.id = "b3", .cmd = "sudo reboot"},
        {.id = "b4", .cmd = "ls"},
    });
    storeExpression("^sudo ");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 3);
    // The list is newest first, so index 0 is b3 and index 2 is b1. The Ctrl-click adds b1 to the
    // selection and leaves b2, at index 1, unselected.
    click(*sheet->list(), 0, Qt::NoModifier);
    click(*sheet->list(), 2, Qt::ControlModifier);
    // With a selection the button deletes only what is selected, not every listed run.
    EXPECT_EQ(sheet->deleteButton()->text(), "Delete Selected");
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    ASSERT_NE(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->confirmation()->text(), "Delete 2 commands from history?");
    QTest::mouseClick(buttonTitled(*sheet->confirmation(), "Delete"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // A deleted row becomes a tombstone that keeps its ckRecordId: b1 keeps "rec-b1", while b3,
    // which had none, has none.
    EXPECT_EQ(readRow(service(), "b3"), tombstoneOf("b3", std::nullopt));
    EXPECT_EQ(readRow(service(), "b1"), tombstoneOf("b1", "rec-b1"));
    EXPECT_EQ(readRow(service(), "b2")->cmd, "sudo reboot");
    EXPECT_EQ(readRow(service(), "b4")->cmd, "ls");
    // The whole deletion raises one historyDeleted_ notification, not one per row.
    EXPECT_EQ(historyDeleted_.count(), 1);
}

// A nested quantifier backtracks without end on a long word that does not match: the check runs
// out of time. Recording refuses such a command, but the review must not delete it as a match;
// the sheet says how many runs it could not check and why, and the log never holds the
// expression the user typed.
TEST_F(ReviewStoredDataSheetTest, RunsTheExpressionCannotDecideOnAreNeitherListedNorDeleted) {
    // A nested quantifier backtracks heavily on a long run of word characters that fails to end in
    // "x", so the check can run out of time.
    const std::string expression = R"(^(\w+\s?)+x$)";
    // t1 holds the redactor's placeholder, the form in which a secret is stored. t2 and t5 are
    // short and end in " x", so they match quickly.
    insert({
        {.id = "t1",
         .cmd = "export AWS_SECRET_ACCESS_KEY=" + std::string(SecretRedactor::placeholder)},
        {.id = "t2", .cmd = "make x"},
        {.id = "t3", .cmd = "ls -la"},
        {.id = "t4", .cmd = "echo abcdefghijklmnopqrstuvwxyzabcdefghijklmnop"},
        {.id = "t5", .cmd = "git x"},
    });
    storeExpression(expression);
    const auto sheet = openScanned();
    EXPECT_EQ(sheet->model().examined(), 5);
    EXPECT_EQ(sheet->model().undecided(), 2);
    // Only decided matches are listed, newest first. The model counts two undecided runs among the
    // other three rows, none of which is listed.
    ASSERT_EQ(sheet->list()->count(), 2);
    EXPECT_EQ(sheet->list()->item(0)->text(), "git x");
    EXPECT_EQ(sheet->list()->item(1)->text(), "make x");
    EXPECT_EQ(sheet->heading()->text(), "Found 2 runs that match the exclusion expression");
    EXPECT_TRUE(sheet->note()->isVisible());
    EXPECT_EQ(sheet->note()->text(),
              "2 runs could not be checked: the exclusion expression took too long on them. "
              "They are not listed and are not deleted.");

    deleteAnswering(*sheet, "Delete");
    ASSERT_TRUE(eventually([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(readRow(service(), "t2"), tombstoneOf("t2", std::nullopt));
    EXPECT_EQ(readRow(service(), "t5"), tombstoneOf("t5", std::nullopt));
    // The undecided rows and the non-matching row must all still hold their commands after Delete.
    for (const char* kept : {"t1", "t3", "t4"}) {
        EXPECT_NE(readRow(service(), kept)->cmd, std::nullopt) << kept;
    }
    EXPECT_EQ(deletedCount(), 2);

    const std::string logged = korvane::testing::loggedText();
    EXPECT_NE(logged.find("did not finish in time on 2 stored runs"), std::string::npos) << logged;
    // The log names the count of runs but must not contain the text of the expression.
    EXPECT_EQ(logged.find(expression), std::string::npos) << logged;

    // Without such runs there is no note.
    korvane::testing::SheetFixture plain;
    // A single short command decides quickly, so undecided stays 0 and the note stays hidden.
    plain.insert({{.id = "p1", .cmd = "make x"}});
    plain.service().saveSettingText("history-exclude-expression", expression);
    ReviewStoredDataSheet other(plain.thread_);
    other.show();
    ASSERT_TRUE(eventually([&] { return other.model().isFinished(); }));
    EXPECT_EQ(other.model().undecided(), 0);
    EXPECT_FALSE(other.note()->isVisible());
}

// A disk with no room (here a file-size limit) is named in the alert.
TEST_F(ReviewStoredDataSheetTest, FullDiskIsNamedInTheDeletionAlert) {
    insertRuns(10, 2);
    storeExpression("^sudo ");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 5);
    {
        // The alert is awaited inside this scope, so the deletion runs while the limit holds; the
        // limit is lifted when full goes out of scope.
        const korvane::testing::FullDisk full;
        deleteAnswering(*sheet, "Delete");
        ASSERT_TRUE(eventually([&] { return sheet->alert() != nullptr; }));
    }
    EXPECT_EQ(sheet->alert()->text(),
              "Failed to delete the history items. The database or disk is full.");
    // A failed deletion leaves every listed run in place.
    EXPECT_EQ(sheet->list()->count(), 5);
}

TEST_F(ReviewStoredDataSheetTest, FailedDeletionKeepsTheSheetWithItsAlertAndHeading) {
    insertRuns(10, 2);
    storeExpression("^sudo ");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 5);
    // After refuseUpdates() the deletion cannot write, which drives the generic failure path
    // rather than the full-disk one.
    refuseUpdates();
    deleteAnswering(*sheet, "Delete");
    ASSERT_TRUE(eventually([&] { return sheet->alert() != nullptr; }));
    EXPECT_EQ(sheet->alert()->text(), "Failed to delete the history items.");
    // After the failure the sheet stays open, keeps the heading "Deleting items" and re-enables
    // Delete, so the user can try again.
    EXPECT_EQ(sheet->heading()->text(), "Deleting items");
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->list()->count(), 5);
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    EXPECT_EQ(deletedCount(), 0);
    EXPECT_NE(korvane::testing::loggedText().find("Failed to delete history."), std::string::npos);
    // A long deletion commits in parts, so the windows read their history again all the same.
    EXPECT_EQ(historyDeleted_.count(), 1);
}

TEST_F(ReviewStoredDataSheetTest, CancelDuringTheScanClosesTheSheetWithoutAnAlert) {
    insertRuns(3000, 3);
    storeExpression("^sudo ");
    // These are atomics because the matcher runs on the sheet's worker thread while the test
    // thread reads them.
    std::atomic<int> pages = 0;
    std::atomic<bool> stopped = false;
    const auto holdSecondPage = [&](const std::vector<HistoryItem>& page,
                                    const HistoryExcludeExpression& expression,
                                    std::stop_token stop) {
        // The second page blocks until the stop token fires, so the cancel is sure to arrive
        // mid-scan; stopped shows that the stop reached the worker.
        if (++pages == 2) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(1ms);
            }
            stopped = true;
        }
        return ReviewStoredDataViewModel::matchPage(page, expression, stop);
    };
    auto sheet = std::make_unique<ReviewStoredDataSheet>(thread_, nullptr, holdSecondPage);
    sheet->show();
    ASSERT_TRUE(eventually([&] { return pages == 2; }));
    EXPECT_EQ(sheet->heading()->text(), "Matching stored history to the exclusion expression");
    // The bar shows 1000 of 3000: the first page has been counted and the second is held.
    EXPECT_EQ(sheet->progressBar()->value(), 1000);
    EXPECT_EQ(sheet->progressBar()->maximum(), 3000);
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // The sheet hides at once on Cancel, without waiting for the worker to stop.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(eventually([&] { return stopped.load(); }));
    // After the sheet is destroyed and 50 ms have passed, no third page has started, no message
    // box is open and no load failure was logged. A cancellation is not reported as an error.
    sheet.reset();
    QTest::qWait(50);
    EXPECT_EQ(pages, 2);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(window), nullptr);
    }
    EXPECT_EQ(korvane::testing::loggedText().find("Failed to load"), std::string::npos);
}

// Right-to-left words in a command or a directory keep their written places: each is a run of
// its own, left of the words written after it.
TEST_F(ReviewStoredDataSheetTest, RightToLeftWordsKeepTheirPlacesInTheRows) {
    // A command and a directory that mix right-to-left words with left-to-right ones; "grep"
    // matches the stored expression.
    insert({{.id = "r1",
             .cmd = "echo 'שלום עולם'| grep ' مرحبا' /srv/אחד/שתיים",
             .timestamp = 1'797'187'112,
             .pwd = "/home/פרויקטים/ישן"}});
    storeExpression("grep");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 1);
    // Resizes the sheet wide enough that the row's command and directory are drawn without being
    // cut.
    sheet->resize(900, 500);
    QApplication::processEvents();
    const auto runs = korvane::testing::DrawnText::of(*sheet->list()->viewport());
    const auto leftOf = [&](const QString& word) { return korvane::testing::leftOf(runs, word); };
    // Each pair must appear left to right in the order the words are written in the text.
    for (const auto& [first, second] : {std::pair<QString, QString>{"אחד", "שתיים"},
                                        {"פרויקטים", "ישן"},
                                        {"עולם", "grep"},
                                        {"grep", "مرحبا"}}) {
        EXPECT_LT(leftOf(first), leftOf(second))
            << first.toStdString() << " before " << second.toStdString();
    }
}

// A row of a command of a million characters in one word holds and draws only what its line
// shows, its direction controls written visibly, and ends in "…"; so does a long directory.
TEST_F(ReviewStoredDataSheetTest, AMillionCharacterCommandRowHoldsAndDrawsOnlyItsLine) {
    // Row 0 is r2, the newer run, whose command starts with U+202E. The held text must show that
    // control as the visible "<U+202E>" rather than act on it.
    const std::string word(1'000'000, 'x');
    insert(
        {{.id = "r1", .cmd = "echo " + word, .timestamp = 1'797'187'112, .pwd = "/srv"},
         {.id = "r2", .cmd = "echo \u202E" + word, .timestamp = 1'797'187'113, .pwd = "/" + word}});
    storeExpression("^echo");
    const auto sheet = openScanned();
    ASSERT_EQ(sheet->list()->count(), 2);
    sheet->resize(900, 500);
    QApplication::processEvents();
    for (const auto& [row, beginning] :
         {std::pair<int, QString>{0, "echo <U+202E>xxx"}, {1, "echo xxx"}}) {
        SCOPED_TRACE(row);
        const QString held = sheet->list()->item(row)->text();
        EXPECT_TRUE(held.startsWith(beginning)) << held.left(40).toStdString();
        EXPECT_TRUE(held.endsWith(QChar(0x2026)));
        // The held text is bounded by TextBeginning::charactersFor(1) plus a small slack. The
        // accessible text, which also carries the directory, may be about twice that.
        EXPECT_LE(held.size(), TextBeginning::charactersFor(1) + 16);
        EXPECT_LE(sheet->list()->item(row)->data(Qt::AccessibleTextRole).toString().size(),
                  2 * TextBeginning::charactersFor(1) + 100);
    }
    // Drawn: each line elided to the row, ending in "…".
    int commands = 0;
    int directories = 0;
    for (const auto& run : korvane::testing::DrawnText::of(*sheet->list()->viewport())) {
        // Counts the drawn command runs, and the directory runs that contain "/x", which only r2's
        // long directory does. The "/srv" directory and the date texts are skipped.
        if (run.text.startsWith("echo")) {
            ++commands;
        } else if (!run.text.contains("/x")) {
            continue;
        } else {
            ++directories;
        }
        EXPECT_TRUE(run.text.endsWith(QChar(0x2026))) << run.text.toStdString();
        EXPECT_LT(run.text.size(), 200);
    }
    EXPECT_EQ(commands, 2);
    EXPECT_EQ(directories, 1);
}

// Where the style gives the dialog buttons icons, "Done" carries none, not Cancel's cross.
TEST_F(ReviewStoredDataSheetTest, DoneDoesNotCarryTheCancelIcon) {
    // A style that answers 1 for SH_DialogButtonBox_ButtonsHaveIcons and defers every other hint
    // to the style it wraps.
    class ButtonsWithIcons final : public QProxyStyle {
      public:
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            return hint == QStyle::SH_DialogButtonBox_ButtonsHaveIcons
                       ? 1
                       : QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    // The button box asks the application's style when it makes its buttons.
    struct RestoredStyle {
        QString name;
        // Restores the previous style by name when the test ends, even if an assertion returns
        // early.
        ~RestoredStyle() { QApplication::setStyle(name); }
    } const restored{QApplication::style()->name()};
    // QApplication takes ownership of the new style; the proxy wraps a fresh copy of the current
    // style so only this one hint changes.
    QApplication::setStyle(new ButtonsWithIcons(QStyleFactory::create(restored.name)));
    insert({{.id = "r1", .cmd = "sudo ls", .timestamp = 1}});
    storeExpression("^sudo ");
    ReviewStoredDataSheet sheet(thread_, nullptr);
    // Checked before show: Cancel starts out with the style's icon, so the final check proves that
    // the rename to Done cleared it.
    EXPECT_FALSE(sheet.cancelButton()->icon().isNull()) << "Cancel has its icon";
    sheet.show();
    ASSERT_TRUE(eventually([&] { return sheet.model().isConcluded(); }));
    QApplication::processEvents();
    EXPECT_EQ(sheet.cancelButton()->text(), "Done");
    EXPECT_TRUE(sheet.cancelButton()->icon().isNull());
}
