// The explanation sheet on the real widgets: opened from the History context menu, its
// phases, its answer's rendering and its closing.

#include "Korvane/inspector/views/ExplainCommandSheet.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "Korvane/history/views/HistoryPane.h"
#include "Korvane/inspector/ModelServerSettings.h"
#include "Korvane/inspector/server/ServerLanguageModel.h"
#include "Korvane/inspector/views/CommandInspector.h"
#include "history/HistoryPaneTestSupport.h"
#include "inspector/FakeLanguageModel.h"
#include "inspector/FakeModelServer.h"
#include "main/GuiTestSupport.h"

using namespace korvane;
using korvane::testing::actionTitled;
using korvane::testing::FakeLanguageModel;
using korvane::testing::FakeModelServer;
using korvane::testing::historyRun;
using korvane::testing::menuTitles;

namespace {

// Fixture for the explanation sheet tests; model_, store_, defaults_ and clock_ come from the
// SearchTestModel base, so each test shares one search model, one settings store and one
// controllable clock.
class ExplainCommandSheetTest : public ::testing::Test,
                                protected korvane::testing::SearchTestModel {
  protected:
    // Builds a History pane holding three runs and waits until it is on screen. EXPECT_TRUE is
    // used instead of ASSERT_TRUE because gtest's ASSERT macros can only appear in functions
    // returning void.
    std::unique_ptr<HistoryPane> shownPane(LanguageModel& model) {
        model_.runSearch();
        // Run B has an empty command, which the tests use as the case that cannot be explained; A
        // and C are the explainable ones.
        store_.succeed(
            {1,
             {historyRun("A", "tar -xzf site.tgz"), historyRun("B", ""), historyRun("C", "ls")}});
        auto pane = std::make_unique<HistoryPane>(model_, defaults_, clock_);
        pane->setLanguageModel(&model);
        pane->resize(900, 500);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }

    // The pane hands the sheet out through a base pointer; a null pointer stays null through
    // static_cast, so tests can still check for a closed sheet.
    static ExplainCommandSheet* sheetOf(HistoryPane& pane) {
        return static_cast<ExplainCommandSheet*>(pane.explainSheet());
    }
};

}  // namespace

// Covers both entry points, the context menu item and the inspector's button: each opens a sheet
// on the selected run's command and closes it on Return.
TEST_F(ExplainCommandSheetTest, ContextMenuOpensTheSheetAndReturnClosesIt) {
    FakeLanguageModel model;
    auto pane = shownPane(model);
    const auto menu = pane->makeContextMenu({"A"});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(*menu), (std::vector<std::string>{
                                     "Filter All By", "-", "Copy Command", "Explain Command…", "-",
                                     "Copy Working Directory", "-", "Delete from History"}));
    // Triggering the item has to start exactly one request on the model and show the loading view
    // until an answer arrives.
    actionTitled(*menu, "Explain Command…")->trigger();
    ExplainCommandSheet* sheet = sheetOf(*pane);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->model().command(), "tar -xzf site.tgz");
    EXPECT_EQ(model.started, 1);
    EXPECT_EQ(sheet->answerArea()->currentWidget(), sheet->loadingView());

    QTest::keyClick(sheet, Qt::Key_Return);
    // Polls instead of checking once, so the test does not rely on the pane clearing its pointer
    // in the same event as the key press. Closing must also release the model's response.
    EXPECT_TRUE(korvane::testing::eventually([&] { return pane->explainSheet() == nullptr; }));
    EXPECT_EQ(model.response, nullptr);

    // The inspector's button, on the same terms as the menu's item.
    defaults_.setValue("search.inspector", true);
    CommandInspector* inspector = pane->commandInspector();
    // Selecting C while the inspector is on must give a visible, enabled button whose sheet
    // explains "ls".
    model_.setSelectedItemIDs({"C"});
    ASSERT_TRUE(inspector->explainButton()->isVisible());
    ASSERT_TRUE(inspector->explainButton()->isEnabled());
    inspector->explainButton()->click();
    ASSERT_NE(sheetOf(*pane), nullptr);
    EXPECT_EQ(sheetOf(*pane)->model().command(), "ls");
    QTest::keyClick(sheetOf(*pane), Qt::Key_Return);
    EXPECT_TRUE(korvane::testing::eventually([&] { return pane->explainSheet() == nullptr; }));
    // Run B's empty command must disable the button, just as it disables the menu item.
    model_.setSelectedItemIDs({"B"});
    EXPECT_FALSE(inspector->explainButton()->isEnabled());
}

