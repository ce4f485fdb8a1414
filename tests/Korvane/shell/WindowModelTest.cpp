/*
 * Tests the window model over a real database in the process's container, with the poll and every
 * time check driven by a ManualClock that each test advances by hand. The fixture keeps the
 * model's own ServiceThread and a second DataService, so writes can come either from the model's
 * connection or from another one. Refresh fills the counts and the sync indicator's state from
 * stored settings, the sync store file, the agent's presence and its left-behind status. Opened
 * kovo URLs set the search view model's texts.
 */
#include "Korvane/shell/WindowModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Korvane/shell/ApplicationNotifications.h"
#include "Korvane/shell/SyncStoreFile.h"
#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AgentSyncStatus.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/storage/DataService.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;

namespace {

// The counter is static, so ids and numbers stay distinct across every test in the binary; it is
// never reset.
HistoryItem command(const std::string& text) {
    static int64_t number = 0;
    ++number;
    return HistoryItem("ID-" + std::to_string(number), number, text, dateNow(), "/tmp", "S-1",
                       "user", "host", 0, "/tmp", 1, "zsh");
}

// A window model over a real database in the process's container, on a manual clock.
class WindowModelTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so clock_ and thread_ exist before model_ is given
    // them. model_ is declared last, so it is destroyed first, while they still exist.
    WindowModelTest()
        : thread_(std::make_unique<DataService>()),
          defaults_(QString::fromStdString(std::getenv("XDG_CONFIG_HOME")) + "/korvane/t.conf"),
          tips_(paths::korvaneDataDirectoryFile("tips", "json")),
          model_(std::make_unique<WindowModel>(thread_, defaults_, &tips_, clock_)) {}

    // Another connection, as the tool or the agent would write through.
    DataService& other() {
        // Created only on first use, so tests that never write from another connection open just
        // one.
        if (!other_) {
            other_ = std::make_unique<DataService>();
        }
        return *other_;
    }

    // Starts the model and waits for its first refresh.
    void open() {
        model_->observeChanges();
        ASSERT_TRUE(eventually([&] { return model_->totalHistoryCount().has_value(); }));
        ASSERT_TRUE(settled());
    }

    // Waits until the poll has been armed again (its read and any refresh done).
    bool settled() {
        // This relies on the model arming its next timer only after the read and any refresh end.
        // Otherwise it would return before the refresh lands.
        return eventually([&] { return clock_.pendingCount() > 0; });
    }

    // One poll tick: 2 s later, then the read and any refresh it causes.
    void tick() {
        // Two seconds is one poll period; advancing the clock fires the pending timer.
        clock_.advance(2s);
        ASSERT_TRUE(settled());
    }

    void refreshNow() {
        bool done = false;
        // A refresh outside the poll; the callback tells when its result has been applied.
        model_->refresh([&] { done = true; });
        ASSERT_TRUE(eventually([&] { return done; }));
    }

    ManualClock clock_;
    ServiceThread thread_;
    UserDefaults defaults_;
    TipsStore tips_;
    std::unique_ptr<DataService> other_;
    std::unique_ptr<WindowModel> model_;
};

}  // namespace

TEST_F(WindowModelTest, CountsAreAbsentUntilTheFirstRefresh) {
    other().saveHistory(command("ls"));
    // The counts are nullopt, not 0, so the window can tell "not read yet" from "none".
    EXPECT_FALSE(model_->totalHistoryCount().has_value());
    EXPECT_FALSE(model_->totalNotUploadedHistoryCount().has_value());
    EXPECT_FALSE(model_->isUploadDownloadActivity());
    open();
    EXPECT_EQ(model_->totalHistoryCount(), 1);
    EXPECT_EQ(model_->totalNotUploadedHistoryCount(), 1);
    // The first refresh also hands the total to the tips store.
    EXPECT_EQ(tips_.parameter(TipsStore::filterTipTotalHistoryCount), 1);
}

