// The real background agent syncing a container through a store file, and a window's sync
// indicator over the same container: when sync cannot go on (the account's key made readable
// by others), the agent says why and the indicator shows "Sync has stopped" with that reason
// until the key is private again. A system that refuses the agent its file watches (its user's
// inotify instances all taken) changes none of that: the agent looks instead, and the window
// shows nothing amiss.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "Korvane/shell/SyncStoreFile.h"
#include "Korvane/shell/WindowModel.h"
#include "Korvane/shell/views/SyncIndicator.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/InotifyExhaustion.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using korvane::testing::occurrences;
using korvane::testing::readTextFile;

using namespace korvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

HistoryItem command(const std::string& text, int64_t number) {
    return HistoryItem("ID-" + std::to_string(number), number, text, dateNow(), "/tmp", "S-1",
                       "ann", "box", 0, "/tmp", 1, "zsh");
}

// Makes the whole process act as `user` (its effective user and group) while the object lives;
// the real user stays root, which takes root's rights back at the end.
class EffectiveUser {
  public:
    explicit EffectiveUser(uid_t user) {
        if (::setegid(user) != 0 || ::seteuid(user) != 0) {
            throw std::runtime_error("cannot act as user " + std::to_string(user));
        }
    }
    ~EffectiveUser() {
        if (::seteuid(0) != 0 || ::setegid(0) != 0) {
            std::abort();
        }
    }
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;
};

struct Case {
    const char* name;
    bool inotifyRefused;
};

void PrintTo(const Case& param, std::ostream* out) {
    *out << param.name;
}

class SyncStoppedTest : public ::testing::TestWithParam<Case> {
  protected:
    SyncStoppedTest()
        : configScope_("XDG_CONFIG_HOME", config_.path().string()),
          thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString((config_.path() / "Korvane.conf").string())),
          model_(thread_, defaults_, nullptr),
          indicator_(model_) {
        indicator_.show();
    }

    ~SyncStoppedTest() override {
        if (agent_) {
            agent_->kill(SIGKILL);
            agent_->wait();
        }
    }

    // Polls `condition` for up to `limit`, letting the window's queued results arrive: the
    // agent's uploads are slow on a loaded machine.
    static bool within(std::chrono::seconds limit, const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, static_cast<int>(limit.count() * 1000));
    }

    // Refreshes the window's counts and indicator, as its poll does, and waits for the result.
    bool refreshed() {
        bool done = false;
        model_.refresh([&] { done = true; });
        return korvane::testing::eventually([&] { return done; });
    }

    bool uploaded() { return thread_.service().getTotalNotUploadedHistoryCount(false) == 0; }

    bool stoppedShown() { return indicator_.stoppedNotice()->isVisible(); }

    // The key file the agent made for the account it created in the store.
    std::optional<fs::path> keyFile() const {
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator(config_.path() / "korvane" / "keys", error)) {
            if (entry.path().extension() == ".key") {
                return entry.path();
            }
        }
        return std::nullopt;
    }

    std::string agentLog() const { return agent_ ? agent_->standardError() : std::string(); }

    korvane::testing::TemporaryDirectory work_;
    korvane::testing::TemporaryContainer container_;
    korvane::testing::TemporaryDirectory config_;
    korvane::testing::ScopedEnvironment configScope_;
    ServiceThread thread_;
    UserDefaults defaults_;
    WindowModel model_;
    SyncIndicator indicator_;
    std::unique_ptr<korvane::testing::InotifyExhaustion> exhaustion_;
    std::unique_ptr<korvane::testing::SpawnedProcess> agent_;
    // Last, so that it is the first to go: the folders are removed with root's rights.
    std::optional<EffectiveUser> actingAsUser_;
};

}  // namespace

