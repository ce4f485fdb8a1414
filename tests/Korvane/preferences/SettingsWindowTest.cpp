/*
 * Tests SettingsWindow, a fixed-size, non-modal window whose tabs start with Setup and
 * Preferences, and which also exercises ConfigureShellView and AboutView on their own. The fixture
 * provides a service thread, a login item and a clock that tests advance by hand; UserDefaults
 * lives in a temporary folder, so each test starts with no stored defaults. Preferences load on
 * the service thread: showLoaded waits for isLoaded and then drains pending replies before
 * checking widgets. The expression field saves after PreferencesViewModel::saveDelay on that
 * clock, and several tests check what is stored when the window closes, a review opens or the
 * application ends before the delay runs out.
 */
#include "Korvane/shell/views/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "Korvane/preferences/views/LogExportSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Korvane/settings/ShellSnippets.h"
#include "Korvane/shell/views/TraySearch.h"
#include "Korvane/support/BuildIdentity.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"
#include "KorvaneQtSupport/Translations.h"
#include "preferences/PreferencesTestSupport.h"
#include "support/HistoryRow.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;

namespace {

class SettingsWindowTest : public ::testing::Test, protected korvane::testing::PreferencesFixture {
  protected:
    std::unique_ptr<SettingsWindow> makeWindow(Shell shell = Shell::zsh,
                                               std::string toolDirectory = "/opt/korvane/bin",
                                               QString language = {}) {
        // toolDirectory is a callable, so the copied folder name is captured by value into it; the
        // window's own clock is the fixture's, which tests advance instead of waiting.
        SettingsWindow::Options options{.loginItem = item_,
                                        .shell = shell,
                                        .toolDirectory = [toolDirectory] { return toolDirectory; },
                                        .translationLanguage = language,
                                        .clock = &clock_};
        return std::make_unique<SettingsWindow>(thread_, defaults_, std::move(options));
    }

    // Shows the window and lets its load and status reads arrive.
    void showLoaded(SettingsWindow& window) {
        window.show();
        ASSERT_TRUE(eventually([&] { return window.preferences().isLoaded(); }));
        drain();
    }

    // A window shown loaded on its Preferences tab.
    std::unique_ptr<SettingsWindow> openPreferences() {
        auto window = makeWindow();
        // The tab is chosen before the first show, so the window opens straight onto Preferences.
        window->tabs().setCurrentIndex(1);
        showLoaded(*window);
        return window;
    }

    // Declared before defaults_, so the folder exists before the settings file inside it is
    // opened, since members are built in declaration order.
    korvane::testing::TemporaryDirectory folder_;
    UserDefaults defaults_{QString::fromStdString((folder_ / "Korvane.conf").string())};
};

}  // namespace

TEST_F(SettingsWindowTest, FixedWindowOpensOnSetupWithItsPreferencesLoaded) {
    thread_.service().saveSettingText("history-exclude-expression", "^sudo ");
    const auto window = makeWindow();
    showLoaded(*window);
    EXPECT_EQ(window->size(), SettingsWindow::fixedSize);
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    EXPECT_EQ(window->tabs().tabText(0), "Setup");
    // Loaded without a visit to the tab.
    EXPECT_EQ(window->preferencesPage().expressionField()->text(), "^sudo ");

    // Ctrl+Tab reaches every tab and comes back.
    std::vector<int> reached;
    // Three Ctrl+Tab presses from tab 0 reach 1, then 2, then wrap to 0, which shows the tabs form
    // a cycle of three.
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(&window->tabs(), Qt::Key_Tab, Qt::ControlModifier);
        reached.push_back(window->tabs().currentIndex());
    }
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 0}));
}

// Wherever the focus is in the window: the picker, a field of the Preferences tab.
TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindowAndCtrlQQuits) {
    int quits = 0;
    SettingsWindow::Options options{.loginItem = item_,
                                    .shell = Shell::zsh,
                                    .toolDirectory = [] { return std::string("/opt/k"); },
                                    .translationLanguage = QString(),
                                    .clock = &clock_,
                                    .quit = [&quits] { ++quits; }};
    SettingsWindow window(thread_, defaults_, std::move(options));
    // Shows the window again before every key, because each closing key hides it, then puts the
    // focus in the picker or the expression field.
    const auto focusIn = [&](int tab) -> QWidget* {
        showLoaded(window);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.tabs().setCurrentIndex(tab);
        QWidget* target = tab == 0
                              ? static_cast<QWidget*>(window.setupPage().shellButton(Shell::fish))
                              : window.preferencesPage().expressionField();
        target->setFocus();
        return target;
    };
    // Escape and Ctrl+W both close the window from either tab without calling quit; only Ctrl+Q
    // calls it, once.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        for (const int tab : {0, 1}) {
            QTest::keyClick(focusIn(tab), key, modifiers);
            EXPECT_FALSE(window.isVisible()) << "key " << key << " on tab " << tab;
        }
    }
    EXPECT_EQ(quits, 0);
    QTest::keyClick(focusIn(1), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

// The tray icon in this desktop's words, not those of a menu bar it does not have.
TEST_F(SettingsWindowTest, TheTraySwitchSaysTrayIcon) {
    const auto window = openPreferences();
    EXPECT_EQ(window->preferencesPage().menuBarIconSwitch()->text(), "Show tray icon");
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("menu bar", Qt::CaseInsensitive))
            << label->text().toStdString();
    }
}

