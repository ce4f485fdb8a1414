#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ImportBatch.h"
#include "KorvaneKit/storage/Transactions.h"
#include "KorvaneKit/support/Date.h"
#include "support/Process.h"
#include "support/SpawnedProcess.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;

namespace {

// A write of ours that commits transaction after transaction, here without any pause between
// them and without the checkpoints that would otherwise follow some commits, so that a writer
// waiting for the lock finds it free only if the writer lets it in, as on a machine too busy
// for the waiting writer to ask in the moments the lock is free. Runs until `goOn` says to
// stop; calls `committed` after each commit.
struct RepeatedWriter {
    const char* name;
    std::function<void(DataService&, const std::function<bool()>& goOn,
                       const std::function<void()>& committed)>
        run;
};

void PrintTo(const RepeatedWriter& writer, std::ostream* out) {
    *out << writer.name;
}

HistoryItem importedRow(int64_t number) {
    return HistoryItem::recorded("make target-" + std::to_string(number), "bash", "listing", number,
                                 dateFromSecondsSince1970(1'600'000'000 + number), std::nullopt,
                                 std::nullopt, "/src", "/src", "ann", "desk");
}

const RepeatedWriter repeatedWriters[] = {
    {"AnImport",
     [](DataService& service, const std::function<bool()>& goOn,
        const std::function<void()>& committed) {
         ImportBatch batch(service, 0ms);
         for (int64_t number = 1; goOn(); ++number) {
             batch.add(importedRow(number));
             if (number % ImportBatch::rowsPerCommit == 0) {
                 committed();
             }
         }
         batch.finish();
     }},
    {"ALongWriteSplitIntoParts",
     [](DataService& service, const std::function<bool()>& goOn,
        const std::function<void()>& committed) {
         service.execute("CREATE TABLE filler(value BLOB)");
         WriteTransaction transaction(service.database());
         while (goOn()) {
             service.execute(
                 "WITH RECURSIVE counter(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM counter "
                 "WHERE i < 500000) INSERT INTO filler SELECT randomblob(64) FROM counter");
             service.execute("DELETE FROM filler");
             transaction.commitAndContinue(0ms);
             committed();
         }
         transaction.commit();
     }},
};

class RecordBetweenBulkWritesTest : public ::testing::TestWithParam<RepeatedWriter> {
  protected:
    TemporaryContainer container;
    TemporaryDirectory scratch;
};

}  // namespace

// A command recorded while another process writes batch after batch is stored while that
// write goes on: the recording is not left waiting until it gives up, and the command is not
// lost.
TEST_P(RecordBetweenBulkWritesTest, TheRecordedCommandGetsInWhileTheWriterGoesOn) {
    DataService service;
    service.execute("PRAGMA wal_autocheckpoint = 0");
    std::atomic<bool> recordEnded{false};
    std::atomic<int> commits{0};
    std::exception_ptr writerFailure;
    std::thread writer([&] {
        try {
            GetParam().run(
                service, [&] { return !recordEnded.load(); }, [&] { commits.fetch_add(1); });
        } catch (...) {
            writerFailure = std::current_exception();
            commits.store(-1);
        }
    });
    // The record starts once the writer is in its stride, holding the lock most of the time.
    while (commits.load() == 0) {
        std::this_thread::sleep_for(1ms);
    }
    int status = -1;
    std::string standardError;
    if (commits.load() > 0) {
        const auto input = scratch.path() / "command";
        std::ofstream(input) << "git push\n";
        SpawnedProcess record({builtProgram("kovo").string(), "record", "--shell", "zsh",
                               "--session", "S1", "--number", "4", "--start", "1700000000"},
                              input, scratch.path() / "record");
        status = record.wait();
        standardError = record.standardError();
    }
    recordEnded = true;
    writer.join();
    if (writerFailure) {
        std::rethrow_exception(writerFailure);
    }

    EXPECT_EQ(status, 0) << standardError;
    const auto stored = service.execute("SELECT cmd FROM history WHERE sessionId = 'S1'").rows;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().front().text(), "git push");
}

INSTANTIATE_TEST_SUITE_P(Writers, RecordBetweenBulkWritesTest, ::testing::ValuesIn(repeatedWriters),
                         [](const auto& info) { return std::string(info.param.name); });