// The menu item is disabled for an empty command and left out for a multiple selection. It stays
// present while the model is off or not ready, because the sheet can explain those states. It is
// left out only when the model is not supported.
TEST_F(ExplainCommandSheetTest, MenuItemFollowsTheRunsAndTheModel) {
    FakeLanguageModel model;
    auto pane = shownPane(model);
    EXPECT_FALSE(actionTitled(*pane->makeContextMenu({"B"}), "Explain Command…")->isEnabled());
    EXPECT_EQ(actionTitled(*pane->makeContextMenu({"A", "C"}), "Explain Command…"), nullptr);
    model.reason = ModelUnavailability::turnedOff;
    EXPECT_NE(actionTitled(*pane->makeContextMenu({"A"}), "Explain Command…"), nullptr);
    model.reason = ModelUnavailability::notReady;
    EXPECT_NE(actionTitled(*pane->makeContextMenu({"A"}), "Explain Command…"), nullptr);
    model.reason = ModelUnavailability::notSupported;
    EXPECT_EQ(actionTitled(*pane->makeContextMenu({"A"}), "Explain Command…"), nullptr);
    // With the reason still notSupported, the inspector is shown for A but its explain button must
    // stay hidden.
    pane->setLanguageModel(&model);
    defaults_.setValue("search.inspector", true);
    model_.setSelectedItemIDs({"A"});
    ASSERT_TRUE(pane->commandInspector()->isVisible());
    EXPECT_FALSE(pane->commandInspector()->explainButton()->isVisible());
}

// Builds the sheet directly, without a parent, and drives it through loading, answer and failure
// by emitting the fake response's signals.
TEST_F(ExplainCommandSheetTest, ShowsEachPhase) {
    FakeLanguageModel model;
    ExplainCommandSheet sheet("ls", model, nullptr, clock_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.loadingView());

    // The Markdown is rendered, not shown as typed: "Lists the cwd" keeps bold and code as
    // formats. QTextCursor::charFormat reports the character before the cursor, so position 2
    // reads 'i' in "Lists" and position 12 reads 'w' in "cwd".
    emit model.response->snapshot("**Lists** the `cwd`");
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.answerView());
    EXPECT_EQ(sheet.answerView()->toPlainText(), "Lists the cwd");
    QTextCursor cursor(sheet.answerView()->document());
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(12);
    EXPECT_TRUE(cursor.charFormat().fontFixedPitch());
    EXPECT_TRUE(sheet.answerView()->isReadOnly());

    // A failure after an answer replaces it with the message view. The server's text is shown as
    // plain text, so the literal "<b>bad</b>" appears instead of being rendered bold.
    emit model.response->failed(
        {LanguageModelError::Kind::other, "The model server answered HTTP 500: <b>bad</b>"});
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.messageView());
    EXPECT_EQ(sheet.messageTitle()->text(), "Couldn't Explain This Command");
    EXPECT_EQ(sheet.messageText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.messageText()->text(), "The model server answered HTTP 500: <b>bad</b>");

    // A control in the server's text is written, so that it cannot reorder the message, and
    // copied as the server sent it.
    const QString reordering = QString::fromUtf8("The model server answered HTTP 500: \u202Eno");
    // The displayed text spells the control character out as "<U+202E>", while selecting
    // everything and pressing Ctrl+C must put the original bytes on the clipboard.
    emit model.response->failed({LanguageModelError::Kind::other, reordering});
    EXPECT_EQ(sheet.messageText()->text(), "The model server answered HTTP 500: <U+202E>no");
    sheet.messageText()->setSelection(0, static_cast<int>(sheet.messageText()->text().size()));
    QTest::keyClick(sheet.messageText(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(), reordering.toUtf8());

    // A model that is off shows its message at once and never starts a request.
    FakeLanguageModel off;
    off.reason = ModelUnavailability::turnedOff;
    ExplainCommandSheet offSheet("ls", off, nullptr, clock_);
    offSheet.show();
    EXPECT_EQ(offSheet.messageTitle()->text(), "Explaining Commands Is Off");
    EXPECT_EQ(off.started, 0);
}

