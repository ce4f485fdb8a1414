/*
 * Tests SyncEngine's fetching in pages with a token published after each page, its ordering and
 * retrying of sends, which failed changes it keeps, how it reports account changes, how it logs
 * outages, how it handles key file permissions and how it resumes from saved state; it also tests
 * OrderedChangeSet and StateSerialization on their own. Each test drives time with a ManualClock
 * and injects failures and unreachability into an InMemoryCloud. Machines and engines are created
 * through Machine, whose delegate records each event as a log line and keeps the last published
 * state. Several tests read the newest log file to check that a message appears a given number of
 * times.
 */
#include "KorvaneKit/platform/cloud/SyncEngine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "EngineTestSupport.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane::cloud {
namespace {

using namespace std::chrono_literals;
using testing::historyZone;
using testing::Machine;
using Lines = std::vector<std::string>;

// The fixture gives every machine in a test one shared clock and one shared cloud, so several
// machines see the same stores.
class SyncEngineTest : public ::testing::Test {
  protected:
    // The key and account of a store that `machine` has signed in to.
    std::pair<std::string, AccountKey> accountOf(const Machine& machine, const std::string& store) {
        const auto account = *cloud.connect(store)->account();
        std::string problem;
        auto key = loadAccountKey(machine.configDirectory(), account.identifier, account.keyCheck,
                                  problem);
        // When no key is loaded, `problem` holds the reason and is printed with the failure.
        EXPECT_TRUE(key) << problem;
        return {account.identifier, *key};
    }

    // The clock is declared before the cloud so it is constructed first, since the cloud's
    // initializer uses it.
    ManualClock clock;
    InMemoryCloud cloud{clock};
};

TEST_F(SyncEngineTest, FetchesOtherMachinesChangesInPagesAndPublishesEachPagesToken) {
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));

    auto [account, key] = accountOf(machine, "shared");
    auto other = cloud.connect("shared");
    other->saveZone(historyZone, "other-device");
    std::vector<RecordSave> saves;
    // 450 records are enough for two pages: the expected log shows 400 modifications in the first
    // page and the rest in the second.
    for (int i = 0; i < 450; ++i) {
        const RecordID id{"history-" + std::to_string(i), historyZone};
        saves.push_back(
            keyed::seal(key, account,
                        Record{.recordType = "history_encrypted",
                               .recordID = id,
                               .encryptedValues = {{"cmd", "echo " + std::to_string(i)}}}));
    }
    other->saveRecords(saves, "other-device");
    const RecordID first{"history-0", historyZone};
    // The record is deleted by its stored ID with a sealed deletion, so the engine must open the
    // deletion to report it. That leaves 449 modifications and 1 deletion: 400 in the first page,
    // then 49 plus the deletion.
    other->deleteRecords({keyed::storedID(key, first)}, "other-device",
                         {keyed::sealedDeletion(key, account, first)});
    machine.delegate.clear();

    std::vector<ChangeToken> pageTokens;
    // The handler runs on each event and reads the last published state at that moment.
    machine.delegate.onEvent = [&](const SyncEvent& event, SyncEngine&) {
        if (std::holds_alternative<event::FetchedRecordZoneChanges>(event)) {
            // The page's own token is published only after this event was handled.
            const auto state = machine.delegate.lastState();
            // A zone with no published token yet counts as 0.
            pageTokens.push_back(state && state->zoneTokens.contains(historyZone.zoneName)
                                     ? state->zoneTokens.at(historyZone.zoneName)
                                     : 0);
        }
    };
    engine->fetchChanges();

    EXPECT_EQ(machine.delegate.log(),
              (Lines{"willFetchChanges", "fetchedDatabaseChanges modifications=1 deletions=0",
                     "willFetchRecordZoneChanges org.korvane.history.v2",
                     "fetchedRecordZoneChanges modifications=400 deletions=0", "stateUpdate",
                     "fetchedRecordZoneChanges modifications=49 deletions=1", "stateUpdate",
                     "didFetchRecordZoneChanges org.korvane.history.v2", "didFetchChanges",
                     "stateUpdate"}));
    ASSERT_EQ(pageTokens.size(), 2u);
    // When the first page is handled, no token has been published yet (0). When the second page is
    // handled, the first page's token is already published, so its value is larger.
    EXPECT_EQ(pageTokens[0], 0);
    EXPECT_GT(pageTokens[1], pageTokens[0]);
    const auto events = machine.delegate.events();
    const auto& firstPage = std::get<event::FetchedRecordZoneChanges>(events[3]);
    // history-0 was deleted, so the first modification is history-1.
    EXPECT_EQ(firstPage.modifications[0].recordID.recordName, "history-1");
    EXPECT_EQ(firstPage.modifications[0].encryptedValues.at("cmd"), RecordValue("echo 1"));
    EXPECT_TRUE(firstPage.modifications[0].modificationDate);

    // Nothing new: the next fetch brings no pages, and the engine's own saves never come back.
    machine.delegate.clear();
    // The engine's own save is sent and then fetched; no fetchedRecordZoneChanges line may appear
    // for it.
    engine->state().add({PendingRecordZoneChange::save(RecordID{"history-mine", historyZone})});
    engine->sendChanges();
    engine->fetchChanges();
    // The filter "etch" matches every fetch line (will, fetched, did) and leaves out stateUpdate
    // and send lines.
    EXPECT_EQ(machine.delegate.logOf({"etch"}),
              (Lines{"willFetchChanges", "fetchedDatabaseChanges modifications=1 deletions=0",
                     "willFetchRecordZoneChanges org.korvane.history.v2",
                     "didFetchRecordZoneChanges org.korvane.history.v2", "didFetchChanges"}));
}