TEST_F(SettingsWindowTest, PickerStartsOnTheLoginShellAndChangesEveryText) {
    // The login shell path maps to a shell, and an empty path falls back to zsh.
    for (const auto& [login, shell] :
         {std::pair{"/usr/bin/fish", Shell::fish}, std::pair{"/bin/bash", Shell::bash},
          std::pair{"", Shell::zsh}}) {
        EXPECT_EQ(shellForLoginShell(login), shell);
        ConfigureShellView page(shellForLoginShell(login), [] { return std::string("/opt/k"); });
        EXPECT_EQ(page.selectedShell(), shell);
        EXPECT_TRUE(page.shellButton(shell)->isChecked());
    }

    ConfigureShellView page(Shell::zsh, [] { return std::string("/opt/k"); });
    page.show();
    QTest::mouseClick(page.shellButton(Shell::fish), Qt::LeftButton);
    EXPECT_EQ(page.selectedShell(), Shell::fish);
    EXPECT_TRUE(page.shellButton(Shell::fish)->isChecked());
    EXPECT_FALSE(page.shellButton(Shell::zsh)->isChecked());
    std::vector<QString> texts;
    // The four blocks, in order: open the config file, the recording snippet, the import command
    // and the key binding; each is held with a trailing line break.
    for (SourceCodeTextView* block : page.copyBlocks()) {
        texts.push_back(block->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{
                         QString::fromStdString(openConfigFileCommand(Shell::fish) + "\n"),
                         QString::fromStdString(recordingSnippet(Shell::fish, "/opt/k") + "\n"),
                         QString::fromStdString(importCommand(Shell::fish, "/opt/k") + "\n"),
                         QString::fromStdString(searchKeyBindingSnippet(Shell::fish) + "\n")}));
    const auto* content = page.widget();
    bool namesTheFile = false;
    for (const QLabel* label : content->findChildren<QLabel*>()) {
        namesTheFile |= label->text().contains("~/.config/fish/config.fish");
    }
    EXPECT_TRUE(namesTheFile);

    // Each copy button copies exactly its block, with its line break; the block shows no
    // empty line for it.
    for (SourceCodeTextView* block : page.copyBlocks()) {
        QTest::mouseClick(block->copyButton(), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), block->text());
        EXPECT_TRUE(QApplication::clipboard()->text().endsWith('\n'));
        // The copied text ends in a line break, but the displayed text does not, so no empty last
        // line shows.
        EXPECT_FALSE(block->textArea()->toPlainText().endsWith('\n'));
    }
}

// The chosen shell's button is drawn filled with the highlight colour, the others are not,
// and the fill follows a new choice.
TEST_F(SettingsWindowTest, TheChosenShellsButtonIsDrawnAsASelection) {
    ConfigureShellView page(Shell::zsh, [] { return std::string("/opt/k"); });
    page.resize(SettingsWindow::fixedSize);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QColor highlight = page.palette().color(QPalette::Highlight);
    // The share of the button's face in (about) the highlight colour.
    const auto filled = [&](Shell shell) {
        QImage picture = page.shellButton(shell)->grab().toImage();
        int near = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                near += std::abs(colour.red() - highlight.red()) +
                            std::abs(colour.green() - highlight.green()) +
                            std::abs(colour.blue() - highlight.blue()) <
                        60;
            }
        }
        return static_cast<double>(near) / (picture.width() * picture.height());
    };
    // Over half of the chosen button's pixels must be highlight, and under 5% of an unchosen
    // one's, which leaves a wide margin between the two.
    EXPECT_GT(filled(Shell::zsh), 0.5);
    EXPECT_LT(filled(Shell::bash), 0.05);
    QTest::mouseClick(page.shellButton(Shell::fish), Qt::LeftButton);
    EXPECT_GT(filled(Shell::fish), 0.5);
    EXPECT_LT(filled(Shell::zsh), 0.05);
    EXPECT_TRUE(page.shellButton(Shell::fish)->font().bold());
    EXPECT_FALSE(page.shellButton(Shell::zsh)->font().bold());
}

