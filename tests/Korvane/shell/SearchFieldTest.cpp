/*
 * Drives the real SearchField widget through key and mouse events and checks what reaches the
 * SearchFieldModel, the WindowModel under it and a fake token source. The fixture stacks the field
 * above a plain row list on one shown page, with a manual clock and a data-service thread feeding
 * the window model. Selection moves caused by edits are queued, so tests call settle() or select()
 * before checking them. Two tests instead build a whole MainWindow to check focus requests and the
 * field's room in the toolbar.
 */
#include "Korvane/shell/views/SearchField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <memory>

#include "Korvane/history/HistorySearchToken.h"
#include "Korvane/shared/DrawnText.h"
#include "Korvane/shell/SearchFieldModel.h"
#include "Korvane/shell/views/FilterChip.h"
#include "Korvane/shell/views/MainWindow.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// The history search's tokens as the field sees them, without the history search.
class FakeTokens : public SearchTokenSource {
  public:
    std::vector<SearchFieldToken> tokens() const override { return tokens_; }
    std::vector<SearchFieldToken> suggestedTokens() const override { return suggestions_; }
    // Stores the list as given and emits tokensChanged; tests rely on this signal for the chips to
    // follow a list they seed directly.
    void setTokens(const std::vector<SearchFieldToken>& tokens) override {
        tokens_ = tokens;
        emit tokensChanged();
    }

    // Public so tests can read what the field wrote to the source.
    std::vector<SearchFieldToken> tokens_;
    // Two suggestions by default. The typing tests count on Failed being the only one with a word
    // beginning with fa.
    std::vector<SearchFieldToken> suggestions_ = {{"exit:failure", "Failed"},
                                                  {"dir:/srv", "In /srv"}};
};

// Built once and compared by value, so tests use them both as selections to make and as expected
// results.
const NavigationItem history = NavigationItem::search();
const NavigationItem statistics = NavigationItem::stats();
const NavigationItem allNotebooks = NavigationItem::notebook(NotebookNavigationItem::all());
const NavigationItem rootNotebooks = NavigationItem::notebook(NotebookNavigationItem::root());
const NavigationItem folder = NavigationItem::notebook(NotebookNavigationItem::inFolder("F-1"));
const NavigationItem recentlyDeleted =
    NavigationItem::notebook(NotebookNavigationItem::recentlyDeleted());

// A window model and the real field widget over it, the field shown.
class SearchFieldTest : public ::testing::Test {
  public:
    // Members are initialized in declaration order, which this list follows. The window model
    // needs the clock, thread and defaults, and the field model needs the window model and the
    // fake. The field and row list are children of page_, which deletes them.
    SearchFieldTest()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/f.conf"),
          window_(thread_, defaults_, nullptr, clock_),
          model_(window_, &tokens_),
          field_(new SearchField(model_, &page_)),
          rows_(new QListWidget(&page_)) {
        // The layout is parented to page_ too, and it puts the field above the rows as in a real
        // window.
        auto* layout = new QVBoxLayout(&page_);
        layout->addWidget(field_);
        layout->addWidget(rows_);
        rows_->addItems({"git status", "make test", "ls"});
        page_.resize(500, 300);
        page_.show();
        // Activating the page and focusing the edit give key handling and popups the state they
        // have when a user types.
        QApplication::setActiveWindow(&page_);
        field_->lineEdit()->setFocus();
    }

    QLineEdit* edit() { return field_->lineEdit(); }
    // Lets the queued selection moves run.
    void settle() { QApplication::processEvents(); }
    // A selection change also switches the field's prompt, chips and text. Processing events lets
    // any queued follow-up move run before the test checks.
    void select(const std::optional<NavigationItem>& item) {
        window_.setSelectedItem(item);
        settle();
    }
    // Ctrl+A selects all the text and Backspace erases it; focus is set first so the keys act on
    // the edit.
    void clearText() {
        edit()->setFocus();
        QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit(), Qt::Key_Backspace);
    }
    // Down opens the suggestion list without any typing, and Return picks its first row, adding
    // that token to the source.
    void pickFirstSuggestion() {
        QTest::keyClick(edit(), Qt::Key_Down);
        ASSERT_TRUE(field_->suggestionList()->isVisible());
        QTest::keyClick(edit(), Qt::Key_Return);
    }

    // Passed to the window model by reference; being declared first, it is destroyed last.
    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    WindowModel window_;
    FakeTokens tokens_;
    SearchFieldModel model_;
    // The field above a list of rows, as History's window holds it.
    QWidget page_;
    // page_ is declared after the models, so it and its child widgets are destroyed before the
    // models they refer to.
    SearchField* field_;
    QListWidget* rows_;
};