TEST_F(SyncEngineTest, SendsTheZoneBeforeTheNextBatchAndRetriesATransientFailureAfterBackOff) {
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    // Like the history engine, the handler re-queues each record that failed with zoneNotFound and
    // queues the zone once, inside the same send round.
    machine.delegate.onEvent = [](const SyncEvent& event, SyncEngine& engine) {
        // As the history engine does: a missing zone is saved again with its records.
        if (const auto* sent = std::get_if<event::SentRecordZoneChanges>(&event)) {
            bool zoneMissing = false;
            for (const auto& failure : sent->failedRecordSaves) {
                if (failure.error.code() == code::zoneNotFound) {
                    engine.state().add({PendingRecordZoneChange::save(failure.record.recordID)});
                    zoneMissing = true;
                }
            }
            if (zoneMissing) {
                engine.state().add({PendingDatabaseChange::save(historyZone)});
            }
        }
    };
    // start(true) sends on its own whenever changes are added, so the test only waits.
    auto engine = machine.start(true);
    ASSERT_TRUE(machine.delegate.waitFor("didFetchChanges"));
    machine.delegate.clear();
    // "Send" matches will/didSendChanges and "sent" matches the sent* lines.
    const Lines sendEvents{"Send", "sent"};

    engine->state().add({PendingRecordZoneChange::save(RecordID{"history-1", historyZone}),
                         PendingRecordZoneChange::save(RecordID{"history-2", historyZone})});
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 2));
    // In the first round both records fail for lack of the zone, and the zone queued by the
    // handler is sent in that same round. The second round then saves both records.
    EXPECT_EQ(machine.delegate.logOf(sendEvents),
              (Lines{"willSendChanges",
                     "sentRecordZoneChanges saved=0 failedSaves=2 deleted=0 failedDeletes=0",
                     "sentDatabaseChanges savedZones=1 failedZoneSaves=0 deletedZones=0 "
                     "failedZoneDeletes=0",
                     "didSendChanges", "willSendChanges",
                     "sentRecordZoneChanges saved=2 failedSaves=0 deleted=0 failedDeletes=0",
                     "didSendChanges"}));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
    EXPECT_TRUE(engine->state().pendingDatabaseChanges().empty());

    // A network failure keeps the change; it is tried again after 1 s, then 2 s, and never
    // before the store's retry-after.
    machine.delegate.clear();
    // The network failure is set to hit this record twice. The first send fails; the retry after 1
    // s fails; the retry 2 s later, at 3 s in total, succeeds.
    cloud.failRecord(testing::storedID(cloud, machine, RecordID{"history-3", historyZone}),
                     code::networkFailure, std::nullopt, 2);
    engine->state().add({PendingRecordZoneChange::save(RecordID{"history-3", historyZone})});
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges"));
    const auto failed = machine.delegate.logOf({"sentRecord"});
    EXPECT_EQ(failed, Lines{"sentRecordZoneChanges saved=0 failedSaves=1 deleted=0 "
                            "failedDeletes=0"});
    EXPECT_EQ(engine->state().pendingRecordZoneChanges().size(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 2))
        << ::testing::PrintToString(machine.delegate.log());
    clock.advance(1s);
    // At 2 s the 2 s back-off has not run out, so the send count must still be 2.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(machine.delegate.logOf({"didSend"}).size(), 2u) << "retried before its back-off";
    clock.advance(1s);
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 3));
    EXPECT_EQ(machine.delegate.logOf({"sentRecord"}).back(),
              "sentRecordZoneChanges saved=1 failedSaves=0 deleted=0 failedDeletes=0");

    machine.delegate.clear();
    // A rate limit with a 30 s retry-after: no retry at 29 s, and one at 30 s.
    cloud.failRecord(testing::storedID(cloud, machine, RecordID{"history-3", historyZone}),
                     code::requestRateLimited, 30s);
    engine->state().add({PendingRecordZoneChange::remove(RecordID{"history-3", historyZone})});
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges"));
    clock.advance(29s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(machine.delegate.logOf({"didSend"}).size(), 1u) << "retried before retry-after";
    clock.advance(1s);
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 2));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
}