// The instructions' Markdown shows its styles, never its marks: "**`bash`**" is bold code.
TEST_F(SettingsWindowTest, TheSetupInstructionsShowTheirBoldTextBold) {
    ConfigureShellView page(Shell::bash, [] { return std::string("/opt/k"); });
    // A label's text as the label lays it out.
    const auto shown = [](const QLabel& label) {
        auto document = std::make_unique<QTextDocument>();
        switch (label.textFormat()) {
            case Qt::MarkdownText:
                document->setMarkdown(label.text());
                break;
            case Qt::RichText:
                document->setHtml(label.text());
                break;
            default:
                document->setPlainText(label.text());
        }
        return document;
    };
    // Collects the text of each fragment whose weight is at least Bold.
    const auto boldRuns = [](const QTextDocument& document) {
        std::vector<std::string> runs;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                if (format.fontWeight() >= QFont::Bold) {
                    runs.push_back(fragment.fragment().text().toStdString());
                }
            }
        }
        return runs;
    };
    std::vector<std::vector<std::string>> bold;
    for (const QLabel* label : page.widget()->findChildren<QLabel*>()) {
        const auto document = shown(*label);
        EXPECT_FALSE(document->toPlainText().contains("**")) << label->text().toStdString();
        EXPECT_FALSE(document->toPlainText().contains("`")) << label->text().toStdString();
        // Only these two labels are checked for bold runs; every label is checked for stray "**"
        // and backtick marks.
        if (document->toPlainText().startsWith("To make Korvane collect history")) {
            EXPECT_TRUE(document->toPlainText().contains("Debian is bash)"));
            bold.push_back(boldRuns(*document));
        }
        if (document->toPlainText().startsWith("Optional")) {
            bold.push_back(boldRuns(*document));
        }
    }
    EXPECT_EQ(bold, (std::vector<std::vector<std::string>>{
                        {"bash", "echo $SHELL"},
                        {"Optional — open Korvane from your shell.", "Ctrl-G"}}));
}

TEST_F(SettingsWindowTest, ToolFolderWithAColonShowsTheProblemAndNoSnippet) {
    // A folder with a colon leaves two copy blocks instead of four, and none of them names the
    // folder.
    ConfigureShellView page(Shell::bash, [] { return std::string("/opt/a:b"); });
    ASSERT_NE(page.toolDirectoryProblem(), nullptr);
    // The problem label is plain text, so the folder's name is never read as markup.
    EXPECT_EQ(page.toolDirectoryProblem()->textFormat(), Qt::PlainText);
    for (SourceCodeTextView* block : page.copyBlocks()) {
        EXPECT_FALSE(block->text().contains("/opt/a:b")) << block->text().toStdString();
    }
    EXPECT_EQ(page.copyBlocks().size(), 2U);
}

TEST_F(SettingsWindowTest, ValidityAndReviewFollowTheExpression) {
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    struct Case {
        const char* typed;
        bool valid;
        bool review;
    };
    // Cases: empty is valid without a review; "^ls" is valid and can be reviewed; "^ls(" fails to
    // compile.
    for (const Case& row :
         {Case{"", true, false}, Case{"^ls", true, true}, Case{"^ls(", false, false}}) {
        page.expressionField()->clear();
        QTest::keyClicks(page.expressionField(), row.typed);
        // Typing an empty string sends no keys, so the model is set to the empty expression
        // directly.
        if (std::string(row.typed).empty()) {
            window->preferences().setHistoryExcludeExpression("");
        }
        EXPECT_EQ(page.validityIcon()->toolTip().contains("Expression is valid (or empty)"),
                  row.valid)
            << row.typed;
        EXPECT_EQ(page.reviewButton()->isEnabled(), row.review) << row.typed;
        EXPECT_TRUE(page.findButton()->isEnabled()) << "Find… is always enabled";
    }
    // The last case, "^ls(", leaves the compile error in the tool tip.
    EXPECT_TRUE(page.validityIcon()->toolTip().contains("Failed to compile expression: "));
}