TEST_F(WindowModelTest, AnotherConnectionsCommitRefreshesAtTheNextTick) {
    open();
    tick();  // the first read always differs from none
    other().saveHistory(command("git status"));
    // The commit is not seen until the poll runs again.
    EXPECT_EQ(model_->totalHistoryCount(), 0);
    tick();
    EXPECT_EQ(model_->totalHistoryCount(), 1);
}

TEST_F(WindowModelTest, WithoutChangesTheCountsAreReadAgainOnlyAfterThirtySeconds) {
    open();
    tick();  // 2 s: the first read always differs from none, so this tick refreshed
    // Written on the model's own connection, which its change counter does not report.
    thread_.service().saveHistory(command("make"));
    // Fifteen ticks, from 4 s to 32 s. The model's own commit leaves the change counter unchanged,
    // so none of them refreshes.
    for (int second = 4; second <= 32; second += 2) {
        tick();
        ASSERT_EQ(model_->totalHistoryCount(), 0) << "at " << second << " s";
    }
    tick();  // 34 s: more than 30 s after the refresh at 2 s
    EXPECT_EQ(model_->totalHistoryCount(), 1);
}

TEST_F(WindowModelTest, FailedReadCountsAsAChangeAtTheNextGoodOne) {
    open();
    tick();
    tick();
    thread_.service().database().closeDatabase();
    // The change counter's read fails on the closed database.
    tick();  // the read fails: counted as a change, whose refresh fails too
    EXPECT_EQ(model_->totalHistoryCount(), 0) << "a failed count keeps the old value";
    thread_.service().database().openDatabase();
    // This save is on the model's own connection, which the counter ignores. The refresh at the
    // next tick, only 2 s on, comes from the failed read counted as a change.
    thread_.service().saveHistory(command("make"));
    tick();
    EXPECT_EQ(model_->totalHistoryCount(), 1);
    EXPECT_NE(
        korvane::testing::loggedText().find("error while trying to update total history count: "),
        std::string::npos);
}

