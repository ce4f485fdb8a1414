#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/ImportBatch.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

HistoryItem numbered(int n) {
    return HistoryItem::recorded("make target-" + std::to_string(n), "zsh", "S", n,
                                 dateFromSecondsSince1970(1'600'000'000 + n), 0, 0, "/src", "/src",
                                 "u", "h");
}

int64_t count(DataService& service) {
    return service.execute("SELECT count(*) FROM history").rows.at(0).at(0).number().value_or(-1);
}

// A service whose waits and posts stay in memory (the log goes to the same container).
struct ServiceOnMemoryEnv {
    TemporaryContainer folder;
    InMemoryEnv env{folder.path()};
    DataService service{env};
};

// Each batch of 10,000 rows is committed, announced, and followed by a pause without the
// lock; the end commits the rest and announces it once more. The same listing imported again
// stores nothing, and checking its rows takes as long as storing them: the lock is left free
// after every 10,000 rows all the same, without announcing a change that did not happen.
TEST(ImportBatch, CommitsAnnouncesAndPausesAfterEveryTenThousandRows) {
    ServiceOnMemoryEnv fixture;
    {
        ImportBatch batch(fixture.service, 50ms);
        for (int n = 1; n <= 25'000; ++n) {
            EXPECT_TRUE(batch.add(numbered(n)));
            if (n == 10'000) {
                EXPECT_EQ(batch.pendingRows(), 0);
            }
            if (n == 10'000 || n == 20'000) {
                EXPECT_FALSE(fixture.service.database().connection().isInTransaction());
            }
        }
        EXPECT_EQ(batch.pendingRows(), 5'000);
        batch.finish();

        EXPECT_EQ(batch.rows(), 25'000);
        EXPECT_EQ(count(fixture.service), 25'000);
        EXPECT_EQ(fixture.env.sleeps(), (std::vector<Env::Duration>{50ms, 50ms}));
        EXPECT_EQ(fixture.env.posts(),
                  std::vector<std::string>(3, ProcessNotification::historyChanged()));
        EXPECT_TRUE(std::filesystem::exists(fixture.folder.path() / "Korvane" / "db.sqlite"));
    }

    {
        ImportBatch again(fixture.service, 50ms);
        for (int n = 1; n <= 25'000; ++n) {
            EXPECT_FALSE(again.add(numbered(n)));
            if (n == 10'000 || n == 20'000) {
                EXPECT_FALSE(fixture.service.database().connection().isInTransaction());
            }
        }
        again.finish();
        EXPECT_EQ(again.rows(), 0);
    }
    EXPECT_EQ(count(fixture.service), 25'000);
    EXPECT_EQ(fixture.env.sleeps(), std::vector<Env::Duration>(4, 50ms));
    // Two marks and the end of the first pass; only the end of the second.
    EXPECT_EQ(fixture.env.posts(),
              std::vector<std::string>(4, ProcessNotification::historyChanged()));
}

// A batch given up before its end keeps what it committed and nothing else.
TEST(ImportBatch, UnfinishedBatchKeepsOnlyItsCommittedRows) {
    ServiceOnMemoryEnv fixture;
    {
        ImportBatch batch(fixture.service, 0ms);
        for (int n = 1; n <= 10'005; ++n) {
            batch.add(numbered(n));
        }
    }
    EXPECT_FALSE(fixture.service.database().connection().isInTransaction());
    EXPECT_EQ(count(fixture.service), 10'000);
}

}  // namespace
