// The first-run wizard on its real dialog, with a manual clock and a fake login item.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "WizardTestSupport.h"
#include "support/HistoryRow.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

class WizardViewTest : public ::testing::Test, public WizardFixture {};

}  // namespace

TEST_F(WizardViewTest, OnlyDoneClosesItAndBackIsOfferedOnTheMiddlePages) {
    const auto wizard = makeView();
    EXPECT_EQ(wizard->size(), WizardView::fixedSize);
    EXPECT_EQ(wizard->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(wizard->helloPage()->greeting()->isVisible());

    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_FALSE(wizard->close());
    EXPECT_TRUE(wizard->isVisible());

    struct Expected {
        WizardStep step;
        bool back;
        QString forward;
    };
    // Return presses the default button, so the whole way is open to the keyboard.
    for (const Expected& page : {Expected{WizardStep::hello, false, "Next"},
                                 Expected{WizardStep::shellConfigure, true, "Next"},
                                 Expected{WizardStep::backgroundProcess, true, "Next"}}) {
        SCOPED_TRACE(static_cast<int>(page.step));
        EXPECT_EQ(wizard->model().currentStep(), page.step);
        EXPECT_EQ(wizard->backButton()->isVisible(), page.back);
        EXPECT_EQ(wizard->forwardButton()->text(), page.forward);
        EXPECT_TRUE(wizard->forwardButton()->isDefault());
        EXPECT_NE(wizard->backButton()->focusPolicy() & Qt::TabFocus, 0);
        QTest::keyClick(wizard.get(), Qt::Key_Return);
    }
    EXPECT_EQ(wizard->model().currentStep(), WizardStep::finish);
    EXPECT_FALSE(wizard->backButton()->isVisible());
    EXPECT_EQ(wizard->forwardButton()->text(), "Done");

    // Back from the background page returns through the shell page to the welcome page.
    const auto other = makeView();
    other->forwardButton()->click();
    other->forwardButton()->click();
    other->backButton()->click();
    EXPECT_EQ(other->model().currentStep(), WizardStep::shellConfigure);
    other->backButton()->click();
    EXPECT_EQ(other->model().currentStep(), WizardStep::hello);
    EXPECT_FALSE(other->backButton()->isVisible());

    ASSERT_TRUE(eventually([&] {
        clock_.advance(std::chrono::milliseconds(100));
        return wizard->forwardButton()->isEnabled();
    }));
    QTest::keyClick(wizard.get(), Qt::Key_Return);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
}

TEST_F(WizardViewTest, DoneWaitsForTheReadyPage) {
    insertRow(service(), {.id = "a", .uploadedTimestamp = 1'700'000'100});
    const auto wizard = makeView();
    std::vector<std::pair<QString, bool>> seen;  // each title with "Done"'s state
    QObject::connect(&wizard->model(), &WizardViewModel::progressTitleChanged, [&] {
        seen.emplace_back(wizard->finishPage()->progressLabel()->text(),
                          wizard->forwardButton()->isEnabled());
        EXPECT_EQ(wizard->finishPage()->progress()->isVisible(),
                  wizard->model().progressTitle().has_value());
    });
    for (int page = 0; page < 3; ++page) {
        wizard->forwardButton()->click();
    }
    // From the first moment, with an empty label.
    EXPECT_FALSE(wizard->forwardButton()->isEnabled());
    EXPECT_TRUE(wizard->finishPage()->progress()->isVisible());
    EXPECT_EQ(wizard->finishPage()->progressLabel()->text(), "");
    EXPECT_FALSE(wizard->finishPage()->readyText()->isVisible());

    ASSERT_TRUE(eventually([&] {
        clock_.advance(std::chrono::milliseconds(50));
        return wizard->forwardButton()->isEnabled();
    }));
    // No legacy notebooks: their title never shows.
    const std::vector<std::pair<QString, bool>> expected = {
        {"Verifying background process", false}, {"Migrating history", false}, {"", true}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(wizard->finishPage()->readyText()->isVisible());
    EXPECT_FALSE(wizard->finishPage()->progress()->isVisible());
}

TEST_F(WizardViewTest, TheApprovalNoticeNeedsTheSwitchOnAndAPendingApproval) {
    struct Case {
        bool enabled;
        LoginItem::Status status;
        bool notice;
    };
    for (const Case& row : {Case{true, LoginItem::Status::requiresApproval, true},
                            Case{true, LoginItem::Status::enabled, false},
                            Case{false, LoginItem::Status::requiresApproval, false}}) {
        SCOPED_TRACE(::testing::Message() << row.enabled << static_cast<int>(row.status));
        loginItem_.status = row.status;
        const auto wizard = makeView();
        wizard->forwardButton()->click();
        wizard->forwardButton()->click();
        if (!row.enabled) {
            wizard->backgroundPage()->backgroundSwitch()->click();
        }
        EXPECT_EQ(wizard->model().enableBackgroundProcess(), row.enabled);
        wizard->forwardButton()->click();
        ASSERT_TRUE(eventually([&] {
            clock_.advance(std::chrono::milliseconds(50));
            return wizard->forwardButton()->isEnabled();
        }));
        EXPECT_EQ(wizard->finishPage()->approvalNotice()->isVisible(), row.notice);
        if (row.notice) {
            EXPECT_LE(wizard->finishPage()->approvalNotice()->width(), 480);
            // Its button turns the entry back on and the notice goes.
            wizard->finishPage()->approvalNotice()->button()->click();
            EXPECT_TRUE(
                eventually([&] { return !wizard->finishPage()->approvalNotice()->isVisible(); }));
        }
    }
}

// The approval is known only once the finishing sequence has run, so the notice appears on a
// page that was laid out without it: its wrapped lines get their whole height all the same.
TEST_F(WizardViewTest, TheApprovalNoticeAppearingOnALaidOutPageGetsItsWholeHeight) {
    loginItem_.status = LoginItem::Status::requiresApproval;
    const auto wizard = makeView();
    for (int page = 0; page < 3; ++page) {
        wizard->forwardButton()->click();
    }
    WarningNotice* notice = wizard->finishPage()->approvalNotice();
    ASSERT_FALSE(notice->isVisible());
    QApplication::processEvents();
    ASSERT_TRUE(eventually([&] {
        clock_.advance(std::chrono::milliseconds(50));
        return wizard->forwardButton()->isEnabled();
    }));
    ASSERT_TRUE(notice->isVisible());
    QApplication::processEvents();
    QLabel* text = notice->textLabel();
    const int whole = text->heightForWidth(text->width());
    ASSERT_GT(whole, 1.5 * text->fontMetrics().lineSpacing()) << "the text wraps";
    EXPECT_GE(text->height(), whole);
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    // Inside its page, and the button under the text.
    EXPECT_LE(notice->geometry().bottom(), wizard->finishPage()->height());
    EXPECT_GE(notice->button()->y(), text->geometry().bottom());
}

TEST_F(WizardViewTest, SwitchingOffStoresSyncOffAndRemovesTheLoginItem) {
    loginItem_.status = LoginItem::Status::enabled;
    const auto wizard = makeView();
    wizard->forwardButton()->click();
    wizard->forwardButton()->click();
    wizard->backgroundPage()->backgroundSwitch()->click();
    // Going back and forth keeps the switch's value.
    wizard->backButton()->click();
    wizard->forwardButton()->click();
    EXPECT_FALSE(wizard->backgroundPage()->backgroundSwitch()->isChecked());
    wizard->forwardButton()->click();
    ASSERT_TRUE(eventually([&] {
        clock_.advance(std::chrono::milliseconds(50));
        return wizard->forwardButton()->isEnabled();
    }));
    EXPECT_EQ(service().getCloudKitSyncConfiguration(), CloudKitSyncConfiguration{});
    EXPECT_EQ(loginItem_.switches(), std::vector<bool>{false});
    EXPECT_EQ(loginItem_.status, LoginItem::Status::notRegistered);
}

TEST_F(WizardViewTest, AConfigurationThatCannotBeSavedLeavesTheLoginItemAlone) {
    service().execute(
        "CREATE TRIGGER refuseConfiguration BEFORE INSERT ON settings "
        "WHEN NEW.key = 'cloud-kit-syncornization-configuration' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    insertRow(service(), {.id = "a", .uploadedTimestamp = 1'700'000'100});
    const std::string message = "failed to enable background process. ";
    const size_t before = logged(message);
    const auto wizard = makeView();
    for (int page = 0; page < 3; ++page) {
        wizard->forwardButton()->click();
    }
    ASSERT_TRUE(eventually([&] {
        clock_.advance(std::chrono::milliseconds(50));
        return wizard->forwardButton()->isEnabled();
    }));
    EXPECT_TRUE(loginItem_.switches().empty());
    EXPECT_EQ(logged(message), before + 1);
    // The rest of the sequence ran as usual.
    EXPECT_EQ(service().getSettingInteger("migration.historyV3"), 1);
    EXPECT_TRUE(wizard->finishPage()->readyText()->isVisible());
}
