/*
 * Widget tests for the statistics views: the ranked list's collapse toggle, an insight card's
 * states and subtitle, the meter bar's minimum width, and the command menu with its tool tip. They
 * also cover long-command labels, the focus ring, the dashboard's switch between one and two
 * columns, and per-card progress on the statistics page. Most tests show real widgets and run the
 * event loop. The page tests drive an InsightsStore through a fake query port and read each card's
 * InsightCard state as answers arrive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "FakeQueryPort.h"
#include "Korvane/insights/InsightsStore.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/DashboardCards.h"
#include "Korvane/insights/views/FocusRing.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsDashboard.h"
#include "Korvane/insights/views/MeterBar.h"
#include "Korvane/insights/views/RankedList.h"
#include "Korvane/insights/views/StatisticsPage.h"
#include "Korvane/shared/TextBeginning.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using Card = InsightsDashboardCard;

TEST(RankedList, ShowsItsCollapsedRowsAndAButtonOnlyWhenThereAreMore) {
    struct Case {
        int collapsed;
        int rows;
        int shown;
        bool button;
    };
    // The button appears only when the rows outnumber the collapsed count. Eight of eight needs
    // none, nine shows eight, a limit of zero with two rows shows none until toggled, and no rows
    // shows no button.
    for (const Case& test :
         {Case{8, 8, 8, false}, Case{8, 9, 8, true}, Case{0, 2, 0, true}, Case{0, 0, 0, false}}) {
        SCOPED_TRACE(test.rows);
        RankedList list(test.collapsed);
        std::vector<QWidget*> rows;
        for (int index = 0; index < test.rows; ++index) {
            rows.push_back(new QLabel(QString::number(index)));
        }
        list.setRows(rows);
        list.show();
        EXPECT_EQ(list.visibleRowCount(), test.shown);
        EXPECT_EQ(list.toggleButton().isVisible(), test.button);
        if (test.button) {
            EXPECT_EQ(list.toggleButton().text(), "Show All");
            EXPECT_EQ(list.toggleButton().focusPolicy(), Qt::StrongFocus);
            // Clicking shows every row and relabels the button.
            QTest::mouseClick(&list.toggleButton(), Qt::LeftButton);
            EXPECT_EQ(list.visibleRowCount(), test.rows);
            EXPECT_EQ(list.toggleButton().text(), "Show Less");
        }
    }
}

TEST(InsightCard, ShowsProgressEmptyTextOrContent) {
    InsightCard card("Exit Codes", "dialog-error", "failure");
    card.setSubtitle("12 codes");
    card.setEmptyText("No failures in this period.");
    card.setContent(new QLabel("chart"));
    card.show();
    // A new card starts in the loading state, which hides both the subtitle and the empty text
    // even though both are set.
    EXPECT_EQ(card.state(), InsightCard::State::loading);
    EXPECT_FALSE(card.subtitleLabel().isVisible());
    EXPECT_FALSE(card.emptyLabel().isVisible());
    // The arguments (true, true) give the empty state, with the empty text in place of the
    // subtitle. (true, false) hides the empty text and shows the subtitle.
    card.setState(true, true);
    EXPECT_EQ(card.state(), InsightCard::State::empty);
    EXPECT_TRUE(card.emptyLabel().isVisible());
    EXPECT_FALSE(card.subtitleLabel().isVisible());
    card.setState(true, false);
    EXPECT_TRUE(card.subtitleLabel().isVisible());
    EXPECT_FALSE(card.emptyLabel().isVisible());
}

// Beside its neighbour in a two-column row (a 1,000-pixel window), a card's subtitle takes one
// line: shortened where the column is narrower than it, whole in its tool tip.
TEST(InsightCard, ASubtitleWiderThanItsColumnStaysOnOneLine) {
    const QString subtitle = "Average running time, commands run at least 3 times";
    InsightCard card("Slowest Commands", "player-time", "brown");
    card.setSubtitle(subtitle);
    card.setContent(new QLabel("rows"));
    card.setState(true, false);
    // 220 pixels is narrower than the subtitle, so the label must shorten it when drawn.
    card.resize(220, 300);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QApplication::processEvents();
    const QLabel& label = card.subtitleLabel();
    // The label is at most one line tall, with two pixels of slack, and ends inside the card's
    // contents.
    EXPECT_LE(label.height(), label.fontMetrics().lineSpacing() + 2);
    EXPECT_LE(label.geometry().right(), card.contentsRect().right());
    // The label's text still holds the whole subtitle; only the drawn text is shortened.
    EXPECT_EQ(label.text(), subtitle);
    QTextDocument tip;
    tip.setHtml(label.toolTip());
    EXPECT_EQ(tip.toPlainText(), subtitle);
}

TEST(MeterBar, NeverNarrowerThanThreePixels) {
    // Fractions at or below zero, and NaN, draw the 3-pixel minimum. Fractions above one fill the
    // full width, and others scale: 0.25 of 200 is 50.
    EXPECT_EQ(MeterBar::filledWidth(200, 0), 3);
    EXPECT_EQ(MeterBar::filledWidth(200, -1), 3);
    EXPECT_EQ(MeterBar::filledWidth(200, std::nan("")), 3);
    EXPECT_EQ(MeterBar::filledWidth(200, 1.5), 200);
    EXPECT_EQ(MeterBar::filledWidth(200, 0.25), 50);
}

TEST(CommandContextMenu, CopiesAndShowsTheExactCommand) {
    QString shown;
    QString copied;
    // The first handler shows a command in history and the third copies it; the middle one is left
    // empty.
    const InsightsActions actions{[&](const QString& text) { shown = text; },
                                  {},
                                  [&](const QString& text) { copied = text; }};
    // Markup, an entity and doubled spaces check that the exact command reaches both handlers and
    // the tool tip unaltered.
    const QString command = "echo <i>x</i> &amp;  'two  spaces'";
    QLabel row("row");
    attachCommandContextMenu(row, command, actions);
    const auto menu = makeCommandMenu(command, actions);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Show in History");
    EXPECT_EQ(menu->actions()[1]->text(), "Copy Command");
    // Copy is triggered before Show, and each handler receives the exact text.
    menu->actions()[1]->trigger();
    menu->actions()[0]->trigger();
    EXPECT_EQ(copied, command);
    EXPECT_EQ(shown, command);
    // The tool tip shows the markup literally: rendered, its text is the command.
    QTextDocument document;
    document.setHtml(row.toolTip());
    EXPECT_EQ(document.toPlainText(), command);
    EXPECT_EQ(row.focusPolicy(), Qt::StrongFocus);

    // The keyboard's menu key opens the menu on the focused row.
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    row.activateWindow();
    row.setFocus();
    QStringList entries;
    QString active;
    shown.clear();
    // The menu key opens the popup inside keyClick, so the inspection is queued beforehand on a
    // zero-delay timer that fires once the popup is running. It closes the popup if Return left it
    // open, so keyClick can return.
    QTimer::singleShot(0, [&] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : popup->actions()) {
                entries << action->text();
            }
            // Its first entry is active: the first Return takes it.
            active = popup->activeAction() ? popup->activeAction()->text() : QString();
            QTest::keyClick(popup, Qt::Key_Return);
            if (popup->isVisible()) {
                popup->close();  // Return took nothing
            }
        }
    });
    QTest::keyClick(&row, Qt::Key_Menu);
    EXPECT_EQ(entries, (QStringList{"Show in History", "Copy Command"}));
    EXPECT_EQ(active, "Show in History");
    EXPECT_EQ(shown, command);
    // No popup remains open once Return has been handled.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A ranked command of a million characters holds only the ends its line shows, and its row's
// tool tip only the beginning a tool tip shows, ending in "…".
TEST(CommandRows, AMillionCharacterCommandHoldsOnlyWhatItsLineShows) {
    const QString command = "echo " + QString(1'000'000, 'x') + " --end";
    QWidget window;
    ElidedLabel* label = command_rows::commandLabel(command, &window);
    // The label holds at most what one line can show from each end, plus one character between
    // them. It therefore starts and ends with the command's own ends.
    EXPECT_LE(label->text().size(), 2 * TextBeginning::charactersFor(1) + 1);
    EXPECT_TRUE(label->text().startsWith("echo xxx"));
    EXPECT_TRUE(label->text().endsWith("xxx --end"));
    // At 400 pixels the drawn text keeps both ends and puts an ellipsis between them.
    label->resize(400, label->sizeHint().height());
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.startsWith("echo x")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("x --end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    QLabel row("row");
    attachCommandContextMenu(row, command, InsightsActions{});
    QTextDocument document;
    document.setHtml(row.toolTip());
    // Zero-width spaces are removed before comparing, so only the visible characters are checked.
    const QString tip = document.toPlainText().remove(QChar(0x200B));
    EXPECT_TRUE(tip.startsWith("echo xxx"));
    EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
    // The tip keeps only the command's beginning, shorter than two lines' worth, and ends in an
    // ellipsis.
    EXPECT_LT(tip.size(), 2 * TextBeginning::charactersFor(1));
}

// Tab onto a row or a program name shows where the focus is; leaving it takes the ring away.
TEST(CommandContextMenu, AFocusedRowIsDrawnWithARing) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* row =
        command_rows::commandBarRow("git status", 0.5, "accent", [](QVBoxLayout&, QWidget&) {}, {});
    auto* name = new QLabel("cargo");
    attachCommandContextMenu(*name, "cargo", {});
    auto* other = new QLineEdit;
    layout->addWidget(row);
    layout->addWidget(name);
    layout->addWidget(other);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    const QColor highlight = window.palette().color(QPalette::Highlight);
    // Samples the pixel one in from the left edge at mid-height, where a ring would be drawn.
    const auto edge = [](QWidget* widget) {
        const QImage picture = widget->grab().toImage();
        return picture.pixelColor(1, picture.height() / 2);
    };
    // Two colors count as near when their red, green and blue differences sum to less than 40.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <
               40;
    };
    for (QWidget* focused : {row, static_cast<QWidget*>(name)}) {
        // Focus goes first to the line edit, which leaves the widget without a ring. Tab focus on
        // the widget must then draw one in the highlight color.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(near(edge(focused), highlight));
        focused->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        EXPECT_TRUE(near(edge(focused), highlight)) << edge(focused).name().toStdString();
        // The ring's line keeps clear of the row's letters and meter.
        const QRect inside = focused->rect().marginsRemoved(
            QMargins(FocusRing::stroke, FocusRing::stroke, FocusRing::stroke, FocusRing::stroke));
        // A plain label has no layout, so its contents rectangle is where its text is drawn.
        if (focused->layout() == nullptr) {
            EXPECT_TRUE(inside.contains(focused->contentsRect()));  // a label's own text
        }
        for (const QWidget* child : focused->findChildren<QWidget*>()) {
            // Every visible child other than the ring itself must lie wholly inside that area.
            if (child->isVisible() && qobject_cast<const FocusRing*>(child) == nullptr) {
                EXPECT_TRUE(inside.contains(child->mapTo(focused, child->rect().topLeft())) &&
                            inside.contains(child->mapTo(focused, child->rect().bottomRight())))
                    << child->metaObject()->className();
            }
        }
    }
}

TEST(InsightsDashboardView, ResizingAcross760SwitchesTheColumns) {
    InsightsCardFactory factory;
    InsightsDashboard dashboard(factory, {});
    dashboard.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // viewport = width
    // With no snapshot, 30 days shows its nine fixed cards, one per row at 759 pixels.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::last30Days, std::nullopt, false));
    dashboard.resize(759, 600);
    dashboard.show();
    QApplication::processEvents();
    EXPECT_EQ(dashboard.columns(), 1);
    EXPECT_EQ(dashboard.rows().size(), 9U);
    QWidget* activity = dashboard.cardView(Card::activity);
    // One pixel more reaches 760. Pairing the half-width cards gives six rows, and the existing
    // card widgets are reused.
    dashboard.resize(760, 600);
    QApplication::processEvents();
    EXPECT_EQ(dashboard.columns(), 2);
    EXPECT_EQ(dashboard.rows().size(), 6U);
    EXPECT_EQ(dashboard.cardView(Card::activity), activity);  // kept, with its view state
    const QWidget* heatmap = dashboard.cardView(Card::heatmap);
    const QWidget* exitCodes = dashboard.cardView(Card::exitCodes);
    // Paired cards share a top edge, with the heatmap on the left.
    EXPECT_EQ(heatmap->mapTo(&dashboard, QPoint()).y(), exitCodes->mapTo(&dashboard, QPoint()).y());
    EXPECT_LT(heatmap->mapTo(&dashboard, QPoint()).x(), exitCodes->mapTo(&dashboard, QPoint()).x());
}

TEST(InsightsDashboardView, TheBodyShrinksToItsContentWhenTwoColumnsReplaceOne) {
    // The machines card's chips flow, so the body's height depends on its width.
    const InsightsCardFactory factory = dashboardCardFactory(Clock::system());
    InsightsDashboard dashboard(factory, {});
    dashboard.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InsightsSnapshot snapshot;
    snapshot.hosts = std::vector<NamedCount>{{"a", 2}, {"b", 1}};
    snapshot.shells = std::vector<NamedCount>{{"zsh", 2}, {"fish", 1}};
    // All time with two hosts and two shells shows the machines card.
    dashboard.setContent(InsightsDashboardContent(InsightsPeriod::allTime, snapshot, false));
    dashboard.resize(600, 500);
    dashboard.show();
    QApplication::processEvents();
    const int oneColumn = dashboard.widget()->height();
    dashboard.resize(1000, 500);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(dashboard.columns(), 2);
    EXPECT_LT(dashboard.widget()->height(), oneColumn);
    // The body is as tall as its content asks, but never shorter than the viewport.
    EXPECT_EQ(dashboard.widget()->height(),
              std::max(dashboard.viewport()->height(), dashboard.widget()->sizeHint().height()));
}

TEST(InsightsDashboardView, CardsLeaveTheirLoadingStateOneByOne) {
    FakeQueryPort port;
    ManualClock clock;
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    InsightsCardFactory factory;
    const TemporaryDirectory folder;
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    StatisticsPage host(store, defaults, factory, {});
    host.resize(1000, 700);
    host.show();
    QApplication::processEvents();
    // Showing the page refreshes its period with 12 statements and starts the year load with its
    // bounds statement: 13 in all.
    ASSERT_EQ(port.calls.size(), 13U);  // shown: the period refreshed, the years loaded
    const auto cardState = [&](Card card) {
        return host.dashboard().cardView(card)->findChild<InsightCard*>()->state();
    };
    EXPECT_EQ(host.dashboard().statusLabel().text(), "Analyzing history…");
    EXPECT_EQ(cardState(Card::exitCodes), InsightCard::State::loading);
    const InsightsQueries queries(Date{}, std::nullopt);
    // Each answer moves only its own card: exit codes gain content and most failed turns empty,
    // while the slowest card is still loading.
    port.answer(port.find(queries.exitCodes().sql),
                {{DatabaseValue::fromInt64(1), DatabaseValue::fromInt64(3)}});
    EXPECT_EQ(cardState(Card::exitCodes), InsightCard::State::content);
    EXPECT_EQ(cardState(Card::mostFailed), InsightCard::State::loading);
    port.answer(port.find(queries.mostFailed().sql), {});
    EXPECT_EQ(cardState(Card::mostFailed), InsightCard::State::empty);
    EXPECT_EQ(cardState(Card::slowest), InsightCard::State::loading);
    // The summary row reports four commands, so the finished page does not show the empty state.
    port.answer(
        port.find(queries.summary().sql),
        {{DatabaseValue::fromInt64(4), DatabaseValue::fromInt64(4), DatabaseValue::fromInt64(0),
          DatabaseValue::fromInt64(0), DatabaseValue::fromInt64(0), DatabaseValue::fromInt64(0),
          DatabaseValue::fromInt64(1), DatabaseValue::fromInt64(1)}});
    port.answerAllEmpty();
    EXPECT_EQ(cardState(Card::slowest), InsightCard::State::empty);
    EXPECT_TRUE(host.dashboard().statusLabel().text().startsWith("Updated "));
    EXPECT_FALSE(host.dashboard().showsEmptyState());
}

// A card whose query failed says so and why, instead of showing the text of a period with
// nothing to show; a failed summary does not make the dashboard say there are no commands.
TEST(InsightsDashboardView, AFailedCardSaysWhyInsteadOfLookingEmpty) {
    FakeQueryPort port;
    ManualClock clock;
    InsightsStore store(port, clock, [] { return Calendar::gregorian("UTC"); });
    InsightsCardFactory factory;
    registerDashboardCards(factory, clock);
    const TemporaryDirectory folder;
    UserDefaults defaults(QString::fromStdString((folder / "Korvane.conf").string()));
    StatisticsPage host(store, defaults, factory, {});
    host.resize(1000, 2400);
    host.show();
    QApplication::processEvents();
    // The statements of the page's period, which has a start and an end.
    const InsightsQueries queries(Date{}, Date{});
    // Summary, corrections and hosts fail with the same reason, and every other statement returns
    // no rows.
    port.fail(port.find(queries.summary().sql), "database or disk is full");
    port.fail(port.find(queries.corrections().sql), "database or disk is full");
    port.fail(port.find(queries.hosts().sql), "database or disk is full");
    port.answerAllEmpty();
    QApplication::processEvents();
    EXPECT_FALSE(host.dashboard().showsEmptyState());
    // The machines card fails through its hosts statement alone, and its reason replaces the empty
    // text.
    for (const Card card : {Card::corrections, Card::machines}) {
        SCOPED_TRACE(static_cast<int>(card));
        // Waits until the card's view exists before reading its state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.dashboard().cardView(card) != nullptr; }));
        const auto* panel = host.dashboard().cardView(card)->findChild<InsightCard*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->state(), InsightCard::State::failed);
        EXPECT_TRUE(panel->failureLabel().isVisible());
        EXPECT_EQ(panel->failureLabel().text(),
                  "Could not compute this card: database or disk is full");
        EXPECT_FALSE(panel->emptyLabel().isVisible());
    }
    // The cards whose queries worked keep their own states.
    const auto* mostFailed = host.dashboard().cardView(Card::mostFailed)->findChild<InsightCard*>();
    EXPECT_EQ(mostFailed->state(), InsightCard::State::empty);
    EXPECT_FALSE(mostFailed->failureLabel().isVisible());
}
