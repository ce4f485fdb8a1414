// The tray watcher on a private session bus: a StatusNotifier tray that comes up later is
// announced, another name is not.

#include "Korvane/shell/views/SystemTrayWatcher.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "main/GuiTestSupport.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"

namespace {

using korvane::SystemTrayWatcher;
using korvane::testing::eventually;
using korvane::testing::SpawnedProcess;

// Each test runs its own dbus-daemon on a socket in a temporary folder, so the watcher and the
// tray meet on a bus that nothing else uses.
class SystemTrayWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // --print-address=1 makes the daemon write its address to standard output, and --nofork
        // keeps the spawned process as the daemon itself.
        daemon_.emplace(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                     "--print-address=1",
                                     "--address=unix:path=" + (folder_.path() / "bus").string()},
            "/dev/null", folder_.path() / "daemon");
        std::string address;
        // The address appears only once the daemon is up, and a newline means the whole line has
        // been written.
        ASSERT_TRUE(eventually([&] {
            address = daemon_->standardOutput();
            return address.find('\n') != std::string::npos;
        })) << daemon_->standardError();
        address_ = QString::fromStdString(address.substr(0, address.find('\n')));
    }

    // Qt keeps named connections; removing them lets the next test's connectToBus with the same
    // names open new ones on its own daemon.
    void TearDown() override {
        for (const char* name : {"watcher", "tray"}) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    QDBusConnection connect(const QString& name) const {
        QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
        EXPECT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        return connection;
    }

    korvane::testing::TemporaryDirectory folder_;
    std::optional<SpawnedProcess> daemon_;
    QString address_;
};

TEST_F(SystemTrayWatcherTest, AStatusNotifierTrayThatComesUpIsAnnounced) {
    const SystemTrayWatcher watcher(connect("watcher"));
    QSignalSpy appeared(&watcher, &SystemTrayWatcher::appeared);
    QDBusConnection tray = connect("tray");

    // A name other than the StatusNotifier service is registered first, and 300 ms gives a wrongly
    // raised signal time to arrive.
    ASSERT_TRUE(tray.registerService("org.kde.StatusNotifierHost-1"));
    QTest::qWait(300);
    EXPECT_EQ(appeared.count(), 0);

    ASSERT_TRUE(tray.registerService(SystemTrayWatcher::statusNotifierService));
    EXPECT_TRUE(appeared.wait(10000));
}

}  // namespace