// Whether anything but the background is drawn inside `area` of `image`.
bool hasInk(const QImage& image, const QRect& area, const QColor& background) {
    // QRect's right and bottom are inclusive, hence <=. Any single pixel that differs from the
    // background counts, so antialiased edges count as ink too.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

// One row of the edit table: the selection to start from, the edit to make through the fixture,
// and the selection expected afterwards, where nullopt means nothing is selected.
struct EditCase {
    const char* name;
    std::optional<NavigationItem> start;
    std::function<void(SearchFieldTest&)> edit;
    std::optional<NavigationItem> expected;
};

}  // namespace

// Selections on History or All Notebooks never move. Typing or picking a suggestion on Statistics
// moves to History, and typing in root, a folder or Recently Deleted moves to All Notebooks.
// Clearing text or removing a token moves nothing.
TEST_F(SearchFieldTest, EditsMoveTheSelectionOnlyWhereTheyShould) {
    const auto type = [](SearchFieldTest& test) { QTest::keyClicks(test.edit(), "g"); };
    const auto clear = [](SearchFieldTest& test) { test.clearText(); };
    const auto pick = [](SearchFieldTest& test) { test.pickFirstSuggestion(); };
    // With the cursor at position 0, Backspace removes the one seeded token rather than any text.
    const auto removeLast = [](SearchFieldTest& test) {
        test.edit()->setCursorPosition(0);
        QTest::keyClick(test.edit(), Qt::Key_Backspace);
    };
    const std::vector<EditCase> cases = {
        {"typing on History stays", history, type, history},
        {"typing with no selection stays", std::nullopt, type, std::nullopt},
        {"typing on Statistics moves to History", statistics, type, history},
        {"clearing on Statistics stays", statistics, clear, statistics},
        {"a picked suggestion on Statistics moves to History", statistics, pick, history},
        {"removing the last token on Statistics stays", statistics, removeLast, statistics},
        {"typing in All Notebooks stays", allNotebooks, type, allNotebooks},
        {"typing in the notebooks without folder moves to All", rootNotebooks, type, allNotebooks},
        {"typing in a folder moves to All", folder, type, allNotebooks},
        {"typing in Recently Deleted moves to All", recentlyDeleted, type, allNotebooks},
        {"clearing in a folder stays", folder, clear, folder},
    };
    // Each case reseeds both texts and the token first, since the previous case may have typed,
    // cleared or removed them; clear and removeLast need something there to act on.
    for (const auto& edit : cases) {
        SCOPED_TRACE(edit.name);
        // Some history text and one token to clear and remove.
        window_.searchVM().setSearch("ssh");
        window_.setNotebooksSearchText("deploy");
        tokens_.setTokens({{"dir:/tmp", "In /tmp"}});
        // Selecting after seeding makes the field show the seeded state of the starting item.
        select(edit.start);
        edit.edit(*this);
        settle();
        EXPECT_EQ(window_.selectedItem(), edit.expected);
    }
}

// Text typed on a folder is kept as the notebooks' search text while the selection moves to All
// Notebooks. Text typed on Statistics goes to the history search and leaves the notebooks' text
// alone.
TEST_F(SearchFieldTest, TypedTextGoesToTheSelectionsOwnText) {
    select(folder);
    // end(false) moves the cursor to the end without selecting, so the typed x appends instead of
    // replacing.
    edit()->end(false);
    QTest::keyClicks(edit(), "x");
    settle();
    EXPECT_EQ(window_.notebooksSearchText(), "x") << "the typed text is kept on the way";
    EXPECT_EQ(window_.selectedItem(), allNotebooks);

    select(statistics);
    QTest::keyClicks(edit(), "ls");
    settle();
    EXPECT_EQ(window_.searchVM().search(), "ls");
    EXPECT_EQ(window_.notebooksSearchText(), "x");
}

