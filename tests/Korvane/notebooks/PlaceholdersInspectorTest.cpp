// The Placeholders inspector pane on the real widgets of main windows: opening it, its hint,
// adding, editing and deleting placeholders, and undo from the window's Edit menu.

#include "Korvane/notebooks/views/PlaceholdersInspector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QWidgetItem>
#include <algorithm>

#include "Korvane/notebooks/views/NotebooksPage.h"
#include "shell/WindowTestEnvironment.h"

using namespace korvane;
using korvane::testing::eventually;

namespace {

// Fixture over WindowTestEnvironment, which supplies folder_, defaults_, notebooks_ and newWindow.
// Each test starts with the one notebook "Deploy" in the store and a tips store backed by
// "tips.json" in the test folder.
class PlaceholdersInspectorTest : public ::testing::Test,
                                  protected korvane::testing::WindowTestEnvironment {
  protected:
    // folder_ belongs to the base class, so it already exists when tips_ is built from it. The
    // hint's closed-this-run flag is reset here and again in the destructor, so a hint closed by
    // one test never hides it in the next.
    PlaceholdersInspectorTest() : tips_(folder_ / "tips.json") {
        PlaceholderTip::resetClosedThisRun();
        deploy_ = std::make_shared<Notebook>("Deploy");
        notebooks_.store().insert(deploy_);
    }
    ~PlaceholdersInspectorTest() override { PlaceholderTip::resetClosedThisRun(); }

    // A main window of `size` showing "Deploy".
    MainWindow& openWindow(QSize size = {1200, 700}) {
        // Inert menus are installed before the window is shown. Selecting the "all notebooks" item
        // and then row 0 of the notebook list makes "Deploy" current, which the EXPECT_NE confirms
        // by finding an editor.
        auto window = newWindow(&tips_);
        installInertMenus(*window);
        window->resize(size);
        korvane::testing::showActive(*window);
        window->model().setSelectedItem(NavigationItem::notebook(NotebookNavigationItem::all()));
        NotebooksPage& page = *window->notebooksPageView();
        page.notebookList()->setCurrentIndex(page.model().index(0));
        EXPECT_NE(page.editor(), nullptr);
        // The window is kept in windows_ so it outlives this call, and the returned reference is
        // what the tests hold on to.
        windows_.push_back(std::move(window));
        return *windows_.back();
    }
    static PlaceholdersInspector& inspector(MainWindow& window) {
        return *window.notebooksPageView()->inspector();
    }
    static QToolButton* toggle(MainWindow& window) {
        return window.notebooksPageView()->editor()->placeholdersToggle();
    }
    // Returns the first Edit-menu action whose text starts with "Undo", such as "Undo Add
    // Placeholder", or an empty string when there is none.
    static QString undoText(MainWindow& window) {
        for (QAction* action : window.editMenu()->actions()) {
            if (action->text().startsWith("Undo")) {
                return action->text();
            }
        }
        return {};
    }

    TipsStore tips_;
    std::shared_ptr<Notebook> deploy_;
    // unique_ptr elements keep each MainWindow at a fixed address, so references returned earlier
    // by openWindow stay valid when a later push_back grows the vector.
    std::vector<std::unique_ptr<MainWindow>> windows_;
};

// Whether the pane is open is one shared setting, "notebook.inspector", in defaults_. A click in
// any window flips it for every open window and for windows opened later.
TEST_F(PlaceholdersInspectorTest, TheToggleOpensThePaneInEveryWindowAndEditingKeepsItOpen) {
    MainWindow& first = openWindow();
    MainWindow& second = openWindow();
    EXPECT_TRUE(inspector(first).isHidden());
    EXPECT_FALSE(toggle(first)->isChecked());

    toggle(first)->click();
    EXPECT_TRUE(defaults_.boolValue("notebook.inspector"));
    for (MainWindow* window : {&first, &second}) {
        EXPECT_FALSE(inspector(*window).isHidden());
        EXPECT_TRUE(toggle(*window)->isChecked());
    }
    const int width = inspector(first).width();
    EXPECT_GE(width, 260);
    EXPECT_LE(width, 300);

    NotebookEditorView* editor = first.notebooksPageView()->editor();
    // Editing mode disables the toggle. It is switched back off because click() does nothing on a
    // disabled button, and this window's toggle is clicked again further down.
    editor->model().setEditing(true);
    EXPECT_FALSE(toggle(first)->isEnabled());
    EXPECT_FALSE(inspector(first).isHidden()) << "switching modes leaves the pane alone";
    editor->model().setEditing(false);

    toggle(second)->click();
    EXPECT_FALSE(defaults_.boolValue("notebook.inspector"));
    EXPECT_TRUE(inspector(first).isHidden());

    // A window opened later starts with the pane as the user left it.
    toggle(first)->click();
    MainWindow& third = openWindow();
    EXPECT_FALSE(inspector(third).isHidden());
}

// The tip's close button hides the hint in every window at once and records the closing in tips_,
// so a store re-read from the same file still hides it.
TEST_F(PlaceholdersInspectorTest, TheHintClosesForGoodInEveryWindow) {
    defaults_.setValue("notebook.inspector", true);
    MainWindow& first = openWindow();
    MainWindow& second = openWindow();
    PlaceholdersView* view = inspector(first).placeholders();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->tipView()->isVisible());
    const auto labels = view->tipView()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) {
        // Each label must be plain text, so the literal "{{placeholder}}" in the hint is shown as
        // typed rather than read as markup.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts.push_back(label->text());
    }
    EXPECT_EQ(texts, (QStringList{"Placeholders",
                                  "Add placeholders with values to replace occurrences of "
                                  "{{placeholder}} with the specified value."}));
    auto* close = view->tipView()->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close Tip");
    close->click();
    EXPECT_FALSE(view->tipView()->isVisible());
    EXPECT_FALSE(inspector(second).placeholders()->tipView()->isVisible());
    EXPECT_EQ(tips_.parameter(PlaceholderTip::invalidatedKey), 1);

    // Clearing the run flag leaves only what was saved. The re-read store keeps the hint closed,
    // while a tip with no store shows it again.
    PlaceholderTip::resetClosedThisRun();
    TipsStore reread(folder_ / "tips.json");
    reread.configure();
    EXPECT_FALSE(PlaceholderTip(&reread).isShown()) << "kept for the next start";
    EXPECT_TRUE(PlaceholderTip(nullptr).isShown());
}

