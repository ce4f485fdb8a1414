// Where a user who installed the package learns to set up sync: the wizard's sync page and the
// "Sync is not set up" tip name a section of the help page that Help ▸ Help opens, and that
// section says how.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include "Korvane/shell/HelpAddress.h"
#include "Korvane/shell/views/SyncIndicator.h"
#include "onboarding/WizardTestSupport.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

class SyncHelpTest : public ::testing::Test, public WizardFixture {
  protected:
    // The help section that `text` sends the reader to: “<name>” in Help ▸ Help.
    static QString namedSection(const QString& text) {
        EXPECT_FALSE(text.contains("README")) << text.toStdString();
        EXPECT_TRUE(text.contains("Help ▸ Help")) << text.toStdString();
        const auto match = QRegularExpression("“([^”]+)”").match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    static QString helpPath() {
        const auto address = helpAddress(applicationHelpSources());
        if (!address || !address->isLocalFile()) {
            ADD_FAILURE() << "no help page";
            return {};
        }
        return address->toLocalFile();
    }

    static QString fileText(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    // The text of the help page's section headed `name` at `level`, up to the next heading of
    // that level or above.
    static QString helpSection(const QString& name, int level = 2) {
        const QString page = fileText(helpPath());
        const QString stop = level == 2 ? "<h2" : "<h[2-" + QString::number(level) + "]";
        const auto heading =
            QRegularExpression(QString("<h%1[^>]*>").arg(level) + QRegularExpression::escape(name) +
                                   QString("</h%1>(.*?)(%2|</body>)").arg(level).arg(stop),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(page);
        return heading.hasMatch() ? heading.captured(1) : QString();
    }

    // `text` with its runs of white space made single spaces and its HTML entities read.
    static QString simplified(QString text) {
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">");
        return text.simplified();
    }
};

}  // namespace

TEST_F(SyncHelpTest, TheWizardAndTheNotSetUpTipNameTheHelpSectionThatExplainsSync) {
    auto wizard = makeView();
    QString wizardText;
    for (const QLabel* label : wizard->backgroundPage()->findChildren<QLabel*>()) {
        if (label->text().contains("cloud.json")) {
            wizardText = label->text();
        }
    }
    ManualClock clock;
    UserDefaults defaults(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) +
                          "/korvane/sync.conf");
    WindowModel model(thread_, defaults, nullptr, clock);
    const SyncIndicator indicator(model);

    for (const QString& text : {wizardText, indicator.notSetUpNotice()->toolTip()}) {
        SCOPED_TRACE(text.toStdString());
        const QString name = namedSection(text);
        ASSERT_FALSE(name.isEmpty());
        const QString section = helpSection(name);
        for (const char* needed :
             {"cloud.json", "$XDG_CONFIG_HOME/korvane/", "sqlite:", "postgresql://", "keys/",
              "korvane-background", "Running in background", "Upload History to This Account"}) {
            EXPECT_TRUE(section.contains(needed)) << needed;
        }
    }
}

// What the help page and the README tell a user who deletes the cloud data, resumes without a
// desktop or keeps a copy of a store, against what the application and the agent do.
TEST_F(SyncHelpTest, TheHelpAndTheReadmeDeleteTheCloudDataAndResumeAsTheApplicationDoes) {
    const QString help = helpPath();
    const QString readme = fileText(QFileInfo(help).dir().filePath("../README.md"));
    ASSERT_FALSE(readme.isEmpty());

    // Deleting the store makes a new account: the notice that follows is the account change's.
    const QString deleting = helpSection("Deleting the cloud data", 3);
    for (const char* needed : {"rm ", "dropdb", "keys/", "Upload History to This Account"}) {
        EXPECT_TRUE(deleting.contains(needed)) << needed;
    }
    EXPECT_FALSE(
        simplified(readme).contains("\"Upload Again\" after a deletion of the cloud data"));

    // A PostgreSQL database made again is made as at the set-up: no one else may connect.
    const auto commandFrom = [](const QString& text, const QString& start, const QString& end) {
        const auto match = QRegularExpression(QRegularExpression::escape(start) + "[^" + end + "]*")
                               .match(simplified(text));
        return match.hasMatch() ? match.captured(0) : QString();
    };
    const QString revoke =
        "psql -c 'REVOKE CONNECT, TEMPORARY ON DATABASE korvane_alice FROM "
        "PUBLIC'";
    const QString readmeSetUp = commandFrom(readme, "createuser", "`");
    EXPECT_TRUE(readmeSetUp.contains(revoke)) << readmeSetUp.toStdString();
    const QString readmeAgain = commandFrom(readme, "dropdb", "`");
    EXPECT_TRUE(readmeAgain.endsWith(revoke)) << readmeAgain.toStdString();
    EXPECT_EQ(commandFrom(deleting, "dropdb", "<").toStdString(), readmeAgain.toStdString());
    const QString helpSetUp = commandFrom(helpSection("Setting up sync"), "createdb", "<");
    EXPECT_TRUE(helpSetUp.endsWith(revoke)) << helpSetUp.toStdString();

    // A copy taken while the agents write goes through SQLite's own backup.
    EXPECT_TRUE(deleting.contains(".backup"));
    EXPECT_TRUE(readme.contains(".backup"));

    // The agent's instance lock is per container, not per user.
    const QString agent = simplified(helpSection("The background agent", 3));
    EXPECT_FALSE(agent.contains("per user"));
    EXPECT_TRUE(agent.contains("per data folder"));

    // Resuming without a desktop: the same statements on both pages.
    const auto helpCode = QRegularExpression("<pre><code>(sqlite3 [^<]*)</code></pre>")
                              .match(helpSection("Paused uploads", 3));
    const auto readmeCode = QRegularExpression(
                                "```sh\n(sqlite3 ~/.local/share/korvane/Korvane/db.sqlite "
                                "\"BEGIN IMMEDIATE;[^`]*)```")
                                .match(readme);
    ASSERT_TRUE(helpCode.hasMatch());
    ASSERT_TRUE(readmeCode.hasMatch());
    EXPECT_EQ(simplified(helpCode.captured(1)), simplified(readmeCode.captured(1)));
    EXPECT_TRUE(helpCode.captured(1).contains("icloud.uploadsPausedByAccountChange"));
}