// Closed with Escape right after typing and opened again at once, before the save's delay
// ran out: the field shows what was typed, which is what is stored.
TEST_F(SettingsWindowTest, AnExpressionTypedJustBeforeClosingIsStoredAndShownOnReopening) {
    const auto window = openPreferences();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    PreferencesView& page = window->preferencesPage();
    page.expressionField()->setFocus();
    QTest::keyClicks(page.expressionField(), "^ls");
    // Escape closes the window before the save's delay has run on the fixture's clock.
    QTest::keyClick(page.expressionField(), Qt::Key_Escape);
    ASSERT_FALSE(window->isVisible());

    showLoaded(*window);
    EXPECT_EQ(page.expressionField()->text(), "^ls");
    EXPECT_TRUE(page.reviewButton()->isEnabled());
    // The store already holds "^ls" before the clock moves, so closing saved the field at once.
    EXPECT_EQ(thread_.service().getSettingText("history-exclude-expression"), "^ls");
    // Once the delay runs out, the pending save must not change the field or the stored text.
    clock_.advance(PreferencesViewModel::saveDelay);
    drain();
    EXPECT_EQ(page.expressionField()->text(), "^ls");
    EXPECT_EQ(thread_.service().getSettingText("history-exclude-expression"), "^ls");
}

// Review… pressed at once after typing, before the save's delay ran out: the review matches
// what the field holds, never what was stored before it.
TEST_F(SettingsWindowTest, TheReviewMatchesWhatTheFieldHoldsAtOnce) {
    thread_.service().saveSettingText("history-exclude-expression", "^ls");
    for (const auto& [id, cmd] :
         {std::pair{"a", "ls -la"}, std::pair{"b", "ls"}, std::pair{"c", "sudo apt update"}}) {
        korvane::testing::insertRow(thread_.service(), {.id = id, .cmd = cmd});
    }
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    // Selecting all first makes the typing replace the stored "^ls" rather than append to it.
    page.expressionField()->selectAll();
    QTest::keyClicks(page.expressionField(), "^sudo ");
    QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
    // A double click opens one review.
    QTest::mouseClick(page.reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !page.findChildren<ReviewStoredDataSheet*>().empty(); }));
    const auto sheets = page.findChildren<ReviewStoredDataSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    ReviewStoredDataViewModel& review = sheets.front()->model();
    ASSERT_TRUE(eventually([&] { return review.isConcluded(); }));
    // Only "sudo apt update" matches "^sudo "; the stored "^ls" would have matched the other two.
    EXPECT_TRUE(review.title().startsWith("Found 1 run")) << review.title().toStdString();
    ASSERT_EQ(review.rowCount(), 1);
    EXPECT_EQ(review.commandText(0), "sudo apt update");
    // Opening the review also stored the field's text.
    EXPECT_EQ(thread_.service().getSettingText("history-exclude-expression"), "^sudo ");
    sheets.front()->reject();
}

// The application quits within the save's delay, the window still open or just closed: the
// window and then the worker go, as at the end of the application, and what the field held is
// stored.
TEST_F(SettingsWindowTest, WhatTheFieldHoldsIsStoredWhenTheApplicationQuits) {
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed just before" : "still open");
        const std::string typed = closedFirst ? "^sudo " : "^ls";
        // A worker and window of this iteration's own, destroyed window first and worker second,
        // as at the end of the application.
        auto worker = std::make_unique<ServiceThread>(std::make_unique<DataService>());
        auto window = std::make_unique<SettingsWindow>(
            *worker, defaults_,
            SettingsWindow::Options{.loginItem = item_,
                                    .shell = Shell::zsh,
                                    .toolDirectory = [] { return std::string("/opt/k"); },
                                    .translationLanguage = QString(),
                                    .clock = &clock_});
        window->tabs().setCurrentIndex(1);
        showLoaded(*window);
        PreferencesView& page = window->preferencesPage();
        page.expressionField()->selectAll();
        QTest::keyClicks(page.expressionField(), QString::fromStdString(typed));
        if (closedFirst) {
            window->close();
        }
        window.reset();
        worker.reset();
        EXPECT_EQ(thread_.service().getSettingText("history-exclude-expression"), typed);
    }
}

// A switch whose save failed turns back to what is stored, beside the failure's alert.
TEST_F(SettingsWindowTest, ASwitchWhoseSaveFailedShowsTheStoredValue) {
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    ASSERT_FALSE(page.backgroundSwitch()->isChecked());
    ASSERT_TRUE(page.redactSwitch()->isChecked());
    // Closing the database makes each switch's save fail.
    thread_.service().database().closeDatabase();
    for (QCheckBox* box : {page.backgroundSwitch(), page.redactSwitch()}) {
        SCOPED_TRACE(box->text().toStdString());
        const bool stored = box->isChecked();
        box->click();
        // The click flips the switch first; after the failure's alert and a drain, the switch must
        // show the stored value again.
        ASSERT_NE(box->isChecked(), stored) << "the click reached the switch";
        ASSERT_TRUE(eventually([&] { return page.alert() != nullptr; }))
            << "awaited: the failure's alert";
        drain();
        EXPECT_EQ(box->isChecked(), stored);
        // Dismisses the alert before the next switch, so the next wait starts with no alert shown.
        page.alert()->buttons().front()->click();
        ASSERT_TRUE(eventually([&] { return page.alert() == nullptr; }));
    }
    EXPECT_FALSE(window->preferences().backgroundProcessEnabled());
    EXPECT_TRUE(window->preferences().redactSecrets());
}

