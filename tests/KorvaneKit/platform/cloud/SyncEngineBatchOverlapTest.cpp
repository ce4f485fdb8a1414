// A send reads the next batch while the store saves the one before it; what goes out, in
// which order, and what a failure leaves must be as if each batch waited for the last.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "EngineTestSupport.h"
#include "KorvaneKit/platform/cloud/SyncEngine.h"

namespace korvane::cloud {
namespace {

using testing::historyZone;
using testing::Machine;
using Lines = std::vector<std::string>;

std::string nameOf(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "history-%04d", index);
    return name;
}

std::vector<PendingRecordZoneChange> saves(int from, int to) {
    std::vector<PendingRecordZoneChange> changes;
    for (int i = from; i < to; ++i) {
        changes.push_back(PendingRecordZoneChange::save(RecordID{nameOf(i), historyZone}));
    }
    return changes;
}

// "a..b" for a run of record names: the numbers of the first and the last.
std::string span(const std::string& first, const std::string& last) {
    return first.substr(8) + ".." + last.substr(8);
}

// The engine thread's steps, condensed: "send" for the start of a send, "read a..b" for the
// records one batch was built from, "sent a..b saved=n failed=m" for each sent batch of
// records, "zone saved" for a sent zone.
class Steps {
  public:
    explicit Steps(Machine& machine, std::function<void(const SyncEvent&, SyncEngine&)> also = {})
        : also_(std::move(also)) {
        machine.delegate.onBatchRequest = [this] { endRead(); };
        machine.delegate.provide = [this](const RecordID& id) -> std::optional<Record> {
            reading_.push_back(id.recordName);
            return Record{.recordType = "history_encrypted",
                          .recordID = id,
                          .encryptedValues = {{"cmd", id.recordName}}};
        };
        machine.delegate.onEvent = [this](const SyncEvent& event, SyncEngine& engine) {
            endRead();
            if (std::holds_alternative<event::WillSendChanges>(event)) {
                lines_.push_back("send");
            } else if (const auto* sent = std::get_if<event::SentRecordZoneChanges>(&event)) {
                Lines names;
                for (const auto& record : sent->savedRecords) {
                    names.push_back(record.recordID.recordName);
                    everySaved_.push_back(record.recordID.recordName);
                }
                for (const auto& failure : sent->failedRecordSaves) {
                    names.push_back(failure.record.recordID.recordName);
                }
                std::sort(names.begin(), names.end());
                lines_.push_back("sent " + span(names.front(), names.back()) +
                                 " saved=" + std::to_string(sent->savedRecords.size()) +
                                 " failed=" + std::to_string(sent->failedRecordSaves.size()));
            } else if (const auto* zones = std::get_if<event::SentDatabaseChanges>(&event)) {
                if (!zones->savedZones.empty()) {
                    lines_.push_back("zone saved");
                }
            }
            if (also_) {
                also_(event, engine);
            }
        };
    }

    // Read after the send returned: the engine's thread is done with them.
    Lines lines() {
        endRead();
        return lines_;
    }
    const Lines& everySaved() const { return everySaved_; }

  private:
    void endRead() {
        if (!reading_.empty()) {
            lines_.push_back("read " + span(reading_.front(), reading_.back()));
            reading_.clear();
        }
    }