// With nothing selected, History or Statistics, the field prompts for history and offers both fake
// suggestions; only nothing and History show the seeded token as a chip.
TEST_F(SearchFieldTest, PromptTokensAndSuggestionsFollowTheSelection) {
    tokens_.setTokens({{"dir:/tmp", "In /tmp"}});
    // History's filters show as chips only with History: beside the period picker of
    // Statistics they would read as if they filtered the dashboard.
    for (const auto& [item, chips] : {std::pair{std::optional<NavigationItem>(), 1},
                                      {std::optional(history), 1},
                                      {std::optional(statistics), 0}}) {
        select(item);
        EXPECT_EQ(edit()->placeholderText(), "Search history");
        EXPECT_EQ(field_->chips().size(), chips);
        EXPECT_EQ(model_.suggestedTokens().size(), 2u);
    }
    // A suggestion picked on Statistics joins the filters kept for History.
    select(statistics);
    // On Statistics, one token set through the model is added after the kept dir:/tmp filter, so
    // the source ends with two tokens in that order.
    model_.setTokens({{"exit:failure", "Failed"}});
    ASSERT_EQ(tokens_.tokens_.size(), 2u);
    EXPECT_EQ(tokens_.tokens_[0].key, "dir:/tmp");
    EXPECT_EQ(tokens_.tokens_[1].key, "exit:failure");
    settle();  // the queued move to History
    // Reseeds a single token so the notebook checks below can tell whether setTokens changed
    // anything.
    tokens_.setTokens({{"dir:/tmp", "In /tmp"}});
    // On every notebook selection the field prompts for notebooks and shows no chips or
    // suggestions, even on Down. The model also ignores setTokens there, leaving the single token.
    for (const auto& item : {allNotebooks, folder, recentlyDeleted}) {
        select(item);
        EXPECT_EQ(edit()->placeholderText(), "Search notebooks");
        EXPECT_TRUE(field_->chips().isEmpty());
        QTest::keyClick(edit(), Qt::Key_Down);
        EXPECT_FALSE(field_->suggestionList()->isVisible()) << "no suggestions";
        model_.setTokens({{"exit:failure", "Failed"}});
        EXPECT_EQ(tokens_.tokens_.size(), 1u) << "tokens cannot be set here";
    }
}

// History and All Notebooks each keep their own text across switches. Statistics shows History's
// text, since typing there goes to the history search.
TEST_F(SearchFieldTest, EachTextSurvivesSwitchingBackAndForth) {
    select(history);
    QTest::keyClicks(edit(), "git");
    select(allNotebooks);
    EXPECT_EQ(edit()->text(), "");
    QTest::keyClicks(edit(), "backup");
    select(history);
    EXPECT_EQ(edit()->text(), "git");
    select(statistics);
    EXPECT_EQ(edit()->text(), "git");
    select(allNotebooks);
    EXPECT_EQ(edit()->text(), "backup");
}

TEST_F(SearchFieldTest, ChipsComeAndGoWithTheTokens) {
    select(history);
    // Picks exit:failure, the first fake suggestion, so one chip appears.
    pickFirstSuggestion();
    ASSERT_EQ(tokens_.tokens_.size(), 1u);
    EXPECT_EQ(tokens_.tokens_[0].key, "exit:failure");
    ASSERT_EQ(field_->chips().size(), 1);
    QTest::keyClicks(edit(), "ab");
    edit()->setCursorPosition(0);
    // With the cursor at 0, Backspace removes the chip and leaves the typed ab.
    QTest::keyClick(edit(), Qt::Key_Backspace);
    EXPECT_TRUE(tokens_.tokens_.empty());
    EXPECT_EQ(edit()->text(), "ab") << "Backspace at the start removes a chip, not text";
}

// Builds a full MainWindow because focus requests depend on its toolbar. Focus goes to the sidebar
// before each request, so only requestSearch can give the edit focus.
TEST(SearchFieldFocus, RequestsFocusTheFieldOnlyWhileTheToolbarIsShown) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) +
                          "/korvane/focus.conf");
    // Starts the window as on a later launch rather than the first.
    defaults.setValue(WindowStartup::firstTimeOpeningKey, false);
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    MainWindow window(thread, notebooks, defaults, nullptr);
    window.startup().setLoginItemSwitch([](bool) {});
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.sidebar()->setFocus();
    QApplication::processEvents();
    QLineEdit* edit = window.searchField()->lineEdit();
    EXPECT_FALSE(edit->hasFocus()) << "the field's first display takes no focus";

    edit->setText("kubectl");
    window.sidebar()->setFocus();
    // While the toolbar is shown, a request focuses the edit and selects all of its text, so
    // typing replaces the old search.
    window.requestSearch();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "kubectl");

    window.sidebar()->setFocus();
    // With the toolbar hidden, the same request leaves focus where it was.
    window.toolbar()->hide();
    window.requestSearch();
    EXPECT_FALSE(edit->hasFocus());
}

