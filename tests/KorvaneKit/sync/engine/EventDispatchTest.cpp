/*
 * Tests how KorvaneSyncEngine handles the cloud sync engine's events, using the SyncEngineTest
 * fixture's database, notifications, clock and engine log. A fetch is announced by "started" and
 * "finished" notifications. Only after the finish does the engine queue rows waiting for upload,
 * or, with nothing left to upload, the old zone's deletion. Events without a handler are only
 * logged. A sent batch marks its rows uploaded and queues more. Account changes store the
 * signed-in user and pause uploads when a different user signs in or accounts are switched; the
 * pause drops pending saves but keeps deletions.
 */
#include <gtest/gtest.h>

#include "SyncEngineTestSupport.h"

namespace korvane {
namespace {

using Changes = std::vector<cloud::PendingRecordZoneChange>;
using Type = cloud::event::AccountChange::Type;

class EventDispatchTest : public testing::SyncEngineTest {
  protected:
    static bool hasSaves(const Changes& changes) {
        return std::ranges::any_of(changes, [](const auto& change) {
            return change.kind == cloud::PendingRecordZoneChange::Kind::saveRecord;
        });
    }
    // Builds an account change, turning each user name into a user record ID, or nullopt where no
    // name is given.
    static cloud::event::AccountChange change(Type type, std::optional<std::string> previous,
                                              std::optional<std::string> current) {
        auto user = [](const std::optional<std::string>& name) -> std::optional<cloud::RecordID> {
            if (!name) {
                return std::nullopt;
            }
            return cloud::userRecordID(*name);
        };
        return {type, user(previous), user(current)};
    }
};

TEST_F(EventDispatchTest, AFetchIsAnnouncedAndItsEndPostedBeforeQueueingAndTheOldZoneStep) {
    std::vector<std::string> seen;
    // Set once the engine exists; the observer dereferences it only when "finished" is posted.
    cloud::SyncEngine* platform = nullptr;
    auto started =
        notifications.addObserver("syncengine.sync.started", [&] { seen.push_back("started"); });
    auto finished = notifications.addObserver("syncengine.sync.finished", [&] {
        seen.push_back("finished");
        // Nothing is queued yet, neither rows nor the old zone's deletion.
        EXPECT_TRUE(platform->state().pendingRecordZoneChanges().empty());
        EXPECT_TRUE(platform->state().pendingDatabaseChanges().empty());
    });
    insertRows(1);
    auto engine = makeEngine();
    platform = &engine->syncEngine();

    // The start of a fetch posts "started" only.
    engine->handleEvent(cloud::event::WillFetchChanges{}, *platform);
    EXPECT_EQ(seen, std::vector<std::string>{"started"});
    engine->handleEvent(cloud::event::DidFetchChanges{}, *platform);
    EXPECT_EQ(seen, (std::vector<std::string>{"started", "finished"}));
    // After the finish, the single waiting row is queued as a save.
    EXPECT_EQ(platform->state().pendingRecordZoneChanges(), Changes{save("row-0001")});

    // With nothing left to upload, the end of a fetch deletes the old zone, after the post.
    clearPending(*platform);
    // With every row uploaded, the next finish posts again and then queues the removal of the old
    // zone.
    markAllUploaded();
    engine->handleEvent(cloud::event::DidFetchChanges{}, *platform);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(platform->state().pendingDatabaseChanges(),
              std::vector{cloud::PendingDatabaseChange::remove(KorvaneSyncEngine::oldZoneID())});
}

TEST_F(EventDispatchTest, EventsWithoutAHandlerLeaveNoTrace) {
    insertRows(1);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    std::vector<std::string> seen;
    auto started =
        notifications.addObserver("syncengine.sync.started", [&] { seen.push_back("started"); });
    auto finished =
        notifications.addObserver("syncengine.sync.finished", [&] { seen.push_back("finished"); });
    // A snapshot taken to show that these events change no setting.
    const auto settings = dataService->execute("SELECT * FROM settings").rows;

    engine->handleEvent(cloud::event::WillFetchRecordZoneChanges{KorvaneSyncEngine::zoneID()},
                        platform);
    engine->handleEvent(cloud::event::DidFetchRecordZoneChanges{KorvaneSyncEngine::zoneID(), {}},
                        platform);
    engine->handleEvent(cloud::event::WillSendChanges{}, platform);
    engine->handleEvent(cloud::event::DidSendChanges{}, platform);

    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(platform.state().pendingRecordZoneChanges().empty());
    EXPECT_TRUE(platform.state().pendingDatabaseChanges().empty());
    EXPECT_EQ(dataService->execute("SELECT * FROM settings").rows, settings);
    // Each of the four events is logged once, with its description redacted.
    EXPECT_EQ(testing::occurrences(engineLog(), "handling event <private>\n"), 4u);
}

TEST_F(EventDispatchTest, ASentBatchIsBookedAndTheNextRowsQueued) {
    insertRows(2);
    auto engine = makeEngine();
    auto& platform = engine->syncEngine();
    // Records the old zone as deleted, so that the expected pending changes hold only the row
    // save.
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    cloud::event::SentRecordZoneChanges sent;
    sent.savedRecords = {cloud::Record{.recordType = "history_encrypted",
                                       .recordID = newZone("row-0002"),
                                       .modificationDate = clock.now()}};

    // The saved record marks row-0002 uploaded, and the next row, row-0001, is queued.
    engine->handleEvent(sent, platform);

    EXPECT_TRUE(uploadMark(*dataService, "row-0002"));
    EXPECT_EQ(platform.state().pendingRecordZoneChanges(), Changes{save("row-0001")});
}

TEST_F(EventDispatchTest, AccountChangesStoreTheUserAndPauseOnlyForAnotherAccount) {
    struct Case {
        std::string name;
        std::optional<std::string> storedUser;
        std::vector<cloud::event::AccountChange> events;
        std::string user;
        bool paused;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"first sign-in",
         std::nullopt,
         {change(Type::signIn, std::nullopt, "U")},
         "U",
         false,
         "signed in to the cloud store"},
        {"the stored user after a sign-out",
         "U",
         {change(Type::signOut, "U", std::nullopt), change(Type::signIn, std::nullopt, "U")},
         "U",
         false,
         "signed out of the cloud store"},
        {"another user",
         "U",
         {change(Type::signIn, std::nullopt, "V")},
         "V",
         true,
         "signed in to a different account of the cloud store"},
        {"another user after a sign-out",
         "U",
         {change(Type::signOut, "U", std::nullopt), change(Type::signIn, std::nullopt, "V")},
         "V",
         true,
         "signed in to a different account of the cloud store"},
        {"a switch to the stored user",
         "U",
         {change(Type::switchAccounts, "V", "U")},
         "U",
         true,
         "switched to a different account of the cloud store"},
    };
    // Four rows, two of them tombstones; without pending changes these are queued as deletions.
    insertRows(4, 2);  // row-0002 and row-0004 are tombstones
    dataService->saveSettingNumber("icloud.oldZoneDeleted.v1", 1);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts with only the old-zone setting, so no stored user or pause carries over
        // from the previous case.
        dataService->execute("DELETE FROM settings WHERE key <> 'icloud.oldZoneDeleted.v1'");
        if (test.storedUser) {
            dataService->saveSettingText("icloud.accountUser", *test.storedUser);
        }
        // The engine log accumulates across cases, so each check compares counts before and after.
        const size_t different = testing::occurrences(
            engineLog(), "signed in to a different account of the cloud store");
        const size_t lines = testing::occurrences(engineLog(), test.line + "\n");
        const std::string pauseLine =
            "uploads are paused after the change of account (deletions still go) until you "
            "resume them: “Upload History to This Account” in Korvane's Preferences\n";
        const size_t pauses = testing::occurrences(engineLog(), pauseLine);
        auto engine = makeEngine();
        auto& platform = engine->syncEngine();
        // A pending save and a pending deletion exist before the events arrive.
        platform.state().add({save("x"), deletion(newZone("y"))});