TEST_F(SettingsWindowTest, NoticesFollowTheSwitchApprovalAndPauses) {
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    PreferencesViewModel& model = window->preferences();
    DataService& service = thread_.service();
    const auto shown = [&] {
        std::vector<std::string> names;
        if (!page.approvalNotice()->isHidden())
            names.push_back("approval");
        if (!page.zoneDeletionNotice()->isHidden())
            names.push_back("zone");
        if (!page.accountChangeNotice()->isHidden())
            names.push_back("account");
        return names;
    };
    struct Case {
        bool enabled;
        bool approval;
        int zone;
        int account;
        std::vector<std::string> expected;
    };
    // Columns: switch enabled, a disabled login entry present, zone-deletion pause, account-change
    // pause. From the rows: approval shows only with the switch on, zone shows either way, and
    // account shows only when zone is not also paused.
    for (const Case& row : {
             Case{false, true, 0, 0, {}},
             Case{false, true, 1, 1, {"zone"}},
             Case{false, false, 0, 1, {"account"}},
             Case{true, false, 0, 0, {}},
             Case{true, true, 0, 0, {"approval"}},
             Case{true, true, 1, 1, {"approval", "zone"}},
             Case{true, false, 0, 1, {"account"}},
             Case{true, false, 1, 1, {"zone"}},
         }) {
        service.saveCloudKitSyncConfiguration({.enabled = row.enabled});
        // Removes the login entry, then writes a disabled one only for rows that need approval.
        std::filesystem::remove(item_.entryPath());
        if (row.approval) {
            writeDisabledEntry();
        }
        service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, row.zone);
        service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, row.account);
        // Reloads so the model reads the new configuration, entry and pause flags.
        model.load();
        ASSERT_TRUE(eventually([&] { return model.isLoaded(); }));
        drain();
        EXPECT_EQ(shown(), row.expected);
    }

    // Becoming active re-reads the pause flags.
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, 0);
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 0);
    // Becoming active makes the page read the pause flags again without a load().
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drain();
    EXPECT_EQ(shown(), std::vector<std::string>{});
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drain();
    EXPECT_EQ(shown(), std::vector<std::string>{"account"});
}

// An agent started by hand syncs with the switch off; after a change of account only this
// notice can end its pause, so it is there, on screen, and its button resumes.
TEST_F(SettingsWindowTest, APauseWithTheSwitchOffShowsItsNoticeWhoseButtonResumes) {
    DataService& service = thread_.service();
    service.saveCloudKitSyncConfiguration({.enabled = false});
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 1);
    service.saveHistory(HistoryItem("ID-1", 1, "ls", dateNow(), "/tmp", "S-1", "user", "host", 0,
                                    "/tmp", 1, "zsh"));
    // Marks the one stored item as uploaded; after resuming, the test expects it to count as not
    // uploaded once more.
    service.execute("UPDATE history SET uploadedTimestamp = 1700000000");
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    EXPECT_FALSE(window->preferences().backgroundProcessEnabled());

    QPushButton* button = page.accountChangeNotice()->button();
    ASSERT_TRUE(page.accountChangeNotice()->isVisible());
    ASSERT_TRUE(button->isVisible());
    page.ensureWidgetVisible(button);
    QApplication::processEvents();
    // The button's rectangle, in the viewport's coordinates, must lie wholly inside the viewport
    // after ensureWidgetVisible.
    const QRect onPage(button->mapTo(page.viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(page.viewport()->rect().contains(onPage));
    EXPECT_EQ(page.accountChangeNotice()->textLabel()->text().left(45),
              "This computer is signed in to a different syn");

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] {
        drain();
        return page.accountChangeNotice()->isHidden();
    }));
    EXPECT_EQ(service.getSettingNumber(SyncEngineKeys::dbKeyUploadsPausedByAccountChange), 0);
    EXPECT_EQ(service.getTotalNotUploadedHistoryCount(false), 1);
}