TEST_F(SearchFieldTest, ChipsAreRemovedOnlyByTheirCrossAndSuggestWhileTyping) {
    select(history);
    tokens_.setTokens({{"dir:/srv", "In /srv"}});
    ASSERT_EQ(field_->chips().size(), 1);
    auto* chip = qobject_cast<FilterChip*>(field_->chips().front());
    ASSERT_NE(chip, nullptr);
    // A click on the title leaves the filter; only the remove button drops it.
    QTest::mouseClick(chip->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(tokens_.tokens_.size(), 1u) << "a click on the title keeps the filter";
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(tokens_.tokens_.empty());

    // A word that begins a suggestion's word opens the list; the keys still go to the field.
    edit()->setFocus();
    // The word f is one letter, too short to suggest. With a added, fa begins the word Failed and
    // no word of In /srv, so the list shows that one row.
    QTest::keyClicks(edit(), "ls f");
    EXPECT_FALSE(field_->suggestionList()->isVisible()) << "one letter suggests nothing";
    QTest::keyClicks(edit(), "a");
    ASSERT_TRUE(field_->suggestionList()->isVisible());
    ASSERT_EQ(field_->suggestionList()->count(), 1);
    EXPECT_EQ(field_->suggestionList()->item(0)->text(), "Failed");
    // Keys typed while the list is open still edit the field.
    QTest::keyClicks(edit(), "i");
    EXPECT_EQ(edit()->text(), "ls fai");
    QTest::keyClick(edit(), Qt::Key_Down);
    // Down then Return picks Failed, and the word fai that matched it is removed, leaving ls.
    QTest::keyClick(edit(), Qt::Key_Return);
    ASSERT_EQ(tokens_.tokens_.size(), 1u);
    EXPECT_EQ(tokens_.tokens_[0].key, "exit:failure");
    EXPECT_EQ(edit()->text(), "ls") << "the typed word made the filter";

    // xyz begins no suggestion's word, so the list stays closed.
    QTest::keyClicks(edit(), " xyz");
    EXPECT_FALSE(field_->suggestionList()->isVisible());
}

// At the window's initial size, a directory filter of at least 90 characters must not push the
// edit into the toolbar's overflow, and its chip is capped in width and elided. Two rounds check
// that setting the filter again after removing the chip behaves the same.
TEST(SearchFieldInToolbar, StaysVisibleBesideALongDirectoryChip) {
    ServiceThread thread(std::make_unique<DataService>());
    UserDefaults defaults(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) +
                          "/korvane/chip.conf");
    defaults.setValue(WindowStartup::firstTimeOpeningKey, false);
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    MainWindow window(thread, notebooks, defaults, nullptr);
    window.startup().setLoginItemSwitch([](bool) {});
    window.resize(MainWindow::initialSize);
    korvane::testing::showActive(window);
    const QString directory =
        "/home/alex/src/company/monorepo/services/payment-gateway/internal/adapters/"
        "persistence/sql";
    // Guards the premise that the path is too long for the chip to show whole.
    ASSERT_GE(directory.size(), 90);
    SearchField* field = window.searchField();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        window.model().searchVM().setFilterWorkingDirectory(directory);
        QApplication::processEvents();
        ASSERT_EQ(field->chips().size(), 1);
        auto* chip = qobject_cast<FilterChip*>(field->chips().front());
        ASSERT_NE(chip, nullptr);
        EXPECT_TRUE(field->lineEdit()->isVisible()) << "not in the toolbar's overflow";
        EXPECT_GE(field->lineEdit()->width(), SearchField::editMinimumWidth);
        EXPECT_LE(chip->width(), FilterChip::maximumWidth);
        // The title holds the ellipsis character, while the tooltip keeps the end of the path.
        EXPECT_TRUE(chip->titleLabel()->text().contains(QChar(0x2026)));
        EXPECT_TRUE(chip->titleLabel()->toolTip().contains("persistence/sql"));

        // Removing the chip clears the working-directory filter itself, not just the chip.
        QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(window.model().searchVM().filterWorkingDirectory().isEmpty());
        EXPECT_TRUE(field->chips().isEmpty());
        EXPECT_TRUE(field->lineEdit()->isVisible());
    }
}

