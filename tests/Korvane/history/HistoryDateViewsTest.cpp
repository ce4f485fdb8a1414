// The Date menu and the range dialog, driven by the keyboard only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Korvane/history/views/HistoryDateFilterMenu.h"
#include "Korvane/history/views/HistoryDateRangeDialog.h"
#include "history/HistoryPaneTestSupport.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// Mixes the gtest fixture with SearchTestModel, which supplies the model_, clock_ and store_ used
// unqualified by the tests below.
class HistoryDateViewsTest : public ::testing::Test, protected korvane::testing::SearchTestModel {
  protected:
    // The menu's items as "[x] title" / "[ ] title", separators as "-".
    std::vector<std::string> entries(QMenu& menu) {
        std::vector<std::string> texts;
        for (QAction* action : menu.actions()) {
            // Hidden actions are skipped so that a removed range item shortens the list instead of
            // leaving a gap.
            if (!action->isVisible()) {
                continue;
            }
            if (action->isSeparator()) {
                texts.push_back("-");
            } else {
                // Only checkable actions get a box prefix, so "Custom Range…" appears bare.
                texts.push_back(std::string(action->isCheckable()
                                                ? (action->isChecked() ? "[x] " : "[ ] ")
                                                : "") +
                                action->text().toStdString());
            }
        }
        return texts;
    }
};

}  // namespace

// The range dialog shows whole years, each date whole in its field, and its buttons right under
// the fields.
TEST_F(HistoryDateViewsTest, RangeDialogShowsWholeYearsAndNoEmptyBand) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    auto* dialog = HistoryDateRangeDialog::present(model_, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    for (QDateEdit* edit : {dialog->fromEdit(), dialog->toEdit()}) {
        EXPECT_TRUE(edit->text().contains("2023")) << edit->text().toStdString();
        // Measured with the field's own font, so a year cut off by a narrow field fails here.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const int fieldsBottom = dialog->toEdit()->geometry().bottom();
    // The gap from the To field to the buttons may be at most three layout spacings plus 4 pixels;
    // with a spacing of 6 that is 22 pixels.
    EXPECT_LE(buttons->geometry().top() - fieldsBottom, 3 * dialog->layout()->spacing() + 4);
    dialog->close();
}

TEST_F(HistoryDateViewsTest, RangeDialogAppliesAndTheMenuShowsTheRangeChecked) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    HistoryDateFilterMenu menu(model_, &window);
    EXPECT_EQ(menu.iconName(), "calendar");

    // Cancel (Escape) changes nothing.
    auto* dialog = HistoryDateRangeDialog::present(model_, &window);
    // The dialog opens on the seven days Nov 8 through Nov 14, 2023, and To cannot be set past Nov
    // 14.
    EXPECT_EQ(dialog->fromEdit()->date(), QDate(2023, 11, 8));
    EXPECT_EQ(dialog->toEdit()->date(), QDate(2023, 11, 14));
    EXPECT_EQ(dialog->toEdit()->maximumDate(), QDate(2023, 11, 14));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QApplication::processEvents();
    // Escape closes the dialog without setting any date filter.
    EXPECT_FALSE(model_.filterDate());

    // Apply (Return) after moving "From" a day back by keyboard, keeping its time of day.
    dialog = HistoryDateRangeDialog::present(model_, &window);
    dialog->fromEdit()->setFocus();
    // With the day section current, one Down press moves From from Nov 8 to Nov 7.
    dialog->fromEdit()->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(dialog->fromEdit(), Qt::Key_Down);
    // The range is read before Return so that it can be compared with the filter the dialog
    // applies.
    const Date from = dialog->from();
    const Date through = dialog->through();
    QTest::keyClick(dialog->fromEdit(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(model_.filterDate());
    EXPECT_EQ(*model_.filterDate(), HistoryDateFilter::days(from, through));
    // 1,699,401,600 minus one day of 86,400 seconds gives 1,699,315,200, the start of Nov 7.
    EXPECT_EQ(from, dateFromSecondsSince1970(1'699'401'600 - 86'400));  // Nov 7, 00:00
    EXPECT_EQ(through, Date(clock_.wallNow()));
    // Searches start only after a delay; advancing the clock 200 ms lets the one applied search
    // run.
    clock_.advance(200ms);
    EXPECT_EQ(store_.searchCount, 1);

    // Emitting aboutToShow directly makes the menu rebuild its items and icon without opening it.
    emit menu.aboutToShow();
    EXPECT_EQ(menu.iconName(), "calendar.badge.clock");
    EXPECT_EQ(entries(menu),
              (std::vector<std::string>{"[ ] Any Date", "[ ] Today", "[ ] Yesterday",
                                        "[ ] Last 7 Days", "[ ] Last 30 Days",
                                        "[x] Nov 7\u2009–\u200914, 2023", "-", "Custom Range…"}));

    // Choosing the checked item by keyboard starts no search.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // From no active item, six Down presses land on index 5, the range item, stopping before the
    // separator at index 6.
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(&menu, Qt::Key_Down);
    }
    ASSERT_EQ(menu.activeAction(), menu.actions().at(5));
    QTest::keyClick(&menu, Qt::Key_Return);
    // A full second, well past the delay, shows that re-choosing the checked item scheduled no
    // search.
    clock_.advance(1s);
    EXPECT_EQ(store_.searchCount, 1);

    // "Any Date" takes the range item away again.
    menu.actions().at(0)->trigger();
    EXPECT_EQ(menu.iconName(), "calendar");
    // Seven entries remain because the range item is hidden once Any Date is chosen.
    EXPECT_EQ(entries(menu).size(), 7u);
    EXPECT_EQ(entries(menu).front(), "[x] Any Date");
    clock_.advance(200ms);
    EXPECT_EQ(store_.searchCount, 2);

    // Another item chosen by keyboard sets its filter and searches once.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The first Down reaches Any Date and the second reaches Today.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    // The filter changes at once, while its search waits for the clock to advance.
    EXPECT_EQ(model_.filterDate(), HistoryDateFilter::today());
    EXPECT_EQ(entries(menu).at(1), "[x] Today");
    clock_.advance(200ms);
    EXPECT_EQ(store_.searchCount, 3);
}