TEST_P(SyncStoppedTest, AKeyOthersMayReadStopsSyncAndTheWindowSaysWhyUntilItIsPrivateAgain) {
    const bool refused = GetParam().inotifyRefused;
    thread_.service().saveCloudKitSyncConfiguration({.enabled = true});
    thread_.service().saveHistory(command("make", 1));
    fs::create_directories(work_ / "store");
    fs::create_directories(syncStoreFile().parent_path());
    std::ofstream(syncStoreFile())
        << R"({"backend": "sqlite:)" << (work_ / "store" / "cloud.sqlite").string() << R"("})";

    std::vector<std::string> program{korvane::testing::builtProgram("korvane-background")};
    if (refused) {
        const uid_t user = korvane::testing::throwawayUser();
        for (const fs::path& root : {container_.path(), config_.path(), work_.path()}) {
            korvane::testing::giveToUser(root, user);
        }
        exhaustion_ = std::make_unique<korvane::testing::InotifyExhaustion>(user);
        const std::string id = std::to_string(user);
        program.insert(program.begin(),
                       {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    agent_ = std::make_unique<korvane::testing::SpawnedProcess>(
        program, "/dev/null", work_ / "agent",
        std::map<std::string, std::optional<std::string>>{
            {"KORVANE_LOG_STDERR", "1"}, {"KORVANE_AGENT_ACTIVITY_SECONDS", "0.3"}});
    if (refused) {
        // The window uses the container as its owner: a container of another user is refused.
        // Only now, since the holder of the instances and the agent are started with root's
        // rights.
        actingAsUser_.emplace(korvane::testing::throwawayUser());
    }

    // Syncing: nothing is amiss, whatever the system refused.
    ASSERT_TRUE(within(120s, [&] { return uploaded(); })) << agentLog();
    ASSERT_TRUE(refreshed());
    EXPECT_FALSE(model_.isSyncStopped()) << model_.syncStoppedReason().toStdString();
    EXPECT_FALSE(stoppedShown());

    // The user lets others read the key: the agent no longer uses it and says so.
    const auto key = keyFile();
    ASSERT_TRUE(key.has_value()) << agentLog();
    fs::permissions(*key, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    thread_.service().saveHistory(command("make install", 2));
    EXPECT_TRUE(within(60s, [&] { return refreshed() && stoppedShown(); })) << agentLog();
    const std::string reason = "the key file " + key->string() + " may be read by other users";
    EXPECT_NE(model_.syncStoppedReason().toStdString().find(reason), std::string::npos)
        << model_.syncStoppedReason().toStdString();
    // As shown: a long name in a tool tip carries break opportunities a reader does not see.
    const std::string shownTip = korvane::testing::shownToolTip(indicator_.toolTip()).toStdString();
    EXPECT_NE(shownTip.find(reason), std::string::npos) << shownTip;
    EXPECT_EQ(indicator_.stoppedNotice()->text(), "Sync has stopped");
    EXPECT_FALSE(indicator_.busyIndicator()->isVisible())
        << "a command waits, but nothing is being synced";

    // Private again: sync goes on by itself, and the notice goes.
    fs::permissions(*key, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    EXPECT_TRUE(within(120s, [&] { return uploaded() && refreshed() && !stoppedShown(); }))
        << agentLog();
    EXPECT_FALSE(model_.isSyncStopped());

    agent_->kill(SIGTERM);
    EXPECT_EQ(agent_->wait(), 0) << agentLog();
    agent_.reset();
    EXPECT_FALSE(fs::exists(agentSyncStatus::file(container_.path())))
        << "an agent stopped on request leaves no reason behind";
    if (refused) {
        const std::string kept =
            readTextFile(container_.path() / "Logs" / "korvane-background.log");
        EXPECT_EQ(occurrences(kept, "cannot watch " + (container_.path() / "notify").string() +
                                        " for changes: Too many open files"),
                  1u)
            << kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Watches, SyncStoppedTest,
                         ::testing::Values(Case{"told", false}, Case{"refused", true}),
                         [](const auto& info) { return std::string(info.param.name); });