TEST_F(SyncEngineTest, KeepsOrDropsFailedChangesByTheirCode) {
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    // The zone exists beforehand so each failure comes only from the injected code.
    cloud.connect("shared")->saveZone(historyZone, "setup");
    struct Case {
        int code;
        bool kept;
    };
    // Each case pairs a code with whether the change should still be pending after one synchronous
    // send.
    for (const auto& c :
         {Case{3, true}, Case{4, true}, Case{6, true}, Case{7, true}, Case{9, true}, Case{20, true},
          Case{23, true}, Case{14, false}, Case{25, false}, Case{11, false}, Case{99, false}}) {
        // A separate record per code keeps each injected failure apart from the other cases.
        const RecordID id{"history-" + std::to_string(c.code), historyZone};
        cloud.failRecord(testing::storedID(cloud, machine, id), c.code);
        engine->state().add({PendingRecordZoneChange::save(id)});
        engine->sendChanges();
        EXPECT_EQ(engine->state().pendingRecordZoneChanges().size(), c.kept ? 1u : 0u)
            << "code " << c.code;
        // The kept change is removed so the next case starts with an empty pending set.
        engine->state().remove({PendingRecordZoneChange::save(id)});
    }
}

TEST_F(SyncEngineTest, ReportsAccountChangesAndNothingWithoutAnAccountAndItsKey) {
    Machine machine(cloud, clock);
    // No useBackend call means no cloud.json, so the engine is signed out and fetching throws.
    auto engine = machine.start(false);
    const Lines accountEvents{"account"};
    EXPECT_THROW(engine->fetchChanges(), CloudError) << "no cloud.json: signed out";

    machine.useBackend("memory:first");
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    const auto first = *cloud.connect("first")->account();

    // An unreachable store is no sign-out.
    cloud.setReachable(false);
    machine.useBackend("memory:second");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(machine.delegate.logOf(accountEvents), Lines{"accountChange signIn"});
    cloud.setReachable(true);
    // The check that met the store out of reach tries again after a wait counted from when it
    // ended, which may be after the clock moved: the clock moves on until the next try came.
    bool switched = false;
    // Each pass moves the clock 5 minutes and waits up to 100 ms for the switch; 100 passes bound
    // the wait at 500 clock minutes.
    for (int i = 0; i < 100 && !switched; ++i) {
        clock.advance(5min);
        switched = machine.delegate.waitFor("accountChange switchAccounts", 1, 100ms);
    }
    ASSERT_TRUE(switched);

    machine.signOut();
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signOut"));
    // Sending while signed out throws rather than doing nothing.
    EXPECT_THROW(engine->sendChanges(), CloudError);

    machine.useBackend("memory:first");
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn", 2));
    const auto signIn = machine.delegate.last<event::AccountChange>();
    ASSERT_TRUE(signIn);
    // Coming back to the first store signs in to the same account, with currentUser derived from
    // its identifier.
    EXPECT_EQ(signIn->currentUser, userRecordID(first.identifier));
    EXPECT_EQ(machine.delegate.logOf(accountEvents),
              (Lines{"accountChange signIn", "accountChange switchAccounts",
                     "accountChange signOut", "accountChange signIn"}));
    // The account also reaches a published state, possibly after the event.
    EXPECT_TRUE(machine.delegate.waitForState(
        [&](const StateSerialization& state) { return state.account == first.identifier; }));
}

