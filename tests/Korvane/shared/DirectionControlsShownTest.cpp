// Every view that shows a command, a directory or a search writes the direction controls in it
// visibly ("<U+202E>"), so that "photos\u202Egpj.exe" can never read "photosexe.jpg", while
// what the user searches for, and what a search field holds, stays exact.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <functional>
#include <memory>

#include "Korvane/history/HistoryTokenSource.h"
#include "Korvane/history/views/HistoryListView.h"
#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/insights/views/DirectoriesCardView.h"
#include "Korvane/insights/views/MostFailedCardView.h"
#include "Korvane/insights/views/NewToolsCardView.h"
#include "Korvane/insights/views/TimeByProgramCardView.h"
#include "Korvane/insights/views/TopProgramsCardView.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "Korvane/inspector/views/ExplainCommandSheet.h"
#include "Korvane/notebooks/views/RowTextDocument.h"
#include "Korvane/preferences/views/FindSecretsSheet.h"
#include "Korvane/preferences/views/ReviewStoredDataSheet.h"
#include "Korvane/shared/DrawnText.h"
#include "Korvane/shell/SearchFieldModel.h"
#include "Korvane/shell/views/SearchField.h"
#include "Korvane/shell/views/SearchPopupSheet.h"
#include "Korvane/shell/views/TraySearch.h"
#include "KorvaneKit/support/DirectionControls.h"
#include "KorvaneWidget/views/ShellActivityView.h"
#include "history/HistoryPaneTestSupport.h"
#include "inspector/FakeLanguageModel.h"
#include "main/GuiTestSupport.h"
#include "preferences/SheetTestSupport.h"
#include "shared/StoredTexts.h"
#include "shell/WindowTestEnvironment.h"

using namespace korvane;

namespace {

// What one view shows of a text: the glyph runs it draws (where the view may isolate the text
// in direction marks of its own, which are never drawn), and texts the desktop draws for it
// (a window title, menu entries, tool tips), which must hold no direction control at all.
struct Shown {
    // Glyph runs as drawn, searched together for the visible written form.
    QStringList drawn;
    // Texts handed to the desktop or read back from a view as text.
    QStringList texts;
};

// Collects the text of each run that DrawnText records for the widget, in its order.
QStringList drawnRuns(QWidget& widget) {
    QStringList runs;
    for (const auto& run : korvane::testing::DrawnText::of(widget)) {
        runs << run.text;
    }
    return runs;
}

// Builds the dashboard content a card shows from a snapshot filled in by the caller, always for
// the last 90 days.
InsightsDashboardContent statistics(const std::function<void(InsightsSnapshot&)>& fill) {
    InsightsSnapshot snapshot;
    fill(snapshot);
    return InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false);
}

// A name cut short to fit is shown whole in its tool tip.
Shown drawnView(QWidget& view, QSize size = {700, 400}) {
    // The view is shown, its exposure is awaited and events are processed, so it has painted
    // before its runs are read.
    view.resize(size);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    Shown shown{drawnRuns(view), {}};
    // Tool tips may be HTML. Converting them to plain text makes an escaped "&lt;U+202E&gt;"
    // compare as "<U+202E>".
    for (QWidget* child : view.findChildren<QWidget*>()) {
        if (!child->toolTip().isEmpty()) {
            shown.texts << QTextDocumentFragment::fromHtml(child->toolTip()).toPlainText();
        }
    }
    return shown;
}

// The using-declarations make the environment's protected members public, so the view lambdas
// below can reach them through the test reference they receive.
class DirectionControlsShownTest : public ::testing::Test,
                                   protected korvane::testing::WindowTestEnvironment {
  public:
    using WindowTestEnvironment::defaults_;
    using WindowTestEnvironment::newWindow;
    using WindowTestEnvironment::thread_;

    // The History page over a store whose one run is `command` in `directory`, its run
    // selected and the inspector open.
    struct History : korvane::testing::SearchTestModel {
        // runSearch starts the search first, and the store's reply then answers it. The model ends
        // up holding exactly the one run "A".
        History(const QString& command, const QString& directory) {
            model_.runSearch();
            store_.succeed({1,
                            {korvane::testing::historyRun("A", command.toStdString(),
                                                          directory.toStdString())}});
        }
        using SearchTestModel::clock_;
        using SearchTestModel::defaults_;
        using SearchTestModel::model_;
        using SearchTestModel::store_;
    };
};

}  // namespace

