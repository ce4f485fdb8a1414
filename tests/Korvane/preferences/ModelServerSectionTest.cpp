// The preferences' "Command Explanation" section on the real widgets: the three settings as
// typed, a refused address with its reason, and the server test.

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>
#include <fstream>

#include "Korvane/inspector/ModelServerSettings.h"
#include "Korvane/shell/views/SettingsWindow.h"
#include "KorvaneQtSupport/SettingsFile.h"
#include "inspector/FakeModelServer.h"
#include "preferences/PreferencesTestSupport.h"

using namespace korvane;
using korvane::testing::eventually;
using korvane::testing::FakeModelServer;

namespace {

// Adds a settings file in its own temporary folder to the PreferencesFixture. Every setting the
// window writes lands there and is read back from there.
class ModelServerSectionTest : public ::testing::Test,
                               protected korvane::testing::PreferencesFixture {
  protected:
    std::unique_ptr<SettingsWindow> shownWindow() {
        // The shell, tool folder and translation are fixed, and the fixture's manual clock is
        // passed in, so the window shows the same values on every run.
        SettingsWindow::Options options{.loginItem = item_,
                                        .shell = Shell::zsh,
                                        .toolDirectory = [] { return std::string("/opt/k"); },
                                        .translationLanguage = QString(),
                                        .clock = &clock_};
        auto window = std::make_unique<SettingsWindow>(thread_, defaults_, std::move(options));
        // The second tab is chosen before showing the window.
        window->tabs().setCurrentIndex(1);
        window->show();
        // Waits until the stored preferences are loaded, so no typing below is overwritten by
        // values that arrive late.
        EXPECT_TRUE(eventually([&] { return window->preferences().isLoaded(); }));
        return window;
    }

    // Selects everything, deletes it with Backspace, then types character by character as a person
    // would. Each key reaches the field's edit handling. An empty text only clears the field.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    korvane::testing::TemporaryDirectory folder_;
    // Declared after folder_, so the folder exists before the settings file inside it is opened,
    // because members are built in declaration order.
    UserDefaults defaults_{QString::fromStdString((folder_ / "Korvane.conf").string())};
};

}  // namespace

TEST_F(ModelServerSectionTest, StoresTheSettingsAndShowsARefusedAddress) {
    const auto window = shownWindow();
    PreferencesView& page = window->preferencesPage();
    EXPECT_TRUE(page.endpointProblemLabel()->isHidden());

    // An address that is not on this computer is still stored as typed, but the label says it is
    // not used.
    type(page.endpointField(), "http://models.example.org/v1");
    EXPECT_EQ(defaults_.stringValue(ModelServerSettings::endpointKey),
              "http://models.example.org/v1");
    EXPECT_FALSE(page.endpointProblemLabel()->isHidden());
    EXPECT_TRUE(page.endpointProblemLabel()->text().startsWith(
        "Not used: Only a model server on this computer is used"));
    type(page.endpointField(), "http://127.0.0.1:8080/v1");
    EXPECT_TRUE(page.endpointProblemLabel()->isHidden());

    type(page.modelNameField(), "qwen");
    type(page.keyFileField(), "/home/me/.config/model.key");
    EXPECT_EQ(defaults_.stringValue(ModelServerSettings::modelKey), "qwen");
    EXPECT_EQ(defaults_.stringValue(ModelServerSettings::keyFileKey), "/home/me/.config/model.key");
    // The file gets the typed texts once the typing pauses, not at every key press.
    const auto stored = [this](const char* key) {
        return SettingsFile(defaults_.fileName()).value(key).toString();
    };
    // defaults_ already holds the key file, but the file on disk does not yet. It gets the value
    // only once the typing pauses, which eventually waits for.
    EXPECT_EQ(stored(ModelServerSettings::keyFileKey), "");
    EXPECT_TRUE(eventually(
        [&] { return stored(ModelServerSettings::keyFileKey) == "/home/me/.config/model.key"; }));
    EXPECT_EQ(stored(ModelServerSettings::modelKey), "qwen");
    // Emptied fields remove their keys.
    type(page.modelNameField(), "");
    // Clearing the model name removes the key rather than storing an empty text.
    EXPECT_FALSE(defaults_.value(ModelServerSettings::modelKey).isValid());
    // A change made elsewhere shows at once.
    defaults_.setValue(ModelServerSettings::modelKey, "llama");
    EXPECT_EQ(page.modelNameField()->text(), "llama");
}

