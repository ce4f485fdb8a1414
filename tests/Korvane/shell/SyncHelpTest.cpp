// Where a user who installed the package learns to set up sync: the wizard's sync page and the
// "Sync is not set up" tip name a section of the help page that Help ▸ Help opens, and that
// section says how.

#include <gtest/gtest.h>

#include <QFile>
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

    // The text of the help page's section headed `name`, up to the next section of its level.
    static QString helpSection(const QString& name) {
        const auto address = helpAddress(applicationHelpSources());
        if (!address || !address->isLocalFile()) {
            ADD_FAILURE() << "no help page";
            return {};
        }
        QFile file(address->toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        const auto heading = QRegularExpression("<h2[^>]*>" + QRegularExpression::escape(name) +
                                                    "</h2>(.*?)(<h2|</body>)",
                                                QRegularExpression::DotMatchesEverythingOption)
                                 .match(page);
        return heading.hasMatch() ? heading.captured(1) : QString();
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