// The whole round trip through the pane's widgets: add, rename, type a value, undo typing, delete,
// and undo the deletion, with the Edit menu's Undo text checked after each structural change.
TEST_F(PlaceholdersInspectorTest, AddTypeDeleteAndUndoThroughThePane) {
    defaults_.setValue("notebook.inspector", true);
    MainWindow& window = openWindow();
    PlaceholdersView* view = inspector(window).placeholders();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->sectionCount(), 0);

    view->addButton()->click();
    ASSERT_EQ(view->sectionCount(), 1);
    EXPECT_EQ(undoText(window), "Undo Add Placeholder");
    PlaceholdersView::Section section = view->section(0);
    EXPECT_EQ(section.name->text(), "Placeholder1");
    EXPECT_EQ(section.name->accessibleName(), "Name");
    EXPECT_EQ(section.value->accessibleName(), "Value");
    EXPECT_EQ(section.header->textFormat(), Qt::PlainText);
    EXPECT_EQ(section.header->text(), "{{Placeholder1}} → ");

    section.name->setFocus();
    // selectAll makes the typed text replace the generated "Placeholder1" instead of being
    // inserted into it.
    section.name->selectAll();
    QTest::keyClicks(section.name, "<b>host</b>");
    section.value->setFocus();
    QTest::keyClicks(section.value, "web0");
    // The window's Undo takes back the whole run of keystrokes, not the field's own.
    QTest::keyClick(section.value, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(section.value->text(), "");
    EXPECT_EQ(section.name->text(), "<b>host</b>");
    QTest::keyClicks(section.value, "web1");
    // The header is plain text, so the tags in the name appear literally between the braces.
    EXPECT_EQ(section.header->text(), "{{<b>host</b>}} → web1");
    ASSERT_EQ(deploy_->placeholders().size(), 1u);
    EXPECT_EQ(deploy_->placeholders()[0]->name(), "<b>host</b>");
    EXPECT_EQ(deploy_->placeholders()[0]->value(), "web1");

    section.remove->click();
    // Polled rather than checked at once, since the test lets the section disappear some time
    // after the click.
    EXPECT_TRUE(eventually([&] { return view->sectionCount() == 0; }));
    EXPECT_EQ(undoText(window), "Undo Delete Placeholder");
    // With the deleted section's fields gone, the shortcut is sent to the add button, which holds
    // focus, so it reaches the window's Undo.
    view->addButton()->setFocus();
    QTest::keyClick(view->addButton(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(view->sectionCount(), 1);
    EXPECT_EQ(view->section(0).name->text(), "<b>host</b>");
    EXPECT_EQ(view->section(0).value->text(), "web1");
}

// For each window size, opening the pane must raise the window's minimum width to fit all three
// panes beside the sidebar. The window must widen instead of squeezing the panes, and the panes
// must sit side by side without overlapping.
TEST_F(PlaceholdersInspectorTest, OpeningThePaneMakesRoomForItAndOverlapsNothing) {
    const auto minimumWidth = [](QWidget* widget) {
        // QWidgetItem reports the minimum a layout would actually give the widget, which takes its
        // minimumSizeHint into account as well as any explicit minimum.
        return QWidgetItem(widget).minimumSize().width();
    };
    // The default window, and one narrower than all three panes need even beside the
    // narrowest sidebar.
    for (const QSize size : {MainWindow::initialSize, QSize(800, 700)}) {
        SCOPED_TRACE(size.width());
        defaults_.setValue("notebook.inspector", false);
        MainWindow& window = openWindow(size);
        ASSERT_EQ(window.width(), size.width());
        const int closedMinimum = window.minimumWidth();
        QSplitter* panes = window.notebooksPageView()->splitter();
        ASSERT_EQ(panes->count(), 3);

        toggle(window)->click();
        // The room all three panes need beside the narrowest sidebar.
        const auto needed = [&] {
            // The sidebar's container minimum plus two splitter handles for the gaps between three
            // panes. For example, 200 + 2×1 + 250 + 300 + 260 gives 1012.
            int width = minimumWidth(window.sidebar()->parentWidget()) + 2 * panes->handleWidth();
            for (int pane = 0; pane < panes->count(); ++pane) {
                width += minimumWidth(panes->widget(pane));
            }
            return width;
        };
        const auto fits = [&](int pane) {
            const QRect shown = panes->widget(pane)->geometry();
            // Pane 0 has no pane before it, so only its width is checked. QRect::right() is left +
            // width − 1, so a strictly greater left means the two panes touch without sharing a
            // pixel.
            return shown.width() >= minimumWidth(panes->widget(pane)) &&
                   (pane == 0 || shown.left() > panes->widget(pane - 1)->geometry().right());
        };
        // Laid out once the window has taken its new minimum and the panes their room.
        ASSERT_TRUE(eventually([&] {
            return window.minimumWidth() >= needed() && fits(0) && fits(1) && fits(2);
        })) << window.minimumWidth()
            << " < " << needed();
        EXPECT_GT(window.minimumWidth(), closedMinimum);
        // The window may grow past the size it was opened at but must never end up narrower than
        // it.
        EXPECT_GE(window.width(), std::max(needed(), size.width())) << "grows, never shrinks";

        // Starting at −1 lets pane 0 begin at x = 0 and still pass the "after the previous right
        // edge" check.
        int right = -1;
        for (int pane = 0; pane < panes->count(); ++pane) {
            SCOPED_TRACE(pane);
            const QRect shown = panes->widget(pane)->geometry();
            EXPECT_GT(shown.left(), right) << "overlaps the pane before it";
            EXPECT_GE(shown.width(), minimumWidth(panes->widget(pane)));
            right = shown.right();
        }
        // The last pane's right edge must lie inside the splitter, so no pane is cut off at the
        // window's edge.
        EXPECT_LT(right, panes->width());
        NotebookEditorView* editor = window.notebooksPageView()->editor();
        EXPECT_GE(editor->width(), minimumWidth(editor));
        // The name stays readable from its start in the narrowest editor.
        QLineEdit* title = editor->titleField();
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance("Deploy"));
        // A caret at 0 keeps the title scrolled to its start, and the width check ensures all of
        // "Deploy" fits.
        EXPECT_EQ(title->cursorPosition(), 0);
        EXPECT_GE(inspector(window).width(), PlaceholdersInspector::paneMinimumWidth);
        EXPECT_LE(inspector(window).width(), PlaceholdersInspector::paneMaximumWidth);

        // Another page is held only to its own minimum.
        window.model().setSelectedItem(NavigationItem::stats());
        const int openMinimum = window.minimumWidth();
        EXPECT_TRUE(eventually([&] { return window.minimumWidth() < openMinimum; }));
    }
}

}  // namespace