TEST_F(ModelServerSectionTest, TestButtonAsksTheServer) {
    FakeModelServer server(FakeModelServer::answer(200, R"({"data":[{"id":"qwen"}]})"));
    FakeModelServer loading(
        FakeModelServer::answer(503, R"({"error":{"message":"Loading model"}})"));
    // Listening on port 0 picks a free port. The server closes at the end of the block, so this
    // port most likely has nothing listening.
    quint16 closedPort = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        closedPort = closed.serverPort();
    }
    const auto window = shownWindow();
    PreferencesView& page = window->preferencesPage();
    struct Case {
        QString endpoint;
        QString result;
    };
    // The cases cover no address, an address not on this computer, a closed port, a server that
    // answers 503 while loading, and a server that answers.
    const Case cases[] = {
        {"",
         "No model server address is named yet. Enter the address of a server on this "
         "computer, such as http://127.0.0.1:8080/v1."},
        {"https://example.org/v1",
         "Only a model server on this computer is used (localhost, 127.0.0.1 or ::1): recorded "
         "commands may hold secrets."},
        {QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort),
         QStringLiteral("Nothing listens at http://127.0.0.1:%1/v1. Start the model server, or "
                        "check the address and its port.")
             .arg(closedPort)},
        {loading.endpoint(),
         "The model server answers, but its model is not ready yet (it may still be loading). "
         "Try again later."},
        {server.endpoint(), "The model server answers."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.endpoint.toStdString());
        type(page.endpointField(), test.endpoint);
        // Typing a new address clears the previous result before the button is pressed.
        EXPECT_EQ(page.testResultLabel()->text(), "");
        QTest::mouseClick(page.testButton(), Qt::LeftButton);
        // Waits until the test is no longer running, so the label shows its final result.
        EXPECT_TRUE(eventually([&] {
            return page.modelServer().testState() != ModelServerPreferences::TestState::running;
        }));
        EXPECT_EQ(page.testResultLabel()->text(), test.result);
    }
    // Only the last case reaches `server`, and it does so with one GET of "/v1/models", that is,
    // the endpoint's path plus "models".
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().method, "GET");
    EXPECT_EQ(server.requests().front().path, "/v1/models");
}

// The preferences file as the README tells people to write it by hand.
TEST(ModelServerSettingsFile, HandWrittenGeneralSectionIsRead) {
    korvane::testing::TemporaryDirectory folder;
    const auto file = folder / "Korvane.conf";
    {
        std::ofstream out(file);
        // The keys stand under [General] with their dotted names, as a person would write them by
        // hand.
        out << "[General]\n"
               "explain.endpoint=http://127.0.0.1:8080/v1\n"
               "explain.model=qwen2.5-coder-7b\n"
               "explain.keyFile=/home/me/.config/korvane/model.key\n";
    }
    const UserDefaults defaults(QString::fromStdString(file.string()));
    const auto settings = ModelServerSettings::read(defaults);
    EXPECT_EQ(settings.endpoint, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(settings.model, "qwen2.5-coder-7b");
    EXPECT_EQ(settings.keyFile, "/home/me/.config/korvane/model.key");
    // The loopback address read from the file passes EndpointCheck and yields a URL.
    EXPECT_TRUE(EndpointCheck::of(settings.endpoint).url.has_value());
}

// The server named by hand in the file while the window is open (sed -i): the next change made
// here merges it, and from then on the open section shows it and its Test asks that server.
TEST_F(ModelServerSectionTest, AHandEditMergedFromTheFileShowsAndIsTested) {
    FakeModelServer server(FakeModelServer::answer(200, R"({"data":[{"id":"qwen"}]})"));
    const auto window = shownWindow();
    PreferencesView& page = window->preferencesPage();
    // One change made in the window before the hand edit. The first Test then finds no address.
    defaults_.setValue("search.compact.view", true);
    QTest::mouseClick(page.testButton(), Qt::LeftButton);
    EXPECT_NE(page.testResultLabel()->text().indexOf("No model server address"), -1);
    {
        std::ofstream out(defaults_.fileName().toStdString(), std::ios::app);
        // Appended to the file behind the window's back. The window is not told of it.
        out << "explain.endpoint=" << server.endpoint().toStdString() << "\nexplain.model=qwen\n";
    }
    // The next change made in the window merges the file's hand edit, so the section now shows the
    // server and the model.
    defaults_.setValue("search.compact.view", false);
    EXPECT_EQ(page.endpointField()->text(), server.endpoint());
    EXPECT_EQ(page.modelNameField()->text(), "qwen");
    // A result from the earlier test must not stay beside the newly merged address.
    EXPECT_EQ(page.testResultLabel()->text(), "") << "a result of the server before";
    QTest::mouseClick(page.testButton(), Qt::LeftButton);
    EXPECT_TRUE(eventually([&] {
        return page.modelServer().testState() != ModelServerPreferences::TestState::running;
    }));
    EXPECT_EQ(page.testResultLabel()->text(), "The model server answers.");
    EXPECT_EQ(server.requests().size(), 1u);
}
