// The Search command on History: the toolbar field while the toolbar shows, else the search
// sheet, whose Return keeps the text and whose Escape puts the earlier text back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shell/WindowTestEnvironment.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// Each test opens a fresh main window, shown and active, with the History search set to "git", the
// text Escape must bring back.
class SearchPopupSheetTest : public ::testing::Test,
                             protected korvane::testing::WindowTestEnvironment {
  protected:
    SearchPopupSheetTest() : window_(newWindow()) {
        korvane::testing::showActive(*window_);
        search().setSearch("git");
    }
    // The History search model that both the toolbar field and the sheet edit.
    SearchViewModel& search() { return window_->model().searchVM(); }
    SearchPopupSheet* openSheet() {
        // Hiding the toolbar removes its field, so requestSearch falls back to the sheet.
        window_->toolbar()->hide();
        window_->requestSearch();
        SearchPopupSheet* sheet = window_->searchPopupSheet();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet != nullptr && sheet->isVisible());
        return sheet;
    }

    std::unique_ptr<MainWindow> window_;
};

}  // namespace

TEST_F(SearchPopupSheetTest, TheToolbarFieldTakesTheSearchWhileItShows) {
    window_->requestSearch();
    // While the toolbar shows, the request goes to its field and no sheet is made.
    EXPECT_EQ(window_->searchPopupSheet(), nullptr);
}

TEST_F(SearchPopupSheetTest, EscapeRestoresTheEarlierText) {
    SearchPopupSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->searchBar()->lineEdit()->text(), "git");
    ASSERT_NE(sheet->helpButton(), nullptr) << "History shows the help button";
    EXPECT_LE(sheet->width(), SearchPopupSheet::maximumSide);
    QLineEdit* edit = sheet->searchBar()->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, " log");
    // The search follows each keystroke, not only Return.
    EXPECT_EQ(search().search(), "git log") << "the list follows the typing";
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(search().search(), "git");
    // The sheet's closing is waited for, not expected at once.
    EXPECT_TRUE(eventually([&] { return window_->searchPopupSheet() == nullptr; }));

    // Cleared with the clear button, Escape brings the text back too.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Clearing empties the search at once; the saved "git" still comes back on Escape.
    QTest::mouseClick(sheet->searchBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(search().search(), "");
    QTest::keyClick(sheet->searchBar()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(search().search(), "git");
}

TEST_F(SearchPopupSheetTest, ReturnKeepsTheTypedText) {
    SearchPopupSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* edit = sheet->searchBar()->lineEdit();
    QTest::keyClicks(edit, " log");
    // Return closes the sheet and keeps the typed "git log".
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(search().search(), "git log");
    EXPECT_TRUE(eventually([&] { return window_->searchPopupSheet() == nullptr; }));
    // The next request opens a new sheet that remembers the new text.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // The new sheet saves "git log" as the text its Escape would restore.
    EXPECT_EQ(sheet->savedSearch(), "git log");
}

TEST(SearchPopupSheet, HelpButtonOnlyWhenAsked) {
    // The second argument alone decides whether the sheet has a help button.
    SearchPopupSheet notebooks("x", false);
    EXPECT_EQ(notebooks.helpButton(), nullptr);
    SearchPopupSheet history("x", true);
    ASSERT_NE(history.helpButton(), nullptr);
    EXPECT_EQ(history.helpButton()->accessibleName(), "Search Syntax Help");
}