// A store that stays out of reach fails each try again alike: the failure is logged once,
// naming the engine's zones, until a fetch works again.
TEST_F(SyncEngineTest, AFetchThatFailsAlikeAtEachTryIsLoggedOnce) {
    Machine machine(cloud, clock);
    // The account and its key file exist before the engine starts, so that no change of the
    // set-up (its own key file) checks the account again while the store is out of reach.
    machine.useBackend("memory:shared");
    {
        auto first = machine.start(false);
        ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    }
    // The second engine's sign-in is the second signIn line, hence the count 2.
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn", 2));

    cloud.setReachable(false);
    // Three failures in a row are alike and must give one failure line.
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(engine->fetchChanges(), CloudError);
    }
    cloud.setReachable(true);
    // The store answers again from the next try on.
    bool fetched = false;
    // Retries until a fetch works, moving the clock past any account check that is waiting to
    // retry.
    for (int i = 0; i < 100 && !fetched; ++i) {
        try {
            engine->fetchChanges();
            fetched = true;
        } catch (const CloudError&) {
            // An account check that met the store out of reach waits for its next try.
            clock.advance(5min);
            std::this_thread::sleep_for(20ms);
        }
    }
    ASSERT_TRUE(fetched);
    // Failing again after a success starts a new outage, so two failure lines and one recovery
    // line are expected.
    cloud.setReachable(false);
    EXPECT_THROW(engine->fetchChanges(), CloudError);

    std::stringstream log;
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    const auto count = [&text](const std::string& part) {
        size_t found = 0;
        // Searching on from at + 1 counts every occurrence, overlapping ones included.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("fetching the cloud changes of every zone failed: "), 2u) << text;
    EXPECT_EQ(count("fetching the cloud changes of every zone works again\n"), 1u) << text;
}

