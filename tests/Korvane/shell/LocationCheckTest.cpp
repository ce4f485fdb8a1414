/*
 * Checks which install paths count as temporary or removable, then runs the location warning
 * modally and checks that each of its two buttons maps to quitting or continuing. The path cases
 * include look-alikes such as a tmp folder inside a home directory and a name that merely starts
 * with tmp, which must not be warned about. The warning is driven by a zero-delay timer that
 * clicks a button by its text from inside the dialog's own event loop.
 */
#include "Korvane/shell/LocationCheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "Korvane/shell/views/Alerts.h"

using namespace korvane;

TEST(LocationCheck, TemporaryAndRemovablePlacesAreWarnedAbout) {
    const std::pair<const char*, bool> cases[] = {
        {"/tmp/x/korvane", true},
        {"/run/media/u/s/korvane", true},
        {"/media/u/stick/korvane", true},
        {"/home/u/.mount_ab12/korvane", true},
        {"/scratch/t/korvane", true},  // under $TMPDIR
        {"/usr/lib/korvane/korvane", false},
        {"/usr/bin/korvane", false},
        {"/home/u/tmp/korvane", false},
        {"/tmpfiles/korvane", false},
    };
    for (const auto& [path, warned] : cases) {
        // The second argument is the temporary folder to honour, so "/scratch/t/korvane" is warned
        // about only because it lies under "/scratch/t".
        EXPECT_EQ(isTemporaryLocation(path, "/scratch/t"), warned) << path;
    }
    // A temporary folder of "/" must not make every path temporary, and with no folder given an
    // installed path is still not warned about.
    EXPECT_FALSE(isTemporaryLocation("/usr/bin/korvane", "/"));
    EXPECT_FALSE(isTemporaryLocation("/usr/bin/korvane", std::nullopt));
}

TEST(LocationCheck, TheWarningQuitsOrContinues) {
    for (const auto& [button, quits] : {std::pair{"Quit", true}, {"Continue Anyway", false}}) {
        const auto warning = alerts::locationWarning();
        EXPECT_EQ(warning->text(), "Move Korvane to a permanent place");
        EXPECT_EQ(warning->informativeText(),
                  "Korvane is running from a temporary location or a removable disk. Quit, "
                  "install Korvane and open it from there, so that your shell setup points to "
                  "the right place.");
        ASSERT_EQ(warning->buttons().size(), 2);
        // The click is queued before exec, so it runs once the dialog's event loop is up; exec
        // returns only after the clicked button closes the warning.
        QTimer::singleShot(0, warning.get(), [&warning, text = QString(button)] {
            for (QAbstractButton* candidate : warning->buttons()) {
                if (candidate->text() == text) {
                    candidate->click();
                }
            }
        });
        warning->exec();
        EXPECT_EQ(alerts::choseQuit(*warning), quits) << button;
    }
}