// Each snapshot carries the whole answer so far. The first one stops with code, bold and italic
// still open, and none of those styles may spread into the words that arrive in the later
// snapshot.
TEST_F(ExplainCommandSheetTest, EachChunkOfAStreamedAnswerKeepsOnlyItsOwnStyles) {
    FakeLanguageModel model;
    ExplainCommandSheet sheet("echo hi", model, nullptr, clock_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The first chunk ends inside code, inside bold, inside italic.
    emit model.response->snapshot("Prints ***the `echo`***");
    emit model.response->snapshot("Prints ***the `echo`*** builtin. The *words* and **rest**.");
    emit model.response->finished();
    const QString shown = sheet.answerView()->toPlainText();
    ASSERT_EQ(shown, "Prints the echo builtin. The words and rest.");
    // Moves one past the first occurrence so that charFormat reads the part's first character. For
    // example, "the" starts at 7, so position 8 reads its 't'. The search is case sensitive, so
    // the later "The" is never matched.
    const auto formatAt = [&](const QString& part) {
        QTextCursor cursor(sheet.answerView()->document());
        cursor.setPosition(static_cast<int>(shown.indexOf(part)) + 1);
        return cursor.charFormat();
    };
    struct Span {
        QString text;
        bool bold;
        bool italic;
        bool code;
    };
    for (const Span& span : {Span{"Prints", false, false, false}, Span{"the", true, true, false},
                             Span{"echo", true, true, true}, Span{"builtin", false, false, false},
                             Span{"words", false, true, false}, Span{"rest", true, false, false}}) {
        const QTextCharFormat format = formatAt(span.text);
        EXPECT_EQ(format.fontWeight() == QFont::Bold, span.bold) << span.text.toStdString();
        EXPECT_EQ(format.fontItalic(), span.italic) << span.text.toStdString();
        EXPECT_EQ(format.fontFixedPitch(), span.code) << span.text.toStdString();
        // Code spans carry a background brush; every other span must have none.
        EXPECT_EQ(format.background().style() != Qt::NoBrush, span.code) << span.text.toStdString();
    }
    // What is drawn: the plain words in the answer's own proportional font.
    QTextCursor plain(sheet.answerView()->document());
    // QFontInfo resolves the font actually used, so this checks the drawn font as well as the
    // format's fixed-pitch flag.
    plain.setPosition(static_cast<int>(shown.indexOf("builtin")) + 1);
    EXPECT_FALSE(QFontInfo(plain.charFormat().font()).fixedPitch());
}

// Turned off, the sheet offers the window's Settings… command that turns explaining on.
TEST_F(ExplainCommandSheetTest, TurnedOffOffersToOpenTheSettings) {
    // The parent window exposes a "showSettings" action identified by its object name, and the
    // sheet's button must trigger it exactly once.
    QWidget window;
    int opened = 0;
    auto* settings = new QAction("Settings…", &window);
    settings->setObjectName("showSettings");
    QObject::connect(settings, &QAction::triggered, &window, [&] { ++opened; });
    window.show();
    FakeLanguageModel off;
    off.reason = ModelUnavailability::turnedOff;
    ExplainCommandSheet sheet("ls", off, &window, clock_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(sheet.openSettingsButton()->isVisible());
    EXPECT_EQ(sheet.openSettingsButton()->text(), "Open Settings…");
    QTest::mouseClick(sheet.openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    // A window that opens Settings on Preferences, where the server is set, is asked for that.
    int preferred = 0;
    // Once the window also has a "showPreferences" action, the sheet's button must trigger that
    // one instead. The Settings count stays at 1.
    auto* preferences = new QAction("Preferences…", &window);
    preferences->setObjectName("showPreferences");
    QObject::connect(preferences, &QAction::triggered, &window, [&] { ++preferred; });
    ExplainCommandSheet again("ls", off, &window, clock_);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::mouseClick(again.openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(preferred, 1);
    EXPECT_EQ(opened, 1);

    // Not ready, or without such a command, there is nothing to open.
    FakeLanguageModel notReady;
    notReady.reason = ModelUnavailability::notReady;
    // Not ready hides the button, and so does a sheet with no parent window, which has no action
    // to trigger.
    ExplainCommandSheet waiting("ls", notReady, &window, clock_);
    waiting.show();
    EXPECT_FALSE(waiting.openSettingsButton()->isVisible());
    ExplainCommandSheet alone("ls", off, nullptr, clock_);
    alone.show();
    EXPECT_FALSE(alone.openSettingsButton()->isVisible());
}

// Block syntax (heading, list items, quote) must stay as typed. Links and images keep only their
// text, raw HTML is shown literally, and the link target must not appear. The local server must
// see no connection, so nothing is fetched.
TEST_F(ExplainCommandSheetTest, AnswerLoadsNothingAndShowsBlocksAsTyped) {
    FakeModelServer server;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    FakeLanguageModel model;
    ExplainCommandSheet sheet("ls", model, nullptr, clock_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QString answer = "# Title\n\n- item\n1. one\n> quote\n[site](" + base + "/x) ![chart](" +
                           base + "/i.png) <img src=\"" + base + "/j.png\"> <b>x</b>";
    emit model.response->snapshot(answer);
    emit model.response->finished();
    // Gives the event loop time in which any fetch of the images would reach the server.
    QTest::qWait(100);
    EXPECT_EQ(
        sheet.answerView()->toPlainText(),
        "# Title\n\n- item\n1. one\n> quote\nsite chart <img src=\"" + base + "/j.png\"> <b>x</b>");
    EXPECT_FALSE(sheet.answerView()->toPlainText().contains(base + "/x"));
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(ExplainCommandSheetTest, ClosingMidStreamStopsTheRequestAndReopeningStartsAnew) {
    // The server streams one chunk and then holds the connection open, so the request is still
    // running when the sheet closes.
    FakeModelServer::Script script = FakeModelServer::stream({FakeModelServer::chunk("A")});
    script.hold = true;
    FakeModelServer server(script);
    defaults_.setValue(ModelServerSettings::endpointKey, server.endpoint());
    // Uses the real server-backed model, pointed at the fake server through the endpoint setting,
    // so the disconnect can be observed over the network.
    ServerLanguageModel model(defaults_);
    auto pane = shownPane(model);

    pane->explainCommand("ls");
    ExplainCommandSheet* sheet = sheetOf(*pane);
    ASSERT_TRUE(korvane::testing::eventually(
        [&] { return sheet->answerArea()->currentWidget() == sheet->answerView(); }));
    // Done must close the sheet and drop the connection. A second explanation must then start in
    // the loading phase, not reuse the old answer.
    sheet->doneButton()->click();
    EXPECT_TRUE(korvane::testing::eventually([&] { return server.disconnects() == 1; }));
    EXPECT_EQ(pane->explainSheet(), nullptr);

    pane->explainCommand("ls");
    sheet = sheetOf(*pane);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->model().phase(), ExplainSheetModel::Phase::loading);
    EXPECT_EQ(sheet->answerArea()->currentWidget(), sheet->loadingView());
}

// A server named in Settings (opened from the sheet) while the sheet says explaining is off:
// the sheet explains without being closed and opened again.
TEST_F(ExplainCommandSheetTest, NamingAServerWhileTurnedOffExplainsInTheOpenSheet) {
    // Triggering Settings clears the model's reason, which stands in for naming a server there.
    QWidget window;
    auto* settings = new QAction("Settings…", &window);
    settings->setObjectName("showSettings");
    FakeLanguageModel model;
    model.reason = ModelUnavailability::turnedOff;
    QObject::connect(settings, &QAction::triggered, &window, [&] { model.reason.reset(); });
    window.show();
    ExplainCommandSheet sheet("ls", model, &window, clock_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // While nothing changes, three check intervals leave the sheet on its message and start no
    // request.
    clock_.advance(ExplainSheetModel::offCheckInterval * 3);
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.messageView());
    EXPECT_EQ(model.started, 0);
    QTest::mouseClick(sheet.openSettingsButton(), Qt::LeftButton);
    // After Settings clears the reason, one more interval is enough for the open sheet to start a
    // request and show loading. Its answer then appears without reopening the sheet.
    clock_.advance(ExplainSheetModel::offCheckInterval);
    EXPECT_EQ(model.started, 1);
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.loadingView());
    ASSERT_TRUE(model.response);
    emit model.response->snapshot("Lists the files.");
    emit model.response->finished();
    EXPECT_EQ(sheet.answerArea()->currentWidget(), sheet.answerView());
}