// A server going away fails each try in its own way (shutting down, the connection lost, no
// connection), and both engines of the process meet it: one line for the outage, and one when
// fetching works again.
TEST_F(SyncEngineTest, OneOutageIsLoggedOnceWhateverEachTryMeetsAndWhicheverEngineMeetsIt) {
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    {
        auto first = machine.start(false);
        ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    }
    // Two engines in one process share the log, so an outage either of them meets must be written
    // once.
    auto history = machine.start(false);
    auto notebooks = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn", 3));

    // Each call fails only the next operation, so every try meets a different error before the
    // store becomes unreachable.
    cloud.failNextOperations(code::serviceUnavailable, std::nullopt, 1);
    EXPECT_THROW(history->fetchChanges(), CloudError);
    cloud.failNextOperations(code::networkFailure, std::nullopt, 1);
    EXPECT_THROW(history->fetchChanges(), CloudError);
    cloud.setReachable(false);
    EXPECT_THROW(history->fetchChanges(), CloudError);
    EXPECT_THROW(notebooks->fetchChanges(), CloudError);
    cloud.setReachable(true);
    // Both engines must recover; only the first success writes the recovery line.
    for (SyncEngine* engine : {history.get(), notebooks.get()}) {
        bool fetched = false;
        for (int i = 0; i < 100 && !fetched; ++i) {
            try {
                engine->fetchChanges();
                fetched = true;
            } catch (const CloudError&) {
                clock.advance(5min);
                std::this_thread::sleep_for(20ms);
            }
        }
        ASSERT_TRUE(fetched);
    }

    std::stringstream log;
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    const auto count = [&text](const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("fetching the cloud changes of every zone failed: "), 1u) << text;
    EXPECT_EQ(count("fetching the cloud changes of every zone works again\n"), 1u) << text;
}

// A cloud.json that cannot be read names no store, yet sync is not off for want of one: the
// log holds its problem, and no line that says no store is named.
TEST_F(SyncEngineTest, AMalformedCloudJsonIsLoggedAsItsProblemAlone) {
    Machine machine(cloud, clock);
    std::filesystem::create_directories(machine.configDirectory());
    // "backend" holds a number, so the file parses as JSON but does not name a store.
    std::ofstream(machine.configDirectory() / "cloud.json") << R"({"backend": 42})";
    auto engine = machine.start(false);
    try {
        engine->fetchChanges();
        ADD_FAILURE() << "fetched without a store";
    } catch (const CloudError& error) {
        // The thrown error names the file's problem.
        EXPECT_NE(std::string(error.what()).find("cloud.json must hold"), std::string::npos)
            << error.what();
    }

    std::stringstream log;
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    // The log line gives the full path of cloud.json together with its problem.
    EXPECT_NE(text.find("cloud sync is off: " +
                        (machine.configDirectory() / "cloud.json").string() + " must hold"),
              std::string::npos)
        << text;
    // Neither message about a missing or no longer named store may appear, because the file exists
    // and only its content is wrong.
    EXPECT_EQ(text.find("no cloud store is named"), std::string::npos) << text;
    EXPECT_EQ(text.find("is no longer named"), std::string::npos) << text;
}

