/*
 * Tests the directories card. The model turns directory usage into rows: each label shows the
 * account home as "~", and each fraction is measured against the busiest directory. The view shows
 * those rows with a plain-text, one-line, isolated path label, a tooltip and a context menu that
 * both carry the full path, and a list of eight rows that expands on demand. Each view test builds
 * its content with contentWith, shows the widget and waits for it to be exposed before it looks up
 * child widgets by object name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "Korvane/insights/DirectoriesCardModel.h"
#include "Korvane/insights/views/DirectoriesCardView.h"
#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/insights/views/MostFailedCardView.h"
#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneKit/platform/Paths.h"

using namespace korvane;

namespace {

// Only topDirectories is filled in. The rest of the snapshot keeps its defaults, and the period is
// fixed at the last 90 days.
InsightsDashboardContent contentWith(std::vector<DirectoryUsage> directories) {
    InsightsSnapshot snapshot;
    snapshot.topDirectories = std::move(directories);
    return InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false);
}

// The home shown as "~" is the account's, from the password database, whatever $HOME says
// (the tests run with a $HOME of their own).
QString accountHome() {
    return QString::fromStdString(paths::userHomeDirectoryPath());
}

}  // namespace

TEST(DirectoriesCardModel, ShowsTheHomeAsTildeAndMeasuresAgainstTheBusiest) {
    const QString home = accountHome();
    const DirectoriesCardModel model(
        std::vector<DirectoryUsage>{{(home + "/src").toStdString(), 8}, {"/etc", 2}, {"/tmp", 0}});
    // The fraction is the runs divided by the largest count, so 8/8 gives 1.0 and 2/8 gives 0.25.
    // A count of 0 still makes a row, and its runs text is "0".
    const auto rows = model.rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].label, "~/src");
    EXPECT_EQ(rows[0].path, home + "/src");
    EXPECT_DOUBLE_EQ(rows[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(rows[1].fraction, 0.25);
    EXPECT_EQ(rows[2].runs, "0");
    // A missing list (nullopt) means not loaded yet, while an empty list is loaded and empty, so
    // the two are different states.
    EXPECT_FALSE(DirectoriesCardModel(std::nullopt).isLoaded());
    EXPECT_TRUE(DirectoriesCardModel(std::vector<DirectoryUsage>{}).isEmpty());
}

TEST(DirectoriesCardView, ShowInHistoryAndTheToolTipUseTheFullPath) {
    // The tail that looks like markup checks that the label shows the path as plain text and the
    // tooltip escapes it, so it is never rendered as HTML.
    const QString full = accountHome() + "/src/<img src=x>";
    QString shown;
    InsightsActions actions;
    actions.showDirectory = [&](const QString& path) { shown = path; };
    DirectoriesCardView view(actions);
    view.showContent(contentWith({{full.toStdString(), 3}}));
    view.resize(420, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto* label = view.findChild<QLabel*>("directoryPath");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().endsWith("<img src=x>"));
    // The label may be elided at its start, so it begins either with the "~" of the home or with
    // the ellipsis U+2026, while the end of the path stays visible.
    EXPECT_TRUE(label->text().startsWith("~") || label->text().startsWith(QChar(0x2026)));
    QWidget* row = label->parentWidget();
    // The tooltip belongs to the row, which is the label's parent. It holds the full path in
    // escaped form, so the path can still be read when the label is elided.
    EXPECT_TRUE(row->toolTip().contains(full.toHtmlEscaped()));

    QStringList entries;
    // The zero-delay timer fires inside the event loop that the open context menu runs. It records
    // the entries, triggers the first one and closes the menu. The checks after the emit depend on
    // the menu blocking inside that emit.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                entries << action->text();
            }
            menu->actions().first()->trigger();
            menu->close();
        }
    });
    emit row->customContextMenuRequested(row->rect().center());
    EXPECT_EQ(entries, (QStringList{"Show in History", "Copy Working Directory"}));
    // Show in History passes the full path to showDirectory, not the "~" label.
    EXPECT_EQ(shown, full);
}

TEST(DirectoriesCardView, TwentyRowsShowEightUntilShowAll) {
    std::vector<DirectoryUsage> directories;
    for (int index = 0; index < 20; ++index) {
        // The counts run from 20 down to 1, so the rows come in falling order.
        directories.push_back({"/d" + std::to_string(index), 20 - index});
    }
    DirectoriesCardView view({});
    view.showContent(contentWith(directories));
    view.show();
    // Eight rows show until the toggle is clicked, and a second click folds the list back to
    // eight.
    EXPECT_EQ(view.list().visibleRowCount(), 8);
    EXPECT_EQ(view.list().toggleButton().text(), "Show All");
    QTest::mouseClick(&view.list().toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view.list().visibleRowCount(), 20);
    EXPECT_EQ(view.list().toggleButton().text(), "Show Less");
    QTest::mouseClick(&view.list().toggleButton(), Qt::LeftButton);
    EXPECT_EQ(view.list().visibleRowCount(), 8);
}

TEST(DirectoriesCardView, RightToLeftFoldersKeepTheirPlaceInThePathAndTheCommand) {
    const QString path = "/srv/שלום/עולם";
    DirectoriesCardView view({});
    view.showContent(contentWith({{path.toStdString(), 3}}));
    view.resize(420, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* label = view.findChild<QLabel*>("directoryPath");
    ASSERT_NE(label, nullptr);
    // LeftToRightText::isolated wraps the path, so the Hebrew folder names keep their place
    // between the slashes in the painted text.
    EXPECT_EQ(label->text(), LeftToRightText::isolated(path));

    InsightsSnapshot snapshot;
    snapshot.mostFailed = std::vector<FailedCommand>{{"echo \"مرحبا\" \"بالعالم\"", 1, 2}};
    MostFailedCardView failed({});
    failed.showContent(InsightsDashboardContent(InsightsPeriod::last90Days, snapshot, false));
    failed.resize(420, 200);
    failed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&failed));
    auto* command = failed.findChild<ElidedLabel*>("command");
    ASSERT_NE(command, nullptr);
    // The command label paints an isolated copy of its shown text. The inequality shows that
    // isolating adds characters rather than returning the text unchanged.
    EXPECT_EQ(command->paintedText(), LeftToRightText::isolated(command->shownText()));
    EXPECT_NE(command->paintedText(), command->shownText());
}

TEST(DirectoriesCardView, APathWithALineBreakTakesOneLine) {
    DirectoriesCardView view({});
    view.showContent(contentWith({{"/srv/two\nlines", 3}, {"/srv/one", 2}}));
    view.resize(420, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto labels = view.findChildren<QLabel*>("directoryPath");
    ASSERT_EQ(labels.size(), 2);
    // The line break in the stored path becomes a space. The label has the same height as the
    // label of the one-line path, which shows it takes a single line.
    EXPECT_EQ(labels[0]->text(), LeftToRightText::isolated("/srv/two lines"));
    EXPECT_EQ(labels[0]->height(), labels[1]->height());
}