    std::function<void(const SyncEvent&, SyncEngine&)> also_;
    Lines reading_;
    Lines lines_;
    Lines everySaved_;
};

class SyncEngineBatchOverlapTest : public ::testing::Test {
  protected:
    // The names of the records the store holds in the history zone.
    Lines stored(const std::string& store) {
        Lines names;
        for (const auto& record : testing::storedRecords(cloud, *signedIn, historyZone, store)) {
            names.push_back(record.recordID.recordName);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static Lines names(int from, int to) {
        Lines result;
        for (int i = from; i < to; ++i) {
            result.push_back(nameOf(i));
        }
        return result;
    }

    // The machine's engine, signed in to the store "shared", whose history zone exists.
    std::unique_ptr<SyncEngine> startOnSharedStore(Machine& machine) {
        auto engine = machine.start(false);
        EXPECT_TRUE(machine.delegate.waitFor("accountChange signIn"));
        cloud.connect("shared")->saveZone(historyZone, "setup");
        return engine;
    }

    // The name under which the store keeps a record.
    RecordID inStore(const std::string& name) {
        return testing::storedID(cloud, *signedIn, RecordID{name, historyZone});
    }

    ManualClock clock;
    InMemoryCloud cloud{clock};
    // The test's machine, whose key reads the store.
    const Machine* signedIn = nullptr;
};

TEST_F(SyncEngineBatchOverlapTest, ReadsTheNextBatchDuringTheSaveAndSendsEveryBatchInOrder) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:shared");
    Steps steps(machine);
    auto engine = startOnSharedStore(machine);

    engine->state().add(saves(0, 1000));
    engine->sendChanges();

    // The second batch is read before the first one's sent event, yet each batch goes out
    // after the event of the one before it.
    EXPECT_EQ(steps.lines(),
              (Lines{"send", "read 0000..0399", "read 0400..0799",
                     "sent 0000..0399 saved=400 failed=0", "read 0800..0999",
                     "sent 0400..0799 saved=400 failed=0", "sent 0800..0999 saved=200 failed=0"}));
    EXPECT_EQ(steps.everySaved(), names(0, 1000));
    EXPECT_EQ(stored("shared"), names(0, 1000));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
}

TEST_F(SyncEngineBatchOverlapTest, ATransientFailureEndsTheSendBeforeTheBatchAlreadyRead) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:shared");
    Steps steps(machine);
    auto engine = startOnSharedStore(machine);
    cloud.failRecord(inStore(nameOf(5)), code::networkFailure);

    engine->state().add(saves(0, 1000));
    engine->sendChanges();

    // The transient failure ends the send: the batch read during the failed save is not sent
    // in it. The explicit send goes on with a new send, which reads that batch again.
    EXPECT_EQ(steps.lines(), (Lines{"send", "read 0000..0399", "read 0400..0799",
                                    "sent 0000..0399 saved=399 failed=1", "send", "read 0400..0799",
                                    "read 0800..0999", "sent 0400..0799 saved=400 failed=0",
                                    "sent 0800..0999 saved=200 failed=0"}));
    // The failed record is reported as failed only: the delegate has nothing to mark for it,
    // and it waits for its back-off.
    Lines everyOther = names(0, 1000);
    std::erase(everyOther, nameOf(5));
    EXPECT_EQ(steps.everySaved(), everyOther);
    EXPECT_EQ(stored("shared"), everyOther);
    EXPECT_EQ(engine->state().pendingRecordZoneChanges(),
              std::vector{PendingRecordZoneChange::save({nameOf(5), historyZone})});

    clock.advance(std::chrono::seconds(1));
    engine->sendChanges();
    EXPECT_EQ(stored("shared"), names(0, 1000));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
}

TEST_F(SyncEngineBatchOverlapTest, AZoneChangeThatCameUpGoesBeforeTheBatchAlreadyRead) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:fresh");
    // As the history engine does: a missing zone is saved again with its records.
    Steps steps(machine, [](const SyncEvent& event, SyncEngine& engine) {
        const auto* sent = std::get_if<event::SentRecordZoneChanges>(&event);
        if (sent == nullptr || sent->failedRecordSaves.empty()) {
            return;
        }
        for (const auto& failure : sent->failedRecordSaves) {
            engine.state().add({PendingRecordZoneChange::save(failure.record.recordID)});
        }
        engine.state().add({PendingDatabaseChange::save(historyZone)});
    });
    auto engine = machine.start(false);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));

    engine->state().add(saves(0, 800));
    engine->sendChanges();

    // The batch read while the zone was missing waits for the zone's save and is read again.
    // The records whose saves failed were tried in this send; the next one sends them.
    EXPECT_EQ(steps.lines(), (Lines{"send", "read 0000..0399", "read 0400..0799",
                                    "sent 0000..0399 saved=0 failed=400", "zone saved",
                                    "read 0400..0799", "sent 0400..0799 saved=400 failed=0", "send",
                                    "read 0000..0399", "sent 0000..0399 saved=400 failed=0"}));
    EXPECT_EQ(stored("fresh"), names(0, 800));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
    EXPECT_TRUE(engine->state().pendingDatabaseChanges().empty());
}