TEST_F(WindowModelTest, SyncIndicator) {
    struct Case {
        const char* name;
        std::optional<std::string> configuration;  // nothing: none stored
        std::optional<double> downloadAgo;         // seconds before now; nothing: none stored
        bool rowsWaiting;
        bool storeNamed;
        bool expected;
        bool notSetUp;
        // Defaults to true, so rows that list seven fields have an agent.
        bool agentRunning = true;
    };
    const std::string on = R"({"enabled":true,"syncNotebooks":false,"syncAllHistory":false})";
    const std::string off = R"({"enabled":false,"syncNotebooks":false,"syncAllHistory":false})";
    // Rows show that activity needs a readable configuration with sync on, a named store and a
    // running agent, plus a download under 10 s ago or rows waiting. "{\"enabled\":true}" lacks
    // the other fields, so it is read as off. notSetUp holds only with sync on and no store named.
    const Case cases[] = {
        {"sync off, rows waiting, fresh download", off, 1, true, true, false, false},
        {"no configuration", std::nullopt, 1, true, true, false, false},
        {"unreadable configuration", "{\"enabled\":true}", 1, true, true, false, false},
        {"download 5 s ago", on, 5, false, true, true, false},
        {"download 11 s ago", on, 11, false, true, false, false},
        {"download 11 s ago, rows waiting", on, 11, true, true, true, false},
        {"no download time, nothing waiting", on, std::nullopt, false, true, false, false},
        {"no download time, rows waiting", on, std::nullopt, true, true, true, false},
        {"no store named, rows waiting, fresh download", on, 1, true, false, false, true},
        {"sync off, no store named", off, std::nullopt, true, false, false, false},
        {"no agent running, rows waiting, fresh download", on, 1, true, true, false, false, false},
    };
    const std::string key(CloudKitSyncConfiguration::settingsKey);
    const std::filesystem::path storeFile = syncStoreFile();
    std::filesystem::create_directories(storeFile.parent_path());
    QSignalSpy agentNotRunning(model_.get(), &WindowModel::agentNotRunning);
    for (const auto& [name, configuration, downloadAgo, rowsWaiting, storeNamed, expected, notSetUp,
                      agentRunning] : cases) {
        SCOPED_TRACE(name);
        // The presence lives only for this loop pass, so each row starts without an agent.
        std::optional<runningApplications::Presence> agent;
        if (agentRunning) {
            agent.emplace(configuration::agentBundleIdentifier);
        }
        other().deleteAll();
        if (rowsWaiting) {
            other().saveHistory(command("ls"));
        }
        // Both keys are deleted so that a row's nullopt really means nothing is stored.
        other().execute("DELETE FROM settings WHERE key IN (?, ?)",
                        {DatabaseValue::fromString(key),
                         DatabaseValue::fromString(WindowModel::lastDownloadSettingKey)});
        if (configuration) {
            other().saveSettingText(key, *configuration);
        }
        if (downloadAgo) {
            // The download time is stored as real seconds since the epoch of the manual clock's
            // wall time. For example, downloadAgo 11 stores now - 11, outside the 10 s window.
            const double now =
                std::chrono::duration<double>(clock_.wallNow().time_since_epoch()).count();
            other().saveSettingReal(WindowModel::lastDownloadSettingKey, now - *downloadAgo);
        }
        if (storeNamed) {
            std::ofstream(storeFile) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
        } else {
            std::filesystem::remove(storeFile);
        }
        refreshNow();
        EXPECT_EQ(model_->isUploadDownloadActivity(), expected);
        EXPECT_EQ(model_->isSyncNotSetUp(), notSetUp);
        // With sync on and nothing to sync it, the window asks for an agent.
        EXPECT_EQ(agentNotRunning.count(), agentRunning ? 0 : 1);
    }
    // The store file sits at a fixed path outside the temporary folders, so it is removed for
    // later tests.
    std::filesystem::remove(storeFile);
}

TEST_F(WindowModelTest, DeletedCommandsCountNeitherInTheTotalNorAsWaitingForUpload) {
    const HistoryItem removed = command("pwd");
    for (const HistoryItem& item : {command("ls"), removed, command("make")}) {
        other().saveHistory(item);
    }
    // All three rows are marked uploaded, so only the deletion's tombstone can be waiting.
    other().execute("UPDATE history SET uploadedTimestamp = 1");
    other().deleteHistory(removed.id());
    // Counting with true includes the tombstone: 1.
    ASSERT_EQ(other().getTotalNotUploadedHistoryCount(true), 1) << "a tombstone waits";
    refreshNow();
    // Three were saved and one was deleted, so the total is 2, and the tombstone is not counted as
    // waiting.
    EXPECT_EQ(model_->totalHistoryCount(), 2);
    EXPECT_EQ(model_->totalNotUploadedHistoryCount(), 0);
}

TEST_F(WindowModelTest, IndicatorGoesOffAtTheFirstRefreshTenSecondsAfterADownload) {
    const runningApplications::Presence agent(configuration::agentBundleIdentifier);
    other().saveCloudKitSyncConfiguration({.enabled = true});
    std::filesystem::create_directories(syncStoreFile().parent_path());
    std::ofstream(syncStoreFile()) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
    const double now = std::chrono::duration<double>(clock_.wallNow().time_since_epoch()).count();
    // Five seconds before the clock's now.
    other().saveSettingReal(WindowModel::lastDownloadSettingKey, now - 5);
    refreshNow();
    EXPECT_TRUE(model_->isUploadDownloadActivity());
    // Now the download is 11 s old, past the 10 s window, so the next refresh turns the indicator
    // off.
    clock_.advance(6s);
    refreshNow();
    EXPECT_FALSE(model_->isUploadDownloadActivity());
    std::filesystem::remove(syncStoreFile());
}