// One click on a name that the commands use makes its placeholder, ready for its value.
TEST_F(PlaceholdersInspectorTest, OffersTheCommandsPlaceholdersOneClickEach) {
    // One command row that uses three names, inserted in a single store change and attached to
    // "Deploy" so the pane offers each of them.
    notebooks_.store().performChange([&] {
        auto row = std::make_shared<NotebookRow>(0, "ssh {{user}}@{{host}} -p {{port}} uptime",
                                                 NotebookRowType::command);
        notebooks_.store().insert(row);
        row->setNotebook(deploy_);
    });
    MainWindow& window = openWindow();
    toggle(window)->click();
    PlaceholdersView* view = inspector(window).placeholders();
    std::vector<QString> offered;
    for (QPushButton* button : view->missingNameButtons()) {
        // isVisibleTo checks visibility relative to the view itself, independent of whether the
        // window is on screen.
        EXPECT_TRUE(button->isVisibleTo(view));
        offered.push_back(button->text());
    }
    EXPECT_EQ(offered, (std::vector<QString>{"{{user}}", "{{host}}", "{{port}}"}));

    // Clicking "{{host}}" creates a placeholder named "host" without braces, and only that name's
    // button goes away.
    view->missingNameButtons().at(1)->click();
    ASSERT_EQ(view->sectionCount(), 1);
    EXPECT_EQ(view->section(0).name->text(), "host");
    EXPECT_EQ(view->missingNameButtons().size(), 2u);
    EXPECT_EQ(undoText(window), "Undo Add Placeholder");
}