TEST_F(SettingsWindowTest, AClosedAlertStaysClosed) {
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    window->preferences().setError("Failed to save the setting.");
    ASSERT_NE(page.alert(), nullptr);
    EXPECT_EQ(page.alert()->text(), "Failed to save the setting.");
    EXPECT_EQ(page.alert()->buttons().size(), 1);
    page.alert()->buttons().front()->click();
    // Both the alert and the model's error clear; the 50 ms wait afterwards catches an alert that
    // would come back.
    EXPECT_TRUE(eventually([&] { return page.alert() == nullptr; }));
    EXPECT_TRUE(window->preferences().error().isEmpty());
    QTest::qWait(50);
    EXPECT_EQ(page.alert(), nullptr);
}

TEST_F(SettingsWindowTest, MenuBarIconSwitchHidesTheTrayAtOnceAndAfterARestart) {
    const auto window = openPreferences();
    {
        // The tray reads the same defaults as the window, so turning the switch off hides it at
        // once.
        TraySearch tray(
            defaults_, [] { return true; }, [](const QString&) {}, [] {});
        EXPECT_TRUE(tray.isShown());
        QCheckBox* box = window->preferencesPage().menuBarIconSwitch();
        ASSERT_TRUE(box->isChecked());
        // Clicks 8 pixels in from the left, where the check box's indicator is drawn, so the click
        // toggles it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(tray.isShown());
    }
    // A new UserDefaults on the same file stands for a restart: the hidden state was stored.
    UserDefaults restarted(defaults_.fileName());
    TraySearch tray(
        restarted, [] { return true; }, [](const QString&) {}, [] {});
    EXPECT_FALSE(tray.isShown());
}

TEST_F(SettingsWindowTest, AboutShowsTheBuildAndTheTranslationNoticeOnlyForAForeignCatalog) {
    EXPECT_EQ(AboutView::versionLine(),
              QString("Korvane %1 (%2)").arg(KORVANE_TEST_VERSION, KORVANE_TEST_BUILD_NUMBER));
    const auto english = makeWindow(Shell::zsh, "/opt/k", "en_GB");
    EXPECT_EQ(english->aboutPage().header()->text(), AboutView::versionLine());
    // What the page says is this project's own: the commit built, the help page, and of the
    // addresses only those the build names (this one none).
    ASSERT_NE(english->aboutPage().buildIdentity(), nullptr);
    EXPECT_EQ(english->aboutPage().buildIdentity()->text(), AboutView::buildLine(buildCommit()));
    // A trailing "+" on the commit adds the note about changes not yet committed; an empty commit
    // gives an empty line.
    EXPECT_EQ(AboutView::buildLine("0123456789ab"), "Built from commit 0123456789ab.");
    EXPECT_EQ(AboutView::buildLine("0123456789ab+"),
              "Built from commit 0123456789ab, with changes not committed yet.");
    EXPECT_EQ(AboutView::buildLine(""), "");
    ASSERT_NE(english->aboutPage().helpLink(), nullptr);
    EXPECT_NE(english->aboutPage().helpLink()->text().indexOf("help.html"), -1);
    for (QLabel* label : english->aboutPage().findChildren<QLabel*>()) {
        // With no addresses named by the build, no label may carry these texts.
        for (const char* invented :
             {"the developer", "example", "Newsletter", "mailto", "FAQ", "Send me an email"}) {
            EXPECT_EQ(label->text().indexOf(invented), -1) << label->text().toStdString();
        }
    }
    EXPECT_EQ(english->aboutPage().translationNotice(), nullptr);
    // Installs a French catalog; only a window made with that language shows the translation
    // notice.
    const auto translator = installTranslations(QLocale("fr_FR"), KORVANE_TEST_TRANSLATIONS_DIR);
    ASSERT_NE(translator, nullptr);
    EXPECT_TRUE(installedTranslationLanguage().startsWith("fr"));
    const auto french = makeWindow(Shell::zsh, "/opt/k", installedTranslationLanguage());
    EXPECT_NE(french->aboutPage().translationNotice(), nullptr);
    // Removes the translator, so the texts of later tests stay in English.
    QCoreApplication::removeTranslator(translator.get());
}