// Sync on, a store named and a command waiting: what the agent said (agentSyncStatus) and
// whether it runs decide whether the window says that sync has stopped, and then it shows no
// activity. An agent that does not run is only a stop when the desktop turned it off, or when
// a refreshInterval after the window asked for one none runs still.
TEST_F(WindowModelTest, SyncStopped) {
    struct Case {
        const char* name;
        bool agentRunning;
        const char* reason;  // what the agent left; empty: nothing
        bool turnedOff;      // the desktop's startup settings turned the agent's entry off
        bool stopped;
        bool active;
    };
    // A reason is reported only with a running agent. A stopped, not-running agent shows as turned
    // off, and activity is shown only when running with nothing stopped.
    const Case cases[] = {
        {"running, no reason", true, "", false, false, true},
        {"running, a reason", true, "the key file /k may be read by other users", false, true,
         false},
        {"running, a reason, an entry turned off", true, "no key file /k", true, true, false},
        {"not running, a reason, a start just asked for", false, "no key file /k", false, false,
         false},
        {"not running, the entry turned off", false, "", true, true, false},
    };
    other().saveCloudKitSyncConfiguration({.enabled = true});
    other().saveHistory(command("ls"));
    std::filesystem::create_directories(syncStoreFile().parent_path());
    std::ofstream(syncStoreFile()) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
    const std::filesystem::path container = paths::containerDirectory();
    const auto entry = autostart::autostartDirectory() / autostart::agentEntryFileName;
    std::filesystem::create_directories(entry.parent_path());
    for (const auto& [name, agentRunning, reason, turnedOff, stopped, active] : cases) {
        SCOPED_TRACE(name);
        // A fresh window for each: the start it asked for is its own.
        model_ = std::make_unique<WindowModel>(thread_, defaults_, &tips_, clock_);
        std::optional<runningApplications::Presence> agent;
        if (agentRunning) {
            agent.emplace(configuration::agentBundleIdentifier);
        }
        agentSyncStatus::write(container, reason);
        std::filesystem::remove(entry);
        if (turnedOff) {
            // Hidden=true in the autostart entry is what marks the agent as turned off.
            std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\n"
                                    "Hidden=true\n";
        }
        refreshNow();
        EXPECT_EQ(model_->isSyncStopped(), stopped);
        EXPECT_EQ(model_->syncStoppedReason().toStdString(), stopped && agentRunning ? reason : "");
        EXPECT_EQ(model_->isAgentTurnedOff(), stopped && !agentRunning);
        EXPECT_EQ(model_->isUploadDownloadActivity(), active);
    }
    // The status, the entry and the store file are all outside the temporary folders, so they are
    // reset for later tests.
    agentSyncStatus::write(container, "");
    std::filesystem::remove(entry);
    std::filesystem::remove(syncStoreFile());
}

// With the switch off, an agent started by hand still syncs: when one of this data folder has
// stopped, for the reason it left, the window says so whether it still runs or not; without a
// reason it says nothing.
TEST_F(WindowModelTest, WithTheSwitchOffAnAgentThatStoppedStillShowsSyncHasStopped) {
    const std::string reason = "no key file /k";
    const std::filesystem::path container = paths::containerDirectory();
    other().saveCloudKitSyncConfiguration({.enabled = false});
    // Eight combinations: store named or not, agent running or not, and a reason or none.
    for (const bool storeNamed : {true, false}) {
        for (const bool agentRunning : {true, false}) {
            for (const std::string& left : {reason, std::string()}) {
                SCOPED_TRACE(std::string(storeNamed ? "a store named" : "no store named") +
                             (agentRunning ? ", running" : ", not running") +
                             (left.empty() ? ", no reason" : ", a reason"));
                // A fresh model each time, so one model's request for an agent does not carry into
                // the next combination.
                model_ = std::make_unique<WindowModel>(thread_, defaults_, &tips_, clock_);
                std::filesystem::remove(syncStoreFile());
                if (storeNamed) {
                    std::filesystem::create_directories(syncStoreFile().parent_path());
                    std::ofstream(syncStoreFile())
                        << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
                }
                std::optional<runningApplications::Presence> agent;
                if (agentRunning) {
                    agent.emplace(configuration::agentBundleIdentifier);
                }
                agentSyncStatus::write(container, left);
                refreshNow();
                // With the switch off, only a left reason decides the stop; the store and the
                // agent's presence do not. No store named is not "not set up" either.
                EXPECT_EQ(model_->isSyncStopped(), !left.empty());
                EXPECT_EQ(model_->syncStoppedReason().toStdString(), left);
                EXPECT_FALSE(model_->isAgentTurnedOff());
                EXPECT_FALSE(model_->isSyncNotSetUp());
            }
        }
    }
    agentSyncStatus::write(container, "");
    std::filesystem::remove(syncStoreFile());
}