// Clicked with the mouse one after the other, the names' buttons each leave the caret in their
// new placeholder's Value, so that what is typed next is that value.
TEST_F(PlaceholdersInspectorTest, ANamesButtonPutsTheCaretIntoItsValue) {
    notebooks_.store().performChange([&] {
        auto row = std::make_shared<NotebookRow>(0, "ssh {{user}}@{{host}} -p {{port}} uptime",
                                                 NotebookRowType::command);
        notebooks_.store().insert(row);
        row->setNotebook(deploy_);
    });
    MainWindow& window = openWindow();
    toggle(window)->click();
    PlaceholdersView* view = inspector(window).placeholders();
    const auto clickName = [&](const QString& text) {
        for (QPushButton* button : view->missingNameButtons()) {
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
    clickName("{{user}}");
    ASSERT_EQ(view->sectionCount(), 1);
    QTest::mouseClick(view->section(0).value, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "deploy");
    clickName("{{host}}");
    ASSERT_EQ(view->sectionCount(), 2);
    // The focus move can lag behind the click, hence the polling before typing into the focused
    // widget.
    EXPECT_TRUE(eventually([&] { return QApplication::focusWidget() == view->section(1).value; }));
    QTest::keyClicks(QApplication::focusWidget(), "web-01");

    const auto placeholders = deploy_->visiblePlaceholders();
    ASSERT_EQ(placeholders.size(), 2u);
    EXPECT_EQ(placeholders[0]->name(), "user");
    EXPECT_EQ(placeholders[0]->value(), "deploy");
    EXPECT_EQ(placeholders[1]->name(), "host");
    EXPECT_EQ(placeholders[1]->value(), "web-01");
    // Filling in values leaves the command's own text untouched, with its {{…}} markers intact.
    EXPECT_EQ(deploy_->visibleRows().front()->text(), "ssh {{user}}@{{host}} -p {{port}} uptime");
}