// The whole tab where the build names every address; each section or link whose address is
// missing is left out with the text that leads to it.
TEST_F(SettingsWindowTest, AboutShowsEachSectionWhoseAddressTheBuildNames) {
    // The four fields are a name, a website, a support address and a newsletter address; all are
    // filled in so every section shows.
    const AboutAddresses all{"Alex Doe", "https://korvane.org/", "help@example.org",
                             "https://example.org/newsletter"};
    const auto shownTexts = [](const AboutView& view) {
        QStringList texts;
        for (const QLabel* label : view.widget()->findChildren<QLabel*>()) {
            if (!label->isHidden()) {
                // Rich-text labels are compared by their accessible name, because their text holds
                // markup.
                texts << (label->textFormat() == Qt::RichText ? label->accessibleName()
                                                              : label->text());
            }
        }
        return texts;
    };
    AboutView whole(QString(), all);
    whole.resize(SettingsWindow::fixedSize);
    whole.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
    const QStringList texts = shownTexts(whole);
    const auto at = [&](const QString& text) { return texts.indexOf(text); };
    EXPECT_EQ(texts.front(), AboutView::versionLine());
    const QStringList order{
        "👋 Hi, I am Alex Doe, the author of Korvane.",
        "I am an Indie Developer.",
        "This application is not built by a large IT corporation. That gives some benefits to "
        "both of us: when you post a review or send me a support email, it will be me who "
        "answers. I have built this app, I know how to use it, I can help you to configure it, "
        "and help fix the bugs if you find them.",
        "If you have a question or want to know more about the application, please check the "
        "FAQ section on the Korvane website:",
        "korvane.org",
        "If you cannot find an answer to your question, send me an email:",
        "help@example.org",
        "Do you have an idea or a suggestion on how to improve the application? Send me an email.",
        "Subscribe to Newsletter"};
    // Each text must be shown and must come after the one before it.
    for (qsizetype index = 0; index < order.size(); ++index) {
        ASSERT_NE(at(order[index]), -1) << order[index].toStdString();
        if (index > 0) {
            EXPECT_LT(at(order[index - 1]), at(order[index])) << order[index].toStdString();
        }
    }
    EXPECT_NE(whole.supportLink()->text().indexOf("mailto:help@example.org"), -1);
    EXPECT_NE(whole.newsletterLink()->text().indexOf("https://example.org/newsletter"), -1);
    // Every text is wrapped inside the tab, none cut at its right edge.
    for (const QLabel* label : whole.widget()->findChildren<QLabel*>()) {
        // The right edge of each label, mapped into the view, must not pass the viewport's width.
        EXPECT_LE(label->mapTo(&whole, QPoint(label->width(), 0)).x(), whole.viewport()->width())
            << label->text().toStdString();
    }

    // With empty addresses, every link accessor is null and the greeting drops the name.
    AboutView bare(QString(), AboutAddresses{});
    EXPECT_EQ(bare.websiteLink(), nullptr);
    EXPECT_EQ(bare.supportLink(), nullptr);
    EXPECT_EQ(bare.newsletterLink(), nullptr);
    const QStringList bareTexts = shownTexts(bare);
    EXPECT_TRUE(bareTexts.contains("👋 Hi, I am the author of Korvane."));
    for (const QString& text : bareTexts) {
        for (const char* missing :
             {"website", "send me an email", "Send me an email", "support email", "ewsletter"}) {
            EXPECT_EQ(text.indexOf(missing), -1) << text.toStdString();
        }
    }
}