TEST_F(DirectionControlsShownTest, EveryViewOfACommandADirectoryOrASearchWritesThemVisibly) {
    // Each entry pairs a kind of direction control as stored with the written form the views must
    // show for it.
    const struct {
        const char* name;
        QString stored;
        QString visible;
    } texts[] = {
        {"override", QString::fromUtf8("photos\u202Egpj.exe"), "photos<U+202E>gpj.exe"},
        {"isolates", QString::fromUtf8("a\u2067b\u2069c\u2066d\u2068e"),
         "a<U+2067>b<U+2069>c<U+2066>d<U+2068>e"},
        {"marks", QString::fromUtf8("x\u200Fy\u200Ez\u061Cw"), "x<U+200F>y<U+200E>z<U+061C>w"},
        {"embeddings", QString::fromUtf8("p\u202Aq\u202Br\u202Cs\u202Dt"),
         "p<U+202A>q<U+202B>r<U+202C>s<U+202D>t"},
    };

    // Each view given the text as a command, a directory ("/srv/" and the text) or a search.
    const struct {
        const char* view;
        // Builds one view around the text and returns what it drew and showed.
        std::function<Shown(DirectionControlsShownTest&, const QString&)> show;
    } views[] = {
        {"History row and its tooltips",
         [](auto&, const QString& text) {
             // Putting the text in the directory as well means the row's secondary line carries
             // the controls too.
             History history(text, "/srv/" + text);
             HistoryPane pane(history.model_, history.defaults_, history.clock_);
             pane.resize(900, 500);
             korvane::testing::showActive(pane);
             auto* list = pane.historyList();
             // Row 0 is the only run the store returned.
             const QModelIndex index = list->model()->index(0, 0);
             return Shown{
                 drawnRuns(*list->viewport()),
                 {list->rowDelegate()->tooltip(index, HistoryRowDelegate::Part::command),
                  list->rowDelegate()->tooltip(index, HistoryRowDelegate::Part::secondary)}};
         }},
        {"inspector",
         [](auto&, const QString& text) {
             History history(text, "/srv/" + text);
             // The inspector setting is made before the pane is built, and selecting "A"
             // afterwards fills the inspector with that run.
             history.defaults_.setValue("search.inspector", true);
             HistoryPane pane(history.model_, history.defaults_, history.clock_);
             pane.resize(1100, 700);
             korvane::testing::showActive(pane);
             history.model_.setSelectedItemIDs({"A"});
             QApplication::processEvents();
             return Shown{drawnRuns(*pane.commandInspector()), {}};
         }},
        {"No Results heading",
         [](auto&, const QString& text) {
             // The stored run is unrelated. Searching for the text itself and answering with no
             // runs brings up the No Results heading, whose text is then checked.
             History history("ls", "/srv");
             HistoryPane pane(history.model_, history.defaults_, history.clock_);
             korvane::testing::showActive(pane);
             history.model_.setSearch(text);
             history.model_.runSearch();
             history.store_.succeed({1, {}});
             return Shown{{pane.overlayTitle()->text()}, {}};
         }},
        {"directory suggestion",
         [](auto& test, const QString& text) {
             // The text goes only into the selected run's directory, so any control in the
             // suggestions must come from that directory.
             History history("ls", "/srv/" + text);
             history.model_.setSelectedItemIDs({"A"});
             HistoryTokenSource tokens(history.model_);
             ManualClock clock;
             WindowModel window(test.thread_, test.defaults_, nullptr, clock);
             window.setSelectedItem(NavigationItem::search());
             SearchFieldModel model(window, &tokens);
             SearchField field(model);
             field.resize(600, 40);
             korvane::testing::showActive(field);
             field.lineEdit()->setFocus();
             // Pressing Down in the focused field brings up the suggestion list read next.
             QTest::keyClick(field.lineEdit(), Qt::Key_Down);
             QListWidget* list = field.suggestionList();
             Shown shown{drawnRuns(*list->viewport()), {}};
             for (int row = 0; row < list->count(); ++row) {
                 shown.texts << list->item(row)->text() << list->item(row)->toolTip();
             }
             list->hide();
             return shown;
         }},
        {"directory chip, window title and Filter menu",
         [](auto& test, const QString& text) {
             auto window = test.newWindow();
             korvane::testing::showActive(*window);
             window->model().searchVM().setFilterWorkingDirectory("/srv/" + text);
             // A session ID built from the text lets the Filter menu entries carry the controls as
             // well.
             window->model().searchVM().setFilterSessionId("S" + text);
             QApplication::processEvents();
             Shown shown;
             for (QWidget* chip : window->searchField()->chips()) {
                 shown.drawn << drawnRuns(*chip);
             }
             shown.texts << window->windowTitle();
             for (const auto& entry : window->historyPane()->paneModel().filterMenu()) {
                 shown.texts << entry.title;
             }
             return shown;
         }},
        {"search field with a handed-over search",
         [](auto& test, const QString& text) {
             auto window = test.newWindow();
             korvane::testing::showActive(*window);
             // The search arrives percent-encoded inside the URL. The model must still hold the
             // exact characters, not their written form.
             window->model().handleOpenURL("kovo:?search=" +
                                           QString::fromLatin1(QUrl::toPercentEncoding(text)));
             QApplication::processEvents();
             QLineEdit* edit = window->searchField()->lineEdit();
             // Shown written, searched exact, and still exact once typed after.
             EXPECT_EQ(window->model().searchVM().search(), text);
             Shown shown{drawnRuns(*edit), {edit->text()}};
             edit->setFocus();
             // Moving to the end without selecting makes " z" append. The search stays exact with
             // the suffix, which shows the written form exists only on screen.
             edit->end(false);
             QTest::keyClicks(edit, " z");
             EXPECT_EQ(window->model().searchVM().search(), text + " z");
             return shown;
         }},
        {"search sheet",
         [](auto&, const QString& text) {
             SearchPopupSheet sheet(text, true);
             QSignalSpy edited(&sheet, &SearchPopupSheet::searchEdited);
             sheet.show();
             QLineEdit* edit = sheet.searchBar()->lineEdit();
             Shown shown{drawnRuns(*edit), {edit->text()}};
             QTest::keyClick(edit, Qt::Key_End);
             QTest::keyClicks(edit, "z");
             // Typing the single character "z" emits searchEdited exactly once, and it carries the
             // exact text plus "z".
             EXPECT_EQ(edited.count(), 1);
             EXPECT_EQ(edited.value(edited.count() - 1).value(0).toString(), text + "z");
             return shown;
         }},
        {"tray search window, pasted",
         [](auto&, const QString& text) {
             TraySearchPopup popup;
             QSignalSpy opened(&popup, &TraySearchPopup::openRequested);
             popup.show();
             // The text arrives through the clipboard, as a user's paste would.
             QApplication::clipboard()->setText(text);
             popup.field()->paste();
             Shown shown{drawnRuns(*popup.field()), {popup.field()->text()}};
             popup.openButton()->click();
             EXPECT_EQ(opened.count(), 1);
             // The open request carries the exact stored text.
             EXPECT_EQ(opened.value(0).value(0).toString(), text);
             return shown;
         }},
        {"explanation answer",
         [](auto&, const QString& text) {
             korvane::testing::FakeLanguageModel model;
             ManualClock clock;
             ExplainCommandSheet sheet("ls " + text, model, nullptr, clock);
             sheet.resize(700, 500);
             sheet.show();
             EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
             // The answer quotes the text once in backticks and once plain; the copy below expects
             // it without the backticks.
             emit model.response->snapshot("Lists `" + text + "` in " + text + " then ends.");
             QApplication::processEvents();
             Shown shown{drawnRuns(*sheet.answerView()->viewport()),
                         {sheet.answerView()->toPlainText()}};
             // A copy of the answer gives its exact characters.
             sheet.answerView()->selectAll();
             sheet.answerView()->copy();
             EXPECT_EQ(QApplication::clipboard()->text(),
                       "Lists " + text + " in " + text + " then ends.");
             return shown;
         }},
        {"secrets found and stored data reviewed",
         [](auto&, const QString& text) {
             struct Stored : korvane::testing::SheetFixture {
                 using SheetFixture::thread_;
             } stored;
             stored.insert({{.id = "01",
                             .cmd = ("sshpass -p hunter2 ssh " + text).toStdString(),
                             .timestamp = 100,
                             .pwd = ("/srv/" + text).toStdString()}});
             stored.service().saveSettingText("history-exclude-expression", "^sshpass ");
             Shown shown;
             FindSecretsSheet secrets(stored.thread_);
             secrets.resize(FindSecretsSheet::minimumSheetSize);
             secrets.show();
             // The scan runs on thread_; the wait lasts until scanning has ended and exactly one
             // row is listed.
             EXPECT_TRUE(korvane::testing::eventually(
                 [&] { return !secrets.model().isScanning() && secrets.list()->count() == 1; }));
             shown.drawn << drawnRuns(*secrets.list()->viewport());
             ReviewStoredDataSheet review(stored.thread_);
             review.resize(700, 500);
             review.show();
             // The review sheet also loads on thread_, so its single row is awaited before events
             // are processed and the runs read.
             EXPECT_TRUE(korvane::testing::eventually([&] { return review.list()->count() == 1; }));
             QApplication::processEvents();
             shown.drawn << drawnRuns(*review.list()->viewport());
             return shown;
         }},
        {"Top Programs",
         [](auto&, const QString& text) {
             TopProgramsCardView view({}, Calendar::gregorian("UTC"));
             ProgramTrends trends;
             trends.unit = CalendarComponent::day;
             trends.buckets = {Date(std::chrono::seconds(1'767'225'600))};
             // One program, named by the text, in the one day bucket.
             trends.programs = {{text.toStdString(), 5, {5}}};
             view.showContent(statistics([&](auto& s) { s.programs = trends; }));
             return drawnView(view);
         }},
        {"Directories",
         [](auto&, const QString& text) {
             DirectoriesCardView view({});
             view.showContent(statistics([&](auto& s) {
                 s.topDirectories =
                     std::vector<DirectoryUsage>{{("/srv/" + text).toStdString(), 3}};
             }));
             return drawnView(view);
         }},
        {"Most Failed",
         [](auto&, const QString& text) {
             MostFailedCardView view({});
             view.showContent(statistics([&](auto& s) {
                 s.mostFailed = std::vector<FailedCommand>{{text.toStdString(), 1, 2}};
             }));
             return drawnView(view);
         }},
        {"New Tools",
         [](auto&, const QString& text) {
             NewToolsCardView view({});
             view.showContent(statistics([&](auto& s) {
                 s.newTools = std::vector<NewTool>{
                     {text.toStdString(), dateFromSecondsSince1970(1'741'176'000), 4}};
             }));
             return drawnView(view);
         }},
        {"Time by Program",
         [](auto&, const QString& text) {
             TimeByProgramCardView view;
             view.showContent(statistics([&](auto& s) {
                 s.timeByProgram = std::vector<ProgramTime>{{text.toStdString(), 5400.0, 3}};
             }));
             return drawnView(view);
         }},
        {"notebook command row",
         [](auto&, const QString& text) {
             RowTextStyle style;
             style.type = NotebookRowType::command;
             // The command row is laid out at a width of 600.
             const auto document = rowTextDocument(text, {}, style, 600, {});
             // Kept apart by the row's own isolating marks, which are not drawn.
             QString plain = document->toPlainText();
             // Only U+2066 and U+2069, the row's own isolate, are removed. The test texts' own
             // isolates are already written as "<U+2066>" and "<U+2069>", so any control left over
             // still fails the check below.
             plain.remove(QChar(0x2066)).remove(QChar(0x2069));
             return Shown{{plain}, {}};
         }},
        {"desktop widget's most used program",
         [](auto&, const QString& text) {
             ShellActivityView view;
             view.setFamily(WidgetFamily::medium);
             // The entry starts empty; only today's command count and the top program are set.
             ShellActivityEntry entry = ShellActivityEntry::empty(Date{});
             entry.today.commands = 3;
             entry.topProgram = text.toStdString();
             view.setEntry(entry);
             return drawnView(view, {700, 300});
         }},
    };

    for (const auto& view : views) {
        for (const auto& text : texts) {
            SCOPED_TRACE(std::string(view.view) + ", " + text.name);
            // Each view and text pair builds a fresh view, so nothing carries over from one case
            // to the next.
            const Shown shown = view.show(*this, text.stored);
            // A text wrapped over lines is drawn in one run per line.
            const QString all = shown.drawn.join(QString()) + '\n' + shown.texts.join('\n');
            EXPECT_TRUE(all.contains(text.visible))
                << "drawn: " << shown.drawn.join('|').toStdString()
                << "\nshown: " << shown.texts.join('|').toStdString();
            // No drawn run and no text may hold any direction control, whether it came from the
            // text or from the view.
            for (const QString& part : shown.drawn + shown.texts) {
                for (const QChar character : part) {
                    EXPECT_FALSE(isDirectionControl(character.unicode()))
                        << "U+" << std::hex << static_cast<unsigned>(character.unicode()) << " in "
                        << part.toStdString();
                }
            }
        }
    }
}

// A search field's Undo and Redo bring back the exact text, not the written form of its
// direction controls, in the toolbar, the search sheet and the tray's search window, by key and
// by the Edit menu; a copy then gives the stored characters.
TEST_F(DirectionControlsShownTest, SearchFieldAfterUndoCopiesTheStoredText) {
    auto window = newWindow();
    korvane::testing::showActive(*window);
    // The search sheet starts empty, so the only text it holds is what this test pastes.
    SearchPopupSheet sheet(QString(), true);
    sheet.show();
    TraySearchPopup tray;
    tray.show();
    const struct {
        const char* name;
        QLineEdit* edit;
    } fields[] = {{"toolbar", window->searchField()->lineEdit()},
                  {"search sheet", sheet.searchBar()->lineEdit()},
                  {"tray", tray.field()}};
    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        QLineEdit& edit = *field.edit;
        // The VisibleTextEditing child holds the exact text, while the line edit's own text is the
        // written form.
        auto* editing = edit.findChild<VisibleTextEditing*>();
        ASSERT_NE(editing, nullptr);
        for (const auto& text : korvane::testing::storedTexts()) {
            SCOPED_TRACE(text.name);
            edit.window()->activateWindow();
            edit.setFocus();
            clipboard->setText(text.stored);
            // Select All first, so the paste replaces whatever the previous case left behind.
            QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
            // A line edit takes a pasted text as one line, as it wishes.
            const QString held = editing->text();
            if (!text.stored.contains('\r') && !text.stored.contains(QChar::ParagraphSeparator)) {
                EXPECT_EQ(held.toUtf8(), text.stored.toUtf8());
            }
            // The written form is kept so the Undo check below can confirm the display comes back
            // as well.
            const QString shown = edit.text();

            // Replacing everything with "y" gives Undo one edit to reverse.
            QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(&edit, "y");
            ASSERT_EQ(editing->text(), "y");
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(editing->text().toUtf8(), held.toUtf8()) << "undone";
            EXPECT_EQ(edit.text(), shown);
            QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
            // The clipboard is cleared first, so stale clipboard content cannot make the copy
            // check pass.
            clipboard->clear();
            QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(clipboard->text().toUtf8(), held.toUtf8()) << "copied after Undo";

            // Ctrl+Shift+Z redoes the edit.
            QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(editing->text(), "y") << "redone";
            // The undo and copy slots are invoked by name, the way a menu action reaches them.
            QMetaObject::invokeMethod(editing, "undo");
            EXPECT_EQ(editing->text().toUtf8(), held.toUtf8()) << "undone by the Edit menu";
            edit.selectAll();
            clipboard->clear();
            QMetaObject::invokeMethod(editing, "copy");
            EXPECT_EQ(clipboard->text().toUtf8(), held.toUtf8()) << "copied by the Edit menu";
        }
    }
}