        for (const auto& event : test.events) {
            engine->handleEvent(event, platform);
        }

        EXPECT_EQ(dataService->getSettingText("icloud.accountUser"), test.user);
        EXPECT_EQ(dataService->getSettingNumber("icloud.uploadsPausedByAccountChange"),
                  test.paused ? std::optional<int64_t>(1) : std::nullopt);
        EXPECT_EQ(testing::occurrences(engineLog(), test.line + "\n"), lines + 1);
        // Also where no application shows the pause, its log says how to end it.
        EXPECT_EQ(testing::occurrences(engineLog(), pauseLine), pauses + (test.paused ? 1 : 0));
        // The "different account" line comes only from a sign-in by another user; a switch logs
        // its own line.
        EXPECT_EQ(testing::occurrences(engineLog(),
                                       "signed in to a different account of the cloud store"),
                  different +
                      (test.line == "signed in to a different account of the cloud store" ? 1 : 0));
        const auto pending = platform.state().pendingRecordZoneChanges();
        if (test.paused) {
            // Pending saves dropped, deletions kept (which then stop the queueing).
            EXPECT_EQ(pending, Changes{deletion(newZone("y"))});
        } else {
            // The pending changes stop the queueing after the sign-in.
            EXPECT_EQ(pending, (Changes{save("x"), deletion(newZone("y"))}));
        }
    }

    // Without pending changes, a first sign-in queues the waiting rows.
    dataService->execute("DELETE FROM settings WHERE key <> 'icloud.oldZoneDeleted.v1'");
    auto engine = makeEngine();
    engine->handleEvent(change(Type::signIn, std::nullopt, "U"), engine->syncEngine());
    // Tombstone deletions come first, then saves, each group in descending row order.
    EXPECT_EQ(engine->syncEngine().state().pendingRecordZoneChanges(),
              (Changes{deletion(newZone("row-0004")), deletion(newZone("row-0002")),
                       save("row-0003"), save("row-0001")}));
}

TEST_F(EventDispatchTest, AnUnreadableStoredUserCountsAsAFirstSignIn) {
    auto engine = makeEngine();
    // Dropping the settings table makes the stored user unreadable.
    dataService->execute("DROP TABLE settings");

    engine->handleAccountChange(change(Type::signIn, std::nullopt, "V"), engine->syncEngine());

    const std::string log = engineLog();
    EXPECT_EQ(testing::occurrences(log, "signed in to the cloud store\n"), 1u);
    // The failed save is logged once, and "different" appears nowhere: the sign-in is handled as a
    // first sign-in, without a pause.
    EXPECT_EQ(testing::occurrences(log, "failed to save the cloud store's user. "), 1u);
    EXPECT_EQ(testing::occurrences(log, "different"), 0u);
}

}  // namespace
}  // namespace korvane