// An agent the window asked for that is still not running at a refresh a refreshInterval
// later cannot start or ends at once: sync has stopped, for the reason it left if any; a
// running agent that gives no reason ends the stop.
TEST_F(WindowModelTest, AnAgentThatDoesNotStayRunningStopsSyncAfterARefreshInterval) {
    other().saveCloudKitSyncConfiguration({.enabled = true});
    std::filesystem::create_directories(syncStoreFile().parent_path());
    std::ofstream(syncStoreFile()) << R"({"backend": "sqlite:/nowhere/cloud.sqlite"})";
    const std::string reason = "Cannot open the database “/c/db.sqlite”: file is not a database.";
    agentSyncStatus::write(paths::containerDirectory(), reason);
    QSignalSpy agentNotRunning(model_.get(), &WindowModel::agentNotRunning);
    // No agent is present, so this first refresh asks for one once.
    refreshNow();
    EXPECT_EQ(agentNotRunning.count(), 1);
    EXPECT_FALSE(model_->isSyncStopped()) << "the agent asked for may be starting";
    // One second short of refreshInterval after the request, it is still not stopped.
    clock_.advance(WindowModel::refreshInterval - 1s);
    refreshNow();
    EXPECT_FALSE(model_->isSyncStopped());
    clock_.advance(1s);
    // At exactly refreshInterval, the model asks again and reports the stop with the left reason.
    refreshNow();
    EXPECT_EQ(agentNotRunning.count(), 2) << "asked for again";
    EXPECT_TRUE(model_->isSyncStopped());
    EXPECT_EQ(model_->syncStoppedReason().toStdString(), reason);
    {
        // The presence lasts only for this block, together with the cleared reason.
        const runningApplications::Presence agent(configuration::agentBundleIdentifier);
        agentSyncStatus::write(paths::containerDirectory(), "");
        refreshNow();
        EXPECT_FALSE(model_->isSyncStopped());
    }
    std::filesystem::remove(syncStoreFile());
}

TEST_F(WindowModelTest, DeletedHistorySearchesAndRefreshes) {
    open();
    QSignalSpy searches(&model_->searchVM(), &SearchViewModel::searchStarted);
    // Written on the model's own connection, which the poll would not report; only the
    // notification refreshes it.
    thread_.service().saveHistory(command("make"));
    // The notification starts exactly one search and a refresh that picks up the save.
    emit ApplicationNotifications::instance().historyDeleted();
    EXPECT_EQ(searches.count(), 1);
    EXPECT_TRUE(eventually([&] { return model_->totalHistoryCount() == 1; }));
}

TEST_F(WindowModelTest, WindowDestroyedMidQueryGetsNoCallback) {
    other().saveHistory(command("ls"));
    bool called = false;
    model_->observeChanges();
    model_->refresh([&] { called = true; });
    // The model is destroyed while its query is still running. The 200 ms wait lets that query
    // finish, and the callback must not run.
    model_.reset();
    QTest::qWait(200);
    EXPECT_FALSE(called);
}