TEST_F(SyncEngineTest, AnotherMachineWaitsForTheKeyFileAndStartsWhenItIsCopiedIn) {
    Machine first(cloud, clock, "machine-1");
    first.useBackend("memory:shared");
    // The first machine creates the account and key file, then sends one record that the second
    // machine must fetch later.
    auto firstEngine = first.start(true);
    ASSERT_TRUE(first.delegate.waitFor("accountChange signIn"));
    const auto account = *cloud.connect("shared")->account();
    const auto keyFile = keyFilePath(first.configDirectory(), account.identifier);
    firstEngine->state().add({PendingDatabaseChange::save(historyZone)});
    firstEngine->state().add({PendingRecordZoneChange::save(RecordID{"history-1", historyZone})});
    ASSERT_TRUE(first.delegate.waitFor("didSendChanges"));

    Machine second(cloud, clock, "machine-2");
    second.useBackend("memory:shared");
    auto secondEngine = second.start(true);
    // Without the key file the second machine cannot fetch and reports no event at all.
    EXPECT_THROW(secondEngine->fetchChanges(), CloudError);
    EXPECT_TRUE(second.delegate.log().empty());
    const auto copy = keyFilePath(second.configDirectory(), account.identifier);
    // The group-readable copy arrives whole under its final name, so the engine never sees it
    // with the owner-only mode that copy_file gives it first.
    const auto staged = copy.parent_path() / "staged-key";
    // copy_file, permissions and rename are done on a staged name, so the file appears under its
    // final name already group-readable.
    std::filesystem::copy_file(keyFile, staged);
    std::filesystem::permissions(
        staged, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    std::filesystem::rename(staged, copy);
    // While the key is group-readable the engine must not use it, so the log stays empty.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(second.delegate.log().empty()) << "a key others may read was used";
    // Making the file owner-only lets the engine pick it up with no further call, and it then
    // signs in and fetches the first machine's record.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_read);
    ASSERT_TRUE(second.delegate.waitFor("accountChange signIn"));
    ASSERT_TRUE(second.delegate.waitFor("fetchedRecordZoneChanges modifications=1 deletions=0"));
    // Compares only the first entry of the first machine's key directory with its own key file.
    EXPECT_EQ(std::filesystem::directory_iterator(keyFile.parent_path())->path(), keyFile)
        << "the first machine's key file stays as it was";

    // The log says that sync is off while the key may be read by others, and on again, once
    // each, after its mode was mended.
    std::stringstream log;
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    const auto off = text.find("may be read by other users and is not used");
    const auto on = text.find("cloud sync is on again\n");
    ASSERT_NE(off, std::string::npos) << text;
    ASSERT_NE(on, std::string::npos) << text;
    EXPECT_LT(off, on) << text;
    // Searching again after the first "on again" must find nothing, so the message appears once.
    EXPECT_EQ(text.find("cloud sync is on again", on + 1), std::string::npos) << text;
}

TEST_F(SyncEngineTest, ResumesFromItsSavedStateAndRenewsTheDeviceOnAnotherMachine) {
    Machine machine(cloud, clock);
    machine.useBackend("memory:shared");
    std::optional<StateSerialization> saved;
    {
        auto engine = machine.start(false);
        ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
        cloud.connect("shared")->saveZone(historyZone, "other");
        engine->fetchChanges();
        // The pending removal is published in a state update before the engine stops at the end of
        // the block.
        engine->state().add({PendingRecordZoneChange::remove(RecordID{"gone", historyZone})});
    }
    saved = machine.delegate.lastState();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pendingRecordZoneChanges.size(), 1u) << "a state update before stopping";
    // The saved state must survive a JSON round trip unchanged.
    EXPECT_EQ(StateSerialization::fromJSON(saved->toJSON()), *saved);

    machine.delegate.clear();
    {
        // Started from the saved state, the engine reports no account change and fetches nothing
        // new, and it keeps the pending change and the device.
        auto engine = machine.start(false, saved);
        engine->fetchChanges();
        EXPECT_EQ(engine->state().pendingRecordZoneChanges(), saved->pendingRecordZoneChanges);
    }
    EXPECT_EQ(machine.delegate.logOf({"account", "fetched"}), Lines{});
    EXPECT_EQ(machine.delegate.lastState()->device, saved->device);

    Machine elsewhere(cloud, clock, "machine-2");
    elsewhere.useBackend("memory:shared");
    const auto key = keyFilePath(machine.configDirectory(), *saved->account);
    // copy_file creates no parent directories, so the keys folder is made first.
    std::filesystem::create_directories(elsewhere.configDirectory() / "keys");
    std::filesystem::copy_file(key, keyFilePath(elsewhere.configDirectory(), *saved->account));
    {
        // Once it has fetched, the engine holds the account; a stop before its first look at
        // the account (a loaded machine) would publish no state at all.
        auto engine = elsewhere.start(false, saved);
        // Fetching makes the engine look at the account, so it publishes a state before it stops.
        engine->fetchChanges();
    }
    const auto renewed = elsewhere.delegate.lastState();
    ASSERT_TRUE(renewed);
    // The same saved state on another machine gets a new device identifier.
    EXPECT_NE(renewed->device.identifier, saved->device.identifier);
}