// The tool tip of an expression that does not compile reads as well as any other: its text
// is not the warning mark's yellow on the tool tip's yellow.
TEST_F(SettingsWindowTest, TheExpressionErrorToolTipHasReadableContrast) {
    const auto window = openPreferences();
    window->preferences().setHistoryExcludeExpression("^(sudo");
    QApplication::processEvents();
    QLabel* mark = window->preferencesPage().validityIcon();
    ASSERT_TRUE(mark->toolTip().contains("Failed to compile expression"));
    QToolTip::showText(mark->mapToGlobal(mark->rect().center()), mark->toolTip(), mark);
    QWidget* tip = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->inherits("QTipLabel") && candidate->isVisible()) {
                tip = candidate;
            }
        }
        return tip != nullptr;
    }));
    const QImage picture = tip->grab().toImage();
    // Relative luminance as in the WCAG formula. The contrast ratio is (lighter + 0.05) / (darker
    // + 0.05), so black on white gives 1.05 / 0.05 = 21, and 4.5 is the WCAG level for normal
    // text.
    const auto luminance = [](QColor colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    // The ground is the commonest colour; the text, the one that stands out most from it.
    // Inside the frame: its border is no text.
    std::map<QRgb, int> counts;
    // Skips a 3-pixel border so the frame's colour is not taken for text.
    for (int y = 3; y < picture.height() - 3; ++y) {
        for (int x = 3; x < picture.width() - 3; ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // Starts at 1, the ratio of a colour with itself, which is what the ground alone would give.
    double best = 1;
    for (const auto& [colour, count] : counts) {
        const double a = luminance(QColor(colour)) + 0.05;
        const double b = luminance(QColor(ground)) + 0.05;
        best = std::max(best, std::max(a, b) / std::min(a, b));
    }
    QToolTip::hideText();
    EXPECT_GE(best, 4.5);
}

TEST_F(SettingsWindowTest, FindAndReviewOpenFreshWindowModalSheets) {
    thread_.service().saveSettingText("history-exclude-expression", "^sudo ");
    const auto window = openPreferences();
    PreferencesView& page = window->preferencesPage();
    for (QPushButton* button : {page.findButton(), page.reviewButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        QTest::mouseClick(button, Qt::LeftButton);
        // Each click makes exactly one dialog child. Escape deletes it, so the next button again
        // finds one.
        const auto sheets = page.findChildren<QDialog*>();
        ASSERT_EQ(sheets.size(), 1);
        QDialog* sheet = sheets.front();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_GE(sheet->width(), 640);
        EXPECT_GE(sheet->height(), 480);
        EXPECT_EQ(sheet->windowTitle(),
                  button == page.findButton() ? "Find Secrets" : "Review Stored History");
        QPointer<QDialog> closed(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_TRUE(eventually([&] { return closed.isNull(); })) << "deleted on close";
    }
}

TEST_F(SettingsWindowTest, ExportLogsOpensTheLogExportSheet) {
    const auto window = makeWindow();
    showLoaded(*window);
    window->tabs().setCurrentIndex(1);
    window->preferencesPage().exportLogsButton()->click();
    auto* sheet = window->findChild<LogExportSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(eventually([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet opens on the last ten minutes of logs.
    EXPECT_EQ(sheet->model().range(), LogExportRange::lastTenMinutes);
}

// Closed on Preferences with fish picked: the window opens again on Setup with the login
// shell picked, as it opened the first time.
TEST_F(SettingsWindowTest, ReopensOnSetupWithTheLoginShellPicked) {
    const auto window = makeWindow(Shell::bash);
    showLoaded(*window);
    QTest::mouseClick(window->setupPage().shellButton(Shell::fish), Qt::LeftButton);
    window->tabs().setCurrentIndex(1);
    // After closing on Preferences with fish picked, showing again must reset both the tab and the
    // shell.
    window->close();
    showLoaded(*window);
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    EXPECT_EQ(window->setupPage().selectedShell(), Shell::bash);
    EXPECT_TRUE(window->setupPage().shellButton(Shell::bash)->isChecked());
    // Block 1, the recording snippet, names the picked shell.
    EXPECT_NE(window->setupPage().copyBlocks().at(1)->text().indexOf("--shell bash"), -1);
}

// The wheel over the long recording snippet scrolls the page, on to the import line below
// it, in the settings window and on the wizard's page alike (the same page).
TEST_F(SettingsWindowTest, TheWheelOverTheSnippetScrollsThePage) {
    for (const Shell shell : {Shell::zsh, Shell::bash, Shell::fish}) {
        SCOPED_TRACE(std::string(shellName(shell)));
        const auto window = makeWindow(shell);
        showLoaded(*window);
        ConfigureShellView& page = window->setupPage();
        QScrollBar* pageBar = page.verticalScrollBar();
        // The page has to be able to scroll at all, or the test would prove nothing.
        ASSERT_GT(pageBar->maximum(), 0);
        SourceCodeTextView* snippet = page.copyBlocks().at(1);
        SourceCodeTextView* importLine = page.copyBlocks().at(2);
        QWidget* over = snippet->textArea()->viewport();
        const auto lineInSight = [&] {
            const QRect line(importLine->mapTo(page.viewport(), QPoint(0, 0)), importLine->size());
            return page.viewport()->rect().intersects(line);
        };
        EXPECT_FALSE(lineInSight());
        // Sends up to 200 wheel notches (a delta of -120 each, one notch down) to the snippet's
        // viewport, and stops once the import line intersects the page's viewport.
        for (int turn = 0; turn < 200 && !lineInSight(); ++turn) {
            // Over whatever part of the snippet is in sight.
            const QRect seen = over->visibleRegion().boundingRect();
            // Stops once no part of the snippet is left in sight to send the wheel to.
            if (seen.isEmpty()) {
                break;
            }
            const QPointF at = seen.center();
            QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(over, &wheel);
        }
        // The snippet's own bar stays at 0, so every notch went to the page.
        EXPECT_EQ(snippet->textArea()->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(lineInSight()) << pageBar->value() << " of " << pageBar->maximum();
    }
}