TEST_F(WindowModelTest, KovoURLs) {
    struct Case {
        const char* url;
        bool applied;  // the texts were set and History selected
        const char* search;
        const char* session;
        const char* directory;
        const char* logged;  // a line the model logs, or empty
    };
    // The scheme must be lowercase "kovo", while parameter names match in any case. The last
    // duplicate wins, and "+" stays literal. A bad percent escape rejects the whole URL, while an
    // unknown name is logged but the rest still applies.
    const Case cases[] = {
        {"kovo://?search=git%20push", true, "git push", "", "", ""},
        {"kovo:?search=ls&sessionID=abc&pwd=/tmp", true, "ls", "abc", "/tmp", ""},
        {"kovo://?SessionId=x&SEARCH=y", true, "y", "x", "", ""},
        {"kovo://open", false, "", "", "", "queryItems is empty in <private>"},
        {"KOVO://?search=x", false, "", "", "", "received URL and not a scheme kovo KOVO"},
        {"https://?search=x", false, "", "", "", "received URL and not a scheme kovo https"},
        {"?search=x", false, "", "", "", "received URL and not a scheme kovo \n"},
        {"kovo://?search=a&search=b", true, "b", "", "", ""},
        {"kovo://?foo=1&search=a", true, "a", "", "", "unknown queryItems with name foo"},
        {"kovo://?search", true, "", "", "", ""},
        {"kovo://?search=", true, "", "", "", ""},
        {"kovo://?search=a+b", true, "a+b", "", "", ""},
        {"kovo:?search=docker ps&pwd=/my dir", true, "docker ps", "", "/my dir", ""},
        {"kovo://?search=%zz", false, "", "", "",
         "could not construct URLComponents from <private>"},
    };
    for (const auto& [url, applied, search, session, directory, logged] : cases) {
        SCOPED_TRACE(url);
        auto& search_ = model_->searchVM();
        // Old values go in first, so a rejected URL shows by their staying.
        search_.setSearch("old");
        search_.setFilterSessionId("old session");
        search_.setFilterWorkingDirectory("/old");
        model_->setSelectedItem(NavigationItem::stats());
        model_->handleOpenURL(url);
        if (applied) {
            EXPECT_EQ(search_.search(), search);
            EXPECT_EQ(search_.filterSessionId(), session);
            EXPECT_EQ(search_.filterWorkingDirectory(), directory);
            EXPECT_EQ(model_->selectedItem(), NavigationItem::search());
        } else {
            EXPECT_EQ(search_.search(), "old");
            EXPECT_EQ(search_.filterSessionId(), "old session");
            EXPECT_EQ(model_->selectedItem(), NavigationItem::stats());
        }
        if (std::string(logged).size() > 0) {
            EXPECT_NE(korvane::testing::loggedText().find(logged), std::string::npos);
        }
    }
    // The URLs' texts stay out of the log.
    EXPECT_EQ(korvane::testing::loggedText().find("zz"), std::string::npos);
}

TEST_F(WindowModelTest, ChangedValuesRunOneSearchAndEqualValuesOnlySelectHistory) {
    auto& search = model_->searchVM();
    QSignalSpy searches(&search, &SearchViewModel::searchStarted);
    // The first URL changes three values and starts one search.
    model_->handleOpenURL("kovo://?search=ls&sessionid=S-1&pwd=/tmp");
    // The clock moves before counting, so a search that starts later on the manual clock would be
    // counted too.
    clock_.advance(1s);
    EXPECT_EQ(searches.count(), 1);

    model_->setSelectedItem(NavigationItem::stats());
    // The same values in another order and name case start no new search, but still select
    // History.
    model_->handleOpenURL("kovo://?pwd=/tmp&search=ls&sessionid=S-1");
    clock_.advance(1s);
    EXPECT_EQ(searches.count(), 1);
    EXPECT_EQ(model_->selectedItem(), NavigationItem::search());
}