TEST(OrderedChangeSetTest, KeepsTheOrderOfAddingThroughRemovalsAndReadsOnlyWhatItIsAskedFor) {
    const auto change = [](const std::string& name) {
        return PendingRecordZoneChange::save(RecordID{name, historyZone});
    };
    const auto names = [](const std::vector<PendingRecordZoneChange>& changes) {
        Lines result;
        for (const auto& change : changes) {
            result.push_back(change.recordID.recordName);
        }
        return result;
    };
    OrderedChangeSet<PendingRecordZoneChange> set;
    // The second "b" in one call is ignored, and the call returns true because something new was
    // added.
    EXPECT_TRUE(set.add({change("a"), change("b"), change("c"), change("b"), change("d")}));
    EXPECT_FALSE(set.add({change("a")}));
    // Returns true because "b" was present; the unknown "x" is ignored. Removing "b" again returns
    // false.
    EXPECT_TRUE(set.remove({change("b"), change("x")}));
    EXPECT_FALSE(set.remove({change("b")}));
    EXPECT_TRUE(set.add({change("b")}));
    // The re-added "b" goes to the end rather than back to its old place.
    EXPECT_EQ(names(set.snapshot()), (Lines{"a", "c", "d", "b"}));
    EXPECT_EQ(set.size(), 4u);
    EXPECT_TRUE(set.contains(change("b")));
    EXPECT_FALSE(set.contains(change("x")));
    // first(n, filter) returns the first n changes that pass the filter, in order; nullptr applies
    // no filter. Skipping "c" gives "a" and "d". Asking for 10 of 4 returns all of them.
    EXPECT_EQ(names(set.first(2, nullptr)), (Lines{"a", "c"}));
    EXPECT_EQ(names(set.first(2,
                              [](const PendingRecordZoneChange& candidate) {
                                  return candidate.recordID.recordName != "c";
                              })),
              (Lines{"a", "d"}));
    EXPECT_EQ(names(set.first(10, nullptr)), names(set.snapshot()));
}

TEST(StateSerializationTest, RoundTripsExactlyAndRejectsOtherJSON) {
    StateSerialization state;
    state.account = "ACCOUNT";
    state.device = DeviceIdentity{"DEVICE", "abc", "/container"};
    state.databaseToken = 42;
    state.zoneTokens = {{"history", 3}, {"org.korvane.history.v2", 40}};
    state.pendingRecordZoneChanges = {
        PendingRecordZoneChange::save(RecordID{"b", historyZone}),
        PendingRecordZoneChange::remove(RecordID{"a", RecordZoneID{"history"}})};
    state.pendingDatabaseChanges = {PendingDatabaseChange::remove(RecordZoneID{"history"})};
    const auto text = state.toJSON();
    // Decoding must give back an equal state, and encoding it again must give back the same text.
    EXPECT_EQ(StateSerialization::fromJSON(text), state);
    EXPECT_EQ(StateSerialization::fromJSON(text).toJSON(), text);
    // An empty default state also round-trips.
    EXPECT_EQ(StateSerialization::fromJSON(StateSerialization{}.toJSON()), StateSerialization{});

    auto extra = nlohmann::json::parse(text);
    extra["more"] = 1;
    auto missing = nlohmann::json::parse(text);
    missing.erase("zoneTokens");
    auto wrongKind = nlohmann::json::parse(text);
    wrongKind["pendingRecordZoneChanges"][0]["kind"] = "move";
    auto wrongType = nlohmann::json::parse(text);
    wrongType["databaseToken"] = "42";
    // Each input must be rejected: empty text, an array, an empty object, null, another format, an
    // extra key, a missing key, an unknown change kind, a token given as a string, and the text
    // cut short by its final character.
    for (const std::string& foreign : std::vector<std::string>{
             "", "[]", "{}", "null", R"({"format": "other"})", extra.dump(), missing.dump(),
             wrongKind.dump(), wrongType.dump(), text.substr(0, text.size() - 1)}) {
        EXPECT_THROW(StateSerialization::fromJSON(foreign), StateDecodingError) << foreign;
    }
}

}  // namespace
}  // namespace korvane::cloud
