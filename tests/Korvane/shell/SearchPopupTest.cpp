/*
 * Tests two parts of the search UI. SearchPopupRequests opens a sheet for each new search request
 * from WindowModel, but only while its toolbar predicate returns true. SearchBar shows its clear
 * button only while its line edit holds text.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Korvane/shell/SearchPopupRequests.h"
#include "Korvane/shell/views/SearchBar.h"
#include "KorvaneKit/storage/DataService.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(SearchPopupRequests, RequestsOpenTheSheetOnlyWhileTheToolbarIsHidden) {
    korvane::testing::TemporaryDirectory folder;
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    WindowModel model(thread, defaults, nullptr);
    bool toolbarHidden = false;
    // The predicate is read at each request, so flipping toolbarHidden later changes the result
    // without rebuilding popup.
    SearchPopupRequests popup(model, [&] { return toolbarHidden; });
    int shownChanges = 0;
    QObject::connect(&popup, &SearchPopupRequests::sheetShownChanged, [&] { ++shownChanges; });

    // The toolbar is visible, so request 1 is ignored and nothing is left pending for later.
    model.setSearchRequests(1);
    EXPECT_FALSE(popup.isSheetShown());

    toolbarHidden = true;
    model.setSearchRequests(2);
    EXPECT_TRUE(popup.isSheetShown());
    // A second request leaves it open.
    model.setSearchRequests(3);
    EXPECT_TRUE(popup.isSheetShown());
    // Only the closed-to-open change at request 2 emits the signal; request 3 finds the sheet
    // already open.
    EXPECT_EQ(shownChanges, 1);

    // Once the sheet reports it closed, the next request (4) opens it again.
    popup.sheetClosed();
    EXPECT_FALSE(popup.isSheetShown());
    model.setSearchRequests(4);
    EXPECT_TRUE(popup.isSheetShown());
}

TEST(SearchBar, TheClearButtonFollowsTheText) {
    SearchBar bar("Search…");
    // The bar is shown so that isVisible() reflects the clear button's own state rather than a
    // hidden parent.
    bar.show();
    EXPECT_EQ(bar.lineEdit()->placeholderText(), "Search…");
    EXPECT_TRUE(bar.lineEdit()->text().isEmpty());
    EXPECT_FALSE(bar.clearButton()->isVisible());
    EXPECT_GE(bar.width(), SearchBar::minimumBarWidth);

    bar.lineEdit()->setFocus();
    QTest::keyClicks(bar.lineEdit(), "g");
    EXPECT_TRUE(bar.clearButton()->isVisible());
    // NoFocus keeps the keyboard focus in the line edit when the button is clicked.
    EXPECT_EQ(bar.clearButton()->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.lineEdit()->text().isEmpty());
    EXPECT_FALSE(bar.clearButton()->isVisible());
}