// Four suggestions are offered: three history tokens with their icons, and Failed with an empty
// icon. Each row's text must start at the same x as Failed's and end inside the viewport with no
// horizontal scroll bar, and only the first three rows draw anything left of the text.
TEST_F(SearchFieldTest, SuggestionsLineUpAndADeepDirectoryIsCutInTheMiddle) {
    const QString deep =
        "/home/alex/src/company/monorepo/services/payment-gateway/internal/adapters/"
        "persistence/sql/migrations";
    const auto directory = HistorySearchToken::directory(deep);
    const auto session = HistorySearchToken::session("4F2A-11");
    const auto today = HistorySearchToken::dateFilter(HistoryDateFilter::today());
    tokens_.suggestions_ = {{"directory", "In: " + deep, historyTokenIcon(directory)},
                            {"session", "Session: 4F2A-11", historyTokenIcon(session)},
                            {"today", "Today", historyTokenIcon(today)},
                            {"exit:failure", "Failed", ""}};
    select(history);
    QTest::keyClick(edit(), Qt::Key_Down);
    QListWidget* list = field_->suggestionList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const auto runs = korvane::testing::DrawnText::of(*list);
    const QImage image = list->grab().toImage();
    // The viewport's offset inside the list moves row rectangles from viewport coordinates into
    // the grabbed image's coordinates.
    const QPoint viewport = list->viewport()->mapTo(list, QPoint(0, 0));
    const double textLeft = korvane::testing::leftOf(runs, "Failed");
    for (int row = 0; row < list->count(); ++row) {
        const QString& label = tokens_.suggestions_[static_cast<size_t>(row)].label;
        SCOPED_TRACE(label.toStdString());
        // The row's text as drawn: the directory's is cut, the others are whole.
        const auto drawn = std::find_if(runs.begin(), runs.end(), [&](const auto& run) {
            // Matching on the first and last four characters finds a row's text whether it is
            // drawn whole or cut in the middle, since a middle cut keeps both ends; the deep path
            // still begins with In: and ends with ions.
            return run.text.startsWith(label.left(4)) && run.text.right(4) == label.right(4);
        });
        ASSERT_NE(drawn, runs.end());
        EXPECT_EQ(drawn->at.x(), textLeft) << "the texts line up";
        EXPECT_LE(drawn->at.x() + list->fontMetrics().horizontalAdvance(drawn->text),
                  viewport.x() + list->viewport()->width())
            << "the text ends inside the list";
        const QRect rowArea = list->visualRect(list->model()->index(row, 0)).translated(viewport);
        // The icon area runs from the row's left edge to two pixels before the text's left edge,
        // over the row's full height.
        const QRect iconArea(rowArea.topLeft(),
                             QPoint(static_cast<int>(textLeft) - 2, rowArea.bottom()));
        // The background is sampled one pixel in from the row's left edge, at mid-height.
        const QColor background = image.pixelColor(rowArea.left() + 1, rowArea.center().y());
        // Rows 0 to 2 have icons and row 3 has an empty one, so ink is expected exactly when row <
        // 3.
        EXPECT_EQ(hasInk(image, iconArea, background), row < 3)
            << "each filter's kind has its icon";
    }
    EXPECT_TRUE(korvane::testing::leftOf(runs, QString(QChar(0x2026))) > 0)
        << "the deep directory is cut in the middle, its both ends kept";
    EXPECT_TRUE(list->item(0)->toolTip().contains("persistence/sql/migrations"));
}

// A list opened by typing must not swallow the next click. A click on row 1 of the rows below
// selects that row and closes the list; a click on the list's first row picks Failed, closes the
// list and removes the typed fa.
TEST_F(SearchFieldTest, AListOpenedWhileTypingLetsTheNextClickThrough) {
    select(history);
    QListWidget* list = field_->suggestionList();
    const auto typeToOpen = [&] {
        clearText();
        QTest::keyClicks(edit(), "fa");
        ASSERT_TRUE(list->isVisible());
    };
    typeToOpen();
    const QRect row = rows_->visualRect(rows_->model()->index(1, 0));
    // The click goes to the page's window at the row's centre, mapped into page coordinates, so it
    // is routed to whatever widget lies there.
    QTest::mouseClick(page_.windowHandle(), Qt::LeftButton, {},
                      rows_->viewport()->mapTo(&page_, row.center()));
    EXPECT_EQ(rows_->currentRow(), 1) << "the click selected the row it was aimed at";
    EXPECT_FALSE(list->isVisible());

    typeToOpen();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // This click is sent to the list's own window handle, at the first row's centre in list
    // coordinates.
    QTest::mouseClick(list->windowHandle(), Qt::LeftButton, {},
                      list->viewport()->mapTo(list, first.center()));
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(tokens_.tokens_.size(), 1u) << "a click on a suggestion picks it";
    EXPECT_EQ(tokens_.tokens_[0].key, "exit:failure");
    EXPECT_EQ(edit()->text(), "");
}