// The agent stops (SIGTERM) during the upload of a whole history: the send ends after the
// batch in flight, whose sent event still comes, instead of going on with every pending
// change; the rest stays pending, in the last state update, for the next start.
TEST_F(SyncEngineBatchOverlapTest, AStopEndsTheSendAfterTheBatchInFlight) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:shared");
    machine.saveHold = std::make_shared<testing::SaveHold>(2);
    Steps steps(machine);
    auto engine = machine.start(true);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    cloud.connect("shared")->saveZone(historyZone, "setup");

    engine->state().add(saves(0, 1000));
    ASSERT_TRUE(machine.saveHold->waitUntilHeld());
    engine.reset();

    EXPECT_EQ(steps.lines(), (Lines{"send", "read 0000..0399", "read 0400..0799",
                                    "sent 0000..0399 saved=400 failed=0", "read 0800..0999",
                                    "sent 0400..0799 saved=400 failed=0"}));
    EXPECT_EQ(stored("shared"), names(0, 800));
    const auto state = machine.delegate.lastState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->pendingRecordZoneChanges, saves(800, 1000));
}

// A record whose values cannot be encoded (text that is not UTF-8) fails alone, as a
// non-transient failure, instead of ending the send with its batch still pending: the next
// queueing would otherwise never come, and every upload would wait behind it.
TEST_F(SyncEngineBatchOverlapTest, ARecordThatCannotBeSealedFailsAloneAndTheSendGoesOn) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:shared");
    Steps steps(machine);
    machine.delegate.provide = [](const RecordID& id) -> std::optional<Record> {
        const std::string cmd =
            id.recordName == nameOf(5) ? std::string("ls \xff\xfe") : id.recordName;
        return Record{
            .recordType = "history_encrypted", .recordID = id, .encryptedValues = {{"cmd", cmd}}};
    };
    auto engine = startOnSharedStore(machine);

    engine->state().add(saves(0, 800));
    engine->sendChanges();

    const auto sent = machine.delegate.events();
    std::vector<event::FailedRecordSave> failures;
    for (const auto& event : sent) {
        if (const auto* batch = std::get_if<event::SentRecordZoneChanges>(&event)) {
            failures.insert(failures.end(), batch->failedRecordSaves.begin(),
                            batch->failedRecordSaves.end());
        }
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].record.recordID.recordName, nameOf(5));
    EXPECT_EQ(failures[0].error.code(), code::internalError);
    Lines everyOther = names(0, 800);
    std::erase(everyOther, nameOf(5));
    EXPECT_EQ(stored("shared"), everyOther);
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
}

// A send that ends with an exception (here the delegate's; a thread the system refuses is
// another) leaves its changes pending, and populating the queue waits for them: the engine
// itself must send again, after a wait that grows while the failures go on, or nothing would
// ever be uploaded again.
TEST_F(SyncEngineBatchOverlapTest, ASendThatThrowsIsTriedAgainAfterAWait) {
    Machine machine(cloud, clock);
    signedIn = &machine;
    machine.useBackend("memory:shared");
    std::atomic<int> requests = 0;
    machine.delegate.onBatchRequest = [&] {
        if (++requests <= 2) {
            throw std::runtime_error("the delegate failed");
        }
    };
    auto engine = machine.start(true);
    ASSERT_TRUE(machine.delegate.waitFor("accountChange signIn"));
    cloud.connect("shared")->saveZone(historyZone, "setup");

    engine->state().add(saves(0, 10));
    // The failed send still ends as a send does.
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges"));
    EXPECT_EQ(stored("shared"), Lines{});
    EXPECT_EQ(engine->state().pendingRecordZoneChanges(), saves(0, 10));

    // The second failure waits twice as long: after one more second nothing is sent.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 2));
    clock.advance(std::chrono::seconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(stored("shared"), Lines{});

    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(machine.delegate.waitFor("didSendChanges", 3));
    EXPECT_EQ(stored("shared"), names(0, 10));
    EXPECT_TRUE(engine->state().pendingRecordZoneChanges().empty());
}

}  // namespace
}  // namespace korvane::cloud
