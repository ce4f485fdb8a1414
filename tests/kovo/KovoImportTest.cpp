#include <gtest/gtest.h>
#include <limits.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "HistoryRows.h"
#include "ImportOutcomeLine.h"
#include "KorvaneKit/platform/Notify.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/ObjectID.h"
#include "kovo/Environment.h"
#include "kovo/ImportRowID.h"
#include "kovo/UnkeptStartTimes.h"
#include "support/Process.h"
#include "support/RedactionCases.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// A zsh extended-history listing of `count` commands numbered from 1.
std::string zshListing(int count) {
    std::string listing;
    for (int i = 1; i <= count; ++i) {
        listing += "  " + std::to_string(i) + "  " + std::to_string(1700000000 + i) +
                   "  0:01  make target" + std::to_string(i) + "\n";
    }
    return listing;
}

// Listing lines of `shell` ("bash" or "zsh"), numbered from `first`, all at `second`; entries
// enough to show the moment the shell read a history file without start times when the
// commands are followed by `filler` more.
std::string listingAt(const std::string& shell, int64_t second,
                      const std::vector<std::string>& commands, int first = 1, int filler = 0) {
    std::vector<std::string> all = commands;
    for (int i = 0; i < filler; ++i) {
        all.push_back("echo filler" + std::to_string(i));
    }
    std::string listing;
    for (const std::string& command : all) {
        listing += "    " + std::to_string(first++) + "  " + std::to_string(second) +
                   (shell == "zsh" ? "  0:00  " : " ") + command + "\n";
    }
    return listing;
}

// How many filler entries make `commands` entries of one second a reading time.
int fillerFor(size_t commands) {
    return static_cast<int>(kovo::readingTimeEntries) - static_cast<int>(commands);
}

int64_t rowCount() {
    DataService service;
    return service.execute("SELECT count(*) FROM history").rows[0][0].number().value_or(-1);
}

// Counts the history-changed posts made from the moment it is created, each one: the test
// reads the notification folder's events itself, opens as well as closes. A registration would
// see a burst of posts as fewer calls, and the kernel merges a close with an identical one
// still queued; an open between two closes keeps them apart.
class PostCounter {
  public:
    PostCounter() : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const auto folder = notify::notificationDirectory();
        std::filesystem::create_directories(folder);
        if (inotify_ < 0 ||
            ::inotify_add_watch(inotify_, folder.c_str(), IN_OPEN | IN_CLOSE_WRITE) < 0) {
            throw std::runtime_error("cannot watch " + folder.string());
        }
    }
    ~PostCounter() { ::close(inotify_); }
    PostCounter(const PostCounter&) = delete;
    PostCounter& operator=(const PostCounter&) = delete;

    // The posts made so far. A kovo that has ended made each of its posts before it did, so
    // they are all queued by then.
    int count() {
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t length; (length = ::read(inotify_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    throw std::runtime_error("the notification events overflowed");
                }
                if ((event->mask & IN_CLOSE_WRITE) != 0 && event->len > 0 &&
                    std::string_view(event->name) == ProcessNotification::historyChanged()) {
                    ++posts_;
                }
            }
        }
        return posts_;
    }

  private:
    int inotify_;
    int posts_ = 0;
};

class KovoImportTest : public ::testing::Test {
  protected:
    ProcessResult import(const std::string& shell, const std::string& listing) {
        return runKovo({"import", "--shell", shell}, {.standardInput = listing});
    }

    // Records `command` as the hook does: run `number` of `session`, started at `second`.
    void record(const std::string& shell, const std::string& session, int number, int64_t second,
                const std::string& command) {
        ASSERT_EQ(runKovo({"record", "--shell", shell, "--session", session, "--number",
                           std::to_string(number), "--start", std::to_string(second)},
                          {.standardInput = command})
                      .status,
                  0);
    }

    // Each stored command, with whether it kept a time.
    static std::multiset<std::pair<std::string, bool>> commandsAndTimes() {
        std::multiset<std::pair<std::string, bool>> rows;
        for (const auto& [id, row] : historyRows()) {
            rows.emplace(*row.cmd, row.timestamp.has_value());
        }
        return rows;
    }

    // Creates the database now, so that a test can change it before the import runs.
    void execute(const std::string& sql) { DataService().execute(sql); }

    // How the tool names the database before the reason of a failure it reports.
    std::string databaseNamed() const {
        return "Database “" + container.databasePath().string() + "”: ";
    }

    TemporaryContainer container;
};

}  // namespace

TEST_F(KovoImportTest, StoresEveryLineCommittingInBatchesAndAgainAddsNothing) {
    const std::string listing = zshListing(25'000);
    PostCounter posts;
    auto result = import("zsh", listing);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, importOutcomeLine(25'000));
    EXPECT_EQ(rowCount(), 25'000);
    // One post after each of the commits at 10,000 and 20,000 rows and one at the end.
    EXPECT_EQ(posts.count(), 3);

    const auto before = historyRows();
    result = import("zsh", listing);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(0, 25'000));
    EXPECT_EQ(historyRows(), before);

    // An entry whose command changed under the same identifier is kept beside its row.
    std::string edited = listing;
    edited.replace(edited.find("make target1\n"), 13, "make changed\n");
    result = import("zsh", edited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1, 24'999));
    EXPECT_EQ(rowCount(), 25'001);
}

// bash and zsh number their entries alike, so two listings can share a number and a second.
TEST_F(KovoImportTest, ListingsOfOtherShellsNeverReplaceEachOthersRows) {
    const std::string zsh = "    7  1700000049  0:00  echo from-zsh\n";
    const std::string bash = "    7  1700000049 echo from-bash\n";
    for (int round = 0; round < 2; ++round) {
        const std::string outcome = round == 0 ? importOutcomeLine(1) : importOutcomeLine(0, 1);
        ASSERT_EQ(import("zsh", zsh).standardError, outcome);
        ASSERT_EQ(import("bash", bash).standardError, outcome);
    }
    const auto rows = historyRows();
    ASSERT_EQ(rows.size(), 2u);
    const std::string id =
        kovo::importRowID(dateFromSecondsSince1970(1700000049), 7, kovo::hostName());
    EXPECT_EQ(rows.at(id).cmd, "echo from-zsh");
    EXPECT_EQ(rows.at(id).shell, "zsh");
    EXPECT_EQ(rows.at(DataService().derivedHistoryID(id, "echo from-bash")).shell, "bash");
}

// The same command with the same number and second in two shells' listings is two entries.
TEST_F(KovoImportTest, AnotherShellsIdenticalEntryNeverReplacesARow) {
    const std::string zsh = "    7  1700000049  0:05  make\n";
    const std::string bash = "    7  1700000049 make\n";
    for (int round = 0; round < 2; ++round) {
        const std::string outcome = round == 0 ? importOutcomeLine(1) : importOutcomeLine(0, 1);
        ASSERT_EQ(import("zsh", zsh).standardError, outcome);
        ASSERT_EQ(import("bash", bash).standardError, outcome);
    }
    std::multiset<std::pair<std::string, int64_t>> stored;
    for (const auto& [id, row] : historyRows()) {
        EXPECT_EQ(row.cmd, "make");
        stored.emplace(*row.shell, row.elapsed.value_or(-1));
    }
    EXPECT_EQ(stored, (std::multiset<std::pair<std::string, int64_t>>{{"zsh", 5}, {"bash", -1}}));
}

// Recording set up before the import (the usual order) already stored what the listing
// repeats; what no session recorded is still imported, repeats of one second included.
TEST_F(KovoImportTest, EntriesThatASessionRecordedAreNotStoredAgain) {
    const auto record = [](const std::string& command, const std::string& shell,
                           const std::string& start) {
        return runKovo({"record", "--shell", shell, "--session", "S", "--number", "3", "--start",
                        start},
                       {.standardInput = command})
            .status;
    };
    ASSERT_EQ(record("echo zsh-marker-42", "zsh", "1700000100.9"), 0);
    ASSERT_EQ(record("echo other-shell", "bash", "1700000101.2"), 0);
    const auto recorded = historyRows();

    const std::string listing =
        "    3  1700000100  0:00  echo zsh-marker-42\n"  // recorded
        "    4  1700000101  0:00  echo zsh-marker-42\n"  // a later second
        "    5  1700000101  0:00  echo other-shell\n"    // recorded by bash, not zsh
        "    6  1700000102  0:00  ls\n"
        "    7  1700000102  0:00  ls\n";
    for (int round = 0; round < 2; ++round) {
        const auto result = import("zsh", listing);
        ASSERT_EQ(result.status, 0);
        // The recorded entry counts as present from the start.
        ASSERT_EQ(result.standardError,
                  round == 0 ? importOutcomeLine(4, 1) : importOutcomeLine(0, 5));
    }
    auto rows = historyRows();
    for (const auto& [id, row] : recorded) {
        EXPECT_EQ(rows.at(id), row);
        rows.erase(id);
    }
    std::multiset<std::pair<std::string, int64_t>> imported;
    for (const auto& [id, row] : rows) {
        imported.emplace(*row.cmd, *row.histId);
    }
    EXPECT_EQ(imported,
              (std::multiset<std::pair<std::string, int64_t>>{
                  {"echo zsh-marker-42", 4}, {"echo other-shell", 5}, {"ls", 6}, {"ls", 7}}));
}

// A hook reads the clock a moment before or after the shell stamps the entry, so a record can
// start in the second next to the listed one; it holds that entry unless the listing shows the
// command in the record's own second too.
TEST_F(KovoImportTest, ARecordInTheSecondNextToAListedEntryHoldsIt) {
    const struct {
        const char* recordStart;
        std::vector<int64_t> listed;
        int64_t stored;
    } cases[] = {
        {"1700000100.9", {1700000101}, 0},
        {"1700000100.1", {1700000099}, 0},
        {"1700000100.5", {1700000100, 1700000101}, 1},
        {"1700000100.5", {1700000099, 1700000100}, 1},
        {"1700000100.5", {1700000102}, 1},
    };
    for (const auto& [recordStart, listed, stored] : cases) {
        TemporaryContainer own;
        ASSERT_EQ(runKovo({"record", "--shell", "fish", "--session", "S", "--number", "1",
                           "--start", recordStart},
                          {.standardInput = "echo near"})
                      .status,
                  0);
        std::string listing;
        for (const int64_t second : listed) {
            listing += std::to_string(second) + " echo near" + '\0';
        }
        const auto result = import("fish", listing);
        EXPECT_EQ(result.standardError,
                  importOutcomeLine(stored, static_cast<int64_t>(listed.size()) - stored))
            << recordStart << " " << listed.front();
    }
}

// A history file without start times lists the entries of earlier sessions at the second it
// was read: those that recording or an earlier import stored, with their times, are not stored
// again, as many as the history holds of each command.
TEST_F(KovoImportTest, ALaterListingWithoutTimesAddsNothingThatTheHistoryHolds) {
    for (const std::string shell : {"bash", "zsh"}) {
        for (const bool recorded : {true, false}) {
            TemporaryContainer own;
            const auto record = [&](const std::string& command, const std::string& start) {
                if (recorded) {
                    ASSERT_EQ(runKovo({"record", "--shell", shell, "--session", "S", "--number",
                                       "1", "--start", start},
                                      {.standardInput = command})
                                  .status,
                              0);
                }
            };
            const int filler = kovo::readingTimeEntries;
            // The first session: its history file, then what it typed, with times.
            record("echo typed1", "1797000100.2");
            const std::string first = listingAt(shell, 1797000000, {}, 1, filler) +
                                      listingAt(shell, 1797000100, {"echo typed1"}, filler + 1) +
                                      listingAt(shell, 1797000101, {"kovo import"}, filler + 2);
            ASSERT_EQ(import(shell, first).standardError,
                      importOutcomeLine(filler + (recorded ? 1 : 2), recorded ? 1 : 0))
                << shell;
            // The second session lists all of it at the second it read the file.
            record("echo typed2", "1797000300.4");
            std::vector<std::string> read;
            for (int i = 0; i < filler; ++i) {
                read.push_back("echo filler" + std::to_string(i));
            }
            read.insert(read.end(), {"echo typed1", "kovo import"});
            const std::string second = listingAt(shell, 1797000200, read, 1) +
                                       listingAt(shell, 1797000300, {"echo typed2"}, filler + 3) +
                                       listingAt(shell, 1797000301, {"kovo import"}, filler + 4);
            ASSERT_EQ(import(shell, second).standardError,
                      importOutcomeLine(recorded ? 1 : 2, filler + (recorded ? 3 : 2)))
                << shell << " " << recorded;
            ASSERT_EQ(import(shell, second).standardError, importOutcomeLine(0, filler + 4))
                << shell << " " << recorded;
            const auto runs = [](const std::string& command) {
                return DataService()
                    .execute("SELECT count(*) FROM history WHERE cmd = ?",
                             {DatabaseValue::fromString(command)})
                    .rows[0][0]
                    .number();
            };
            EXPECT_EQ(runs("echo typed1"), 1) << shell << " " << recorded;
            EXPECT_EQ(runs("kovo import"), 2) << shell << " " << recorded;
            EXPECT_EQ(runs("echo filler0"), 1) << shell << " " << recorded;
        }
    }
}

// Without kept start times, bash and zsh list their whole file at the second they read it:
// listings printed at different moments are the same history, and that second no date.
TEST_F(KovoImportTest, EntriesWithoutKeptStartTimesAreStoredOnceAndWithoutATime) {
    const std::vector<std::string> read{"echo one", "ls -l", "echo one"};
    const int filler = fillerFor(read.size());
    const auto bashListing = [&](int64_t second) {
        return listingAt("bash", second, read, 1, filler) +
               listingAt("bash", second + 3, {"kovo import"}, 1 + filler + 3);
    };
    const int entries = kovo::readingTimeEntries;
    ASSERT_EQ(import("bash", bashListing(1797000000)).standardError,
              importOutcomeLine(entries + 1));
    ASSERT_EQ(import("bash", bashListing(1797000007)).standardError, importOutcomeLine(1, entries));

    const auto stored =
        DataService().execute("SELECT cmd, \"timestamp\" IS NULL, histId FROM history ORDER BY id");
    ASSERT_EQ(stored.rows.size(), static_cast<size_t>(entries + 2));
    const std::string host = kovo::hostName();
    const auto unkeptID = [&](const std::string& command, int64_t number) {
        return DataService().derivedHistoryID(kovo::unkeptStartBaseRowID(number, host), command);
    };
    std::map<std::string, std::string> expected{
        {unkeptID("echo one", 1), "echo one"},
        {unkeptID("ls -l", 2), "ls -l"},
        {unkeptID("echo one", 3), "echo one"},
    };
    for (const auto& [id, cmd] : expected) {
        const auto row = DataService().execute(
            "SELECT cmd, \"timestamp\" FROM history WHERE id = ?", {DatabaseValue::fromString(id)});
        ASSERT_EQ(row.rows.size(), 1u) << cmd;
        EXPECT_EQ(row.rows[0][0].text(), cmd);
        EXPECT_TRUE(row.rows[0][1].isNull()) << cmd;
    }
    // Each run's own command kept its time.
    EXPECT_EQ(DataService()
                  .execute("SELECT count(*) FROM history WHERE cmd = 'kovo import' AND "
                           "\"timestamp\" IS NOT NULL")
                  .rows[0][0]
                  .number(),
              2);
}

// A few entries of one second are commands typed or pasted together, not a history file read
// without times: each keeps its second, also where sessions that appended to one file in turns
// list their runs out of order.
TEST_F(KovoImportTest, StartTimesThatAFewEntriesShareAreKept) {
    const struct {
        const char* shell;
        std::string listing;
    } cases[] = {
        {"bash",
         "    1  1767225600 cd ~/src\n    2  1767225600 git pull\n    3  1767225700 make\n"},
        {"zsh",
         "    1  1767225600  0:00  cd ~/src\n    2  1767225600  0:01  git pull\n"
         "    3  1767225700  0:09  make\n"},
        {"bash", "    1  600 a\n    2  700 b\n    3  700 c\n    4  650 d\n    5  800 e\n"},
        {"bash", listingAt("bash", 1767225600, {}, 1, fillerFor(1))},
    };
    for (const auto& [shell, listing] : cases) {
        TemporaryContainer own;
        const auto result = import(shell, listing);
        EXPECT_EQ(result.status, 0) << listing;
        std::map<int64_t, std::optional<int64_t>> stored;
        for (const auto& [id, row] : historyRows()) {
            stored.emplace(*row.histId, row.timestamp);
        }
        std::map<int64_t, std::optional<int64_t>> listed;
        for (size_t start = 0; start < listing.size();) {
            const size_t end = listing.find('\n', start);
            std::istringstream line(listing.substr(start, end - start));
            int64_t number = 0, second = 0;
            line >> number >> second;
            listed.emplace(number, second);
            start = end + 1;
        }
        EXPECT_EQ(stored, listed) << listing;
    }
}

// Earlier imports stored such entries at the second they were listed; the same listing
// imported again meets those rows instead of adding copies.
TEST_F(KovoImportTest, EntriesStoredAtTheirReadingTimeBeforeAreNotAddedAgain) {
    const std::string listing =
        listingAt("zsh", 1797000000, {"echo one", "echo two"}, 1, fillerFor(2));
    execute("SELECT 1");
    {
        DataService service;
        service.saveHistory(HistoryItem(
            kovo::importRowID(dateFromSecondsSince1970(1797000000), 1, kovo::hostName()), 1,
            "echo one", dateFromSecondsSince1970(1797000000), "", "", "ann", "box", std::nullopt,
            "", 0, "zsh"));
    }
    ASSERT_EQ(import("zsh", listing).standardError,
              importOutcomeLine(kovo::readingTimeEntries - 1, 1));
    const auto rows = historyRows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kovo::readingTimeEntries));
    EXPECT_EQ(rows.at(DataService().derivedHistoryID(
                          kovo::unkeptStartBaseRowID(2, kovo::hostName()), "echo two"))
                  .cmd,
              "echo two");
}

// An identifier derived from a command hashes the text as stored, with a key of the database:
// a secret that redaction removed cannot be tested against it, nor can anyone match a
// command to its identifier without the key. Rows that earlier versions stored under an
// unkeyed hash of the typed text are still met, so importing the listing again adds nothing.
TEST_F(KovoImportTest, IdentifiersDerivedFromCommandsHoldNothingOfWhatRedactionRemoved) {
    const std::string secret = "mysql -u root -pHunter2 prod";
    const std::string older = "echo imported-by-an-earlier-version";
    const int filler = fillerFor(2);
    const std::string listing = listingAt("bash", 1797000000, {secret, older}, 1, filler) +
                                listingAt("bash", 1797000005, {"kovo import"}, 3 + filler);
    const std::string base = kovo::unkeptStartBaseRowID(1, kovo::hostName());
    execute("SELECT 1");
    {
        DataService service;
        service.saveHistory(HistoryItem(
            ObjectID::unkeyedDerived(kovo::occurrenceBaseRowID(0, kovo::hostName()), older), 0,
            older, std::nullopt, "", "", "ann", "box", std::nullopt, "", 0, "bash"));
    }
    ASSERT_EQ(import("bash", listing).standardError, importOutcomeLine(2 + filler, 1));
    ASSERT_EQ(import("bash", listing).standardError, importOutcomeLine(0, 3 + filler));

    const auto stored = DataService().execute(
        "SELECT id, cmd FROM history WHERE \"timestamp\" IS NULL AND cmd <> ? AND cmd NOT LIKE "
        "'echo filler%'",
        {DatabaseValue::fromString(older)});
    ASSERT_EQ(stored.rows.size(), 1u);
    const std::string id = *stored.rows[0][0].text();
    const std::string redacted = *stored.rows[0][1].text();
    ASSERT_EQ(redacted.find("Hunter2"), std::string::npos) << redacted;
    EXPECT_EQ(id, DataService().derivedHistoryID(base, secret));
    EXPECT_NE(id, ObjectID::unkeyedDerived(base, secret));
    EXPECT_NE(id, ObjectID::unkeyedDerived(base, redacted));
    const auto key = DataService().getSettingText("history.derivedIDKey");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 64u);
    EXPECT_NE(id, ObjectID::derived(base, redacted, std::string(32, '\0')));
}

// The last entry reaches the mark: its commit is the last one, and the end has nothing left
// to commit (and no transaction that could fail to begin).
TEST_F(KovoImportTest, ListingEndingAtTheMarkCommitsThereAndAnnouncesOnceMore) {
    PostCounter posts;
    const auto result = import("zsh", zshListing(10'000));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(10'000));
    EXPECT_EQ(rowCount(), 10'000);
    EXPECT_EQ(posts.count(), 2);
}

TEST_F(KovoImportTest, HidesSecretsInEveryShellsSyntaxAndKeepsLookAlikesAsTyped) {
    const auto& cases = shellSyntaxRedactionCases();
    std::string listing;
    for (size_t i = 0; i < cases.size(); ++i) {
        listing += "  " + std::to_string(i + 1) + "  " + std::to_string(1700000000 + i) +
                   "  0:01  " + cases[i].command + "\n";
    }
    ASSERT_EQ(import("zsh", listing).status, 0);
    const auto stored = DataService().execute("SELECT cmd FROM history ORDER BY \"timestamp\"");
    ASSERT_EQ(stored.rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(*stored.rows[i][0].text(), cases[i].stored) << cases[i].command;
    }
}

TEST_F(KovoImportTest, EmptyInputOpensNothing) {
    PostCounter posts;
    const auto result = import("bash", "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "kovo did not received any data\n");
    EXPECT_FALSE(std::filesystem::exists(container.databasePath()));
    EXPECT_EQ(posts.count(), 0);
}

TEST_F(KovoImportTest, NothingToStoreStillCommitsAndAnnouncesOnce) {
    PostCounter posts;
    const auto result = import("bash", "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError,
              "line 1: kovo could not parse inserted string - \n" + importOutcomeLine(0, 0, 1));
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(posts.count(), 1);
}

TEST_F(KovoImportTest, ExcludedEntriesLeaveNoTraceAndUseNoFishIndex) {
    DataService().saveHistoryExcludeExpression("secret");
    const auto result = import("fish",
                               "100 ls\0"
                               "101 echo secret\0"
                               "102 pwd\0"s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(2, 0, 0, 0, 1));
    const auto rows = historyRows();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(kovo::importRowID(dateFromSecondsSince1970(102), 1, kovo::hostName())).cmd,
              "pwd");
}

// The closing line accounts for every entry, the excluded ones too.
TEST_F(KovoImportTest, TheClosingLineCountsTheExcludedEntries) {
    DataService().saveHistoryExcludeExpression("^ls");
    const auto result =
        import("bash", "    1  1700000001 ls\n    2  1700000002 make\n    3  1700000003 ls -la\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError,
              "1 entry stored, 0 already present, 0 unreadable, 0 could not "
              "be stored, 2 excluded by your history exclusion expression\n");
}

TEST_F(KovoImportTest, ARefusedRowIsReportedAndUsesUpItsFishIndex) {
    execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON history WHEN NEW.cmd = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto result = import("fish",
                               "100 ls\n\0"
                               "101 boom\n\0"
                               "102 pwd\n\0"s);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standardError,
              "line 2: kovo could not insert history line 101 boom\nError: " + databaseNamed() +
                  "refused. " + importOutcomeLine(2, 0, 0, 1));
    const auto rows = historyRows();
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(kovo::importRowID(dateFromSecondsSince1970(102), 2, kovo::hostName())).cmd,
              "pwd");
}

// Unreadable entries are named by the line they start on; on a terminal their control
// characters are shown, not obeyed, while a pipe gets the bytes of the listing.
TEST_F(KovoImportTest, UnreadableEntriesAreReportedByLineAndShownSafelyOnATerminal) {
    const std::string listing =
        "\x1b[31mgarbage\n  2  bad\x07\n  3  1700000000 ls\n  4  1700000001 pwd\n";
    const std::string reports =
        "line 1: kovo could not parse inserted string - {esc}[31mgarbage\n"
        "line 2: kovo could not parse inserted string -   2  bad{bel}\n" +
        importOutcomeLine(2, 0, 2);
    const auto spelled = [&](const std::string& escape, const std::string& bell) {
        std::string text = reports;
        text.replace(text.find("{esc}"), 5, escape);
        text.replace(text.find("{bel}"), 5, bell);
        return text;
    };

    const auto piped = import("bash", listing);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.standardError, spelled("\x1b", "\x07"));

    // script(1) gives the tool a terminal for its standard streams; the listing comes from a
    // file, so that the terminal does not act on its bytes on the way in.
    TemporaryDirectory work;
    std::ofstream(work / "listing") << listing;
    execute("DELETE FROM history");
    const auto onTerminal =
        runProcess({"/usr/bin/script", "--quiet", "--return", "--command",
                    "'" + builtProgram("kovo").string() + "' import --shell bash < '" +
                        (work / "listing").string() + "'",
                    "/dev/null"},
                   {.environment = {{"SHELL", "/bin/sh"}}});
    EXPECT_EQ(onTerminal.status, 0);
    std::string shown = onTerminal.standardOutput;  // the terminal turns each LF into CR LF
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) {
        shown.erase(at, 1);
    }
    EXPECT_EQ(shown, spelled("^[", "^G"));
}

// SQLite rolls the whole open transaction back (as after a full disk): the rows saved since
// the last commit are gone, and the run says so instead of reporting success.
TEST_F(KovoImportTest, ALostTransactionEndsTheRunAndCountsWhatIsMissing) {
    execute(
        "CREATE TRIGGER lose BEFORE INSERT ON history WHEN NEW.histId = 15000 "
        "BEGIN SELECT RAISE(ROLLBACK, 'transaction lost'); END");
    const auto result = import("zsh", zshListing(25'000));
    EXPECT_EQ(result.status, 1);
    const std::string description =
        databaseNamed() +
        "transaction lost. 10000 entries were stored; the 5000 entries since the last commit "
        "were not stored; the remaining 10000 entries were not imported.";
    EXPECT_EQ(result.standardError, "Error: " + description + "\n");
    EXPECT_EQ(rowCount(), 10'000);
}

// Between batches the import lets other writers in instead of holding the lock to its end.
TEST_F(KovoImportTest, OtherWritersGetTheLockBetweenBatches) {
    execute("SELECT 1");  // the database exists before the import starts
    ProcessResult imported;
    std::thread importing([&] { imported = import("zsh", zshListing(40'000)); });

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(container.databasePath().c_str(), &db), SQLITE_OK);
    // Poll for the lock every millisecond for up to a minute.
    sqlite3_busy_handler(
        db,
        [](void*, int attempts) {
            ::usleep(1000);
            return attempts < 60'000 ? 1 : 0;
        },
        nullptr);
    auto count = [&] {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM history", -1, &statement, nullptr);
        sqlite3_step(statement);
        const int64_t value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    while (count() < 10'000) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int64_t seen = count();
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    importing.join();

    EXPECT_LT(seen, 40'000);  // the lock came free before the import ended
    EXPECT_EQ(seen % 10'000, 0);
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(rowCount(), 40'000);
}

namespace {

// `kovo import` whose files may not grow beyond `bytes`, as on a full disk: writes beyond the
// limit fail. SIGXFSZ keeps its default action, so a tool that did not ignore it would die.
ProcessResult importWithFileSizeLimit(int64_t bytes, const std::string& listing) {
    return runProcess({"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--",
                       builtProgram("kovo").string(), "import", "--shell", "zsh"},
                      {.standardInput = listing});
}

std::string integrityCheck() {
    return DataService().execute("PRAGMA integrity_check").rows[0][0].text().value_or("");
}

}  // namespace

TEST_F(KovoImportTest, AFullDiskMidwayIsReportedWithWhatWasStored) {
    execute("SELECT 1");
    const int total = 25'000;
    const auto result = importWithFileSizeLimit(4'000'000, zshListing(total));
    EXPECT_EQ(result.status, 1);
    std::smatch match;
    const std::regex report(
        "Error: ([^\n]+)\\. (\\d+) entries were stored; the (\\d+) entries since the last "
        "commit were not stored; the remaining (\\d+) entries were not imported\\.\n");
    ASSERT_TRUE(std::regex_match(result.standardError, match, report)) << result.standardError;
    // A file-size limit is a full disk to the user.
    EXPECT_EQ(match[1], databaseNamed() + "database or disk is full");
    const int64_t stored = std::stoll(match[2]);
    const int64_t lost = std::stoll(match[3]);
    const int64_t remaining = std::stoll(match[4]);
    EXPECT_EQ(stored % 10'000, 0);
    EXPECT_EQ(stored + lost + remaining, total);
    EXPECT_EQ(rowCount(), stored);
    EXPECT_EQ(integrityCheck(), "ok");
}

TEST_F(KovoImportTest, AFailedLastCommitKeepsNothingOfItsBatchAndSaysSo) {
    execute("SELECT 1");
    const auto result = importWithFileSizeLimit(200'000, zshListing(2'000));
    EXPECT_EQ(result.status, 1);
    const std::string description =
        databaseNamed() +
        "database or disk is full. 0 entries were stored; the 2000 entries since the last commit "
        "were not stored.";
    EXPECT_EQ(result.standardError, "Error: " + description + "\n");
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(integrityCheck(), "ok");
}

// Whether a listing's entry is already held depends on this machine's own history alone: rows
// that another machine synced, of the same commands, never stand for its entries; a shell named
// by its path is the shell the hook names; a deleted command stays deleted; and a short history
// file read without times, listed again by a later session, adds nothing.
TEST_F(KovoImportTest, OnlyThisMachinesHistoryHoldsAListedEntry) {
    enum class Before { otherMachine, recorded, recordedThenDeleted, shortFileImported };
    const struct {
        const char* name;
        Before before;
        std::vector<std::string> importArguments;
        std::map<std::string, std::optional<std::string>> environment;
        bool timeless;  // a listing of twenty entries or more at the second the file was read
        int64_t stored;
    } cases[] = {
        {"another machine's rows", Before::otherMachine, {"--shell", "bash"}, {}, true, 25},
        {"shell as a path", Before::recorded, {"--shell", "/usr/bin/bash"}, {}, false, 0},
        {"shell from SHELL", Before::recorded, {}, {{"SHELL", "/bin/bash"}}, false, 0},
        {"deleted, listed without a time",
         Before::recordedThenDeleted,
         {"--shell", "bash"},
         {},
         true,
         24},
        {"short file listed again", Before::shortFileImported, {"--shell", "bash"}, {}, false, 1},
    };
    const std::vector<std::string> file{"ls", "git status", "ls", "ls", "ls", "ls"};
    for (const auto& [name, before, importArguments, environment, timeless, stored] : cases) {
        TemporaryContainer own;
        DataService service;
        const auto record = [&](const std::string& command, int64_t second, int number) {
            ASSERT_EQ(runKovo({"record", "--shell", "bash", "--session", "S", "--number",
                               std::to_string(number), "--start", std::to_string(second) + ".3"},
                              {.standardInput = command})
                          .status,
                      0);
        };
        std::vector<std::string> listed = file;
        const int64_t listedSecond = 1797000500;
        switch (before) {
            case Before::otherMachine:
                // 31 rows synced from machine-b, each of the file's commands.
                for (int i = 0; i < 31; ++i) {
                    const Date start = dateFromSecondsSince1970(1797000000 + i);
                    const std::string command = i % 2 == 0 ? "ls" : "git status";
                    service.saveHistory(HistoryItem(ObjectID::generate(start, "B", i, "machine-b"),
                                                    i, command, start, "/", "B", "bo", "machine-b",
                                                    0, "/", 0, "bash"));
                }
                break;
            case Before::recorded:
                listed = {"echo one", "echo two"};
                record("echo one", 1797000500, 1);
                record("echo two", 1797000501, 2);
                break;
            case Before::recordedThenDeleted: {
                listed.push_back("echo delete-me");
                record("echo delete-me", 1797000100, 1);
                const auto id =
                    service.execute("SELECT id FROM history WHERE cmd = 'echo delete-me'").rows;
                ASSERT_EQ(id.size(), 1u) << name;
                service.deleteHistory(*id[0][0].text());
                break;
            }
            case Before::shortFileImported: {
                // The first session lists the file at the second it read it, then its own
                // commands; the second lists all of them at its own reading second.
                std::string first = listingAt("bash", 1797000100, file, 1) +
                                    listingAt("bash", 1797000130, {"echo typed1"}, 7);
                ASSERT_EQ(import("bash", first).standardError, importOutcomeLine(7)) << name;
                listed.push_back("echo typed1");
                break;
            }
        }
        std::string listing;
        if (timeless) {
            listing = listingAt("bash", listedSecond, listed, 1, fillerFor(listed.size()) + 5);
        } else if (before == Before::recorded) {
            listing = listingAt("bash", 1797000500, {"echo one"}, 1) +
                      listingAt("bash", 1797000501, {"echo two"}, 2);
        } else {
            listing = listingAt("bash", listedSecond, listed, 1) +
                      listingAt("bash", listedSecond + 40, {"echo typed2"}, 8);
        }
        std::vector<std::string> arguments{"import"};
        arguments.insert(arguments.end(), importArguments.begin(), importArguments.end());
        const auto result =
            runKovo(arguments, {.standardInput = listing, .environment = environment});
        ASSERT_EQ(result.status, 0) << name << result.standardError;
        const int64_t entries = std::count(listing.begin(), listing.end(), '\n');
        EXPECT_EQ(result.standardError, importOutcomeLine(stored, entries - stored)) << name;
        const auto runs = [&](const std::string& command) {
            return service
                .execute("SELECT count(*) FROM history WHERE cmd = ? AND host IS NOT 'machine-b'",
                         {DatabaseValue::fromString(command)})
                .rows[0][0]
                .number();
        };
        if (before != Before::recorded) {
            EXPECT_EQ(runs("ls"), 5) << name;
            EXPECT_EQ(runs("git status"), 1) << name;
            EXPECT_EQ(runs("echo delete-me"), 0) << name;
        } else {
            EXPECT_EQ(runs("echo one"), 1) << name;
            EXPECT_EQ(runs("echo two"), 1) << name;
        }
    }
}

// An entry listed with a time that no row of this machine holds in that second is stored with
// it, also when this machine ran the command before: a few entries of the listing's first
// second are taken for a short history file read then only when they list, in the order they
// ran, the runs this machine stored last before it; of those entries, the ones that recorded
// runs hold are not stored again, and the rest are stored without a time.
TEST_F(KovoImportTest, AListedTimeIsAReadingTimeOnlyWhereItListsTheLatestRunsInOrder) {
    struct Run {
        std::string command;
        int64_t second;
    };
    // Entries numbered from `first`, ten seconds apart from `second` on.
    const auto timed = [](const std::string& shell, int first, int64_t second,
                          const std::vector<std::string>& commands) {
        std::string listing;
        for (const std::string& command : commands) {
            listing += listingAt(shell, second, {command}, first++);
            second += 10;
        }
        return listing;
    };
    std::vector<std::string> rolled;
    for (int i = 1; i <= 60; ++i) {
        // The first of the second listing ran before too, as the last of the first did.
        rolled.push_back(i == 31 ? "make" : i == 30 ? "make" : "echo entry" + std::to_string(i));
    }
    const std::vector<std::string> oldEntries{"ls",      "echo o1", "echo o2", "cd /tmp", "ls -l",
                                              "echo o3", "echo o4", "echo o5", "echo o6", "pwd"};
    const std::vector<std::string> recordedFour{"git status", "echo r2", "make", "echo r4"};
    std::vector<std::string> readFile = oldEntries;
    readFile.insert(readFile.end(), recordedFour.begin(), recordedFour.end());
    readFile.push_back("exit");
    const int64_t read = 1767100000;
    const struct {
        const char* name;
        const char* shell;
        std::vector<Run> recorded;
        std::vector<std::string> listings;  // imported in turn
        std::string outcome;                // of the last import
        // This machine's rows at the end: each command and whether it kept a time.
        std::multiset<std::pair<std::string, bool>> rows;
    } cases[] = {
        {"bash, the first entry ran before",
         "bash",
         {{"git status", 1767000000}},
         {"    1  1767100000 git status\n    2  1767100050 make\n    3  1767100100 ls\n"},
         importOutcomeLine(3),
         {{"git status", true}, {"git status", true}, {"make", true}, {"ls", true}}},
        {"zsh with durations, the first entry ran before",
         "zsh",
         {{"ls -la", 1767000000}},
         {"    1  1767100000  0:01  ls -la\n    2  1767100050  0:00  make\n"
          "    3  1767100100  0:02  ls\n"},
         importOutcomeLine(3),
         {{"ls -la", true}, {"ls -la", true}, {"make", true}, {"ls", true}}},
        {"a rolled file listed in two parts",
         "bash",
         {},
         {timed("bash", 1, 1767000000, {rolled.begin(), rolled.begin() + 30}),
          timed("bash", 1, 1767000300, {rolled.begin() + 30, rolled.end()})},
         importOutcomeLine(30),
         {}},
        {"a short file after a recording session",
         "bash",
         {{"git status", read - 100},
          {"echo r2", read - 90},
          {"make", read - 80},
          {"echo r4", read - 70}},
         {listingAt("bash", read, readFile, 1) + listingAt("bash", read + 5, {"kovo import"}, 16)},
         importOutcomeLine(12, 4),
         {}},
        {"a short file after a recording session, listed alone",
         "zsh",
         {{"git status", read - 100},
          {"echo r2", read - 90},
          {"make", read - 80},
          {"echo r4", read - 70}},
         {listingAt("zsh", read, readFile, 1)},
         importOutcomeLine(11, 4),
         {}},
    };
    for (const auto& testCase : cases) {
        TemporaryContainer own;
        int number = 0;
        for (const Run& run : testCase.recorded) {
            ASSERT_NO_FATAL_FAILURE(record(testCase.shell, "A", ++number, run.second, run.command));
        }
        std::string outcome;
        for (const std::string& listing : testCase.listings) {
            const auto result = import(testCase.shell, listing);
            ASSERT_EQ(result.status, 0) << testCase.name;
            outcome = result.standardError;
        }
        EXPECT_EQ(outcome, testCase.outcome) << testCase.name;
        auto expected = testCase.rows;
        if (expected.empty()) {
            // Every command of the listings and every recorded run once; what was read without
            // a time without one.
            std::vector<std::string> all = testCase.listings.size() > 1 ? rolled : readFile;
            if (testCase.listings.front().find("kovo import") != std::string::npos) {
                all.push_back("kovo import");
            }
            for (const std::string& command : all) {
                const bool readWithoutTime =
                    testCase.listings.size() == 1 && command != "kovo import" &&
                    std::find(recordedFour.begin(), recordedFour.end(), command) ==
                        recordedFour.end();
                expected.emplace(command, !readWithoutTime);
            }
        }
        EXPECT_EQ(commandsAndTimes(), expected) << testCase.name;
    }
}

// A session's import line and the run after it can start in one second: the hook numbers its
// session's runs and the listing the shell's entries, so only the order they were stored in
// tells which ran last. The next session's short file lists both after the earlier runs.
TEST_F(KovoImportTest, RunsOfOneSecondFromTheHookAndAnImportKeepTheOrderTheyRanIn) {
    const int64_t read = 1767100000;
    record("bash", "A", 1, read - 100, "echo r1");
    record("bash", "A", 2, read - 90, "echo r2");
    // The first session's import lists its own line, entry 13, in the second of the run after it.
    ASSERT_EQ(import("bash", listingAt("bash", read - 80, {"kovo import"}, 13)).status, 0);
    record("bash", "A", 3, read - 80, "echo after");

    const std::vector<std::string> file{"echo r1", "echo r2", "kovo import", "echo after", "exit"};
    const auto result = import(
        "bash", listingAt("bash", read, file, 1) + listingAt("bash", read + 5, {"kovo import"}, 6));
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(2, 4));
    EXPECT_EQ(commandsAndTimes(),
              (std::multiset<std::pair<std::string, bool>>{{"echo r1", true},
                                                           {"echo r2", true},
                                                           {"kovo import", true},
                                                           {"echo after", true},
                                                           {"exit", false},
                                                           {"kovo import", true}}));
}

// The hook stores each run in the background as the run ends, so two runs of one session that
// start in one second can be stored the other way round: their numbers tell which ran last. The
// next session's short file lists both after the earlier runs.
TEST_F(KovoImportTest, RunsOfOneSessionInOneSecondKeepTheOrderOfTheirNumbers) {
    const int64_t read = 1767100000;
    record("zsh", "A", 1, read - 100, "echo r1");
    record("zsh", "A", 2, read - 90, "echo r2");
    record("zsh", "A", 4, read - 80, "echo after");
    record("zsh", "A", 3, read - 80, "kovo import");

    const std::vector<std::string> file{"echo r1", "echo r2", "kovo import", "echo after", "exit"};
    const auto result = import("zsh", listingAt("zsh", read, file, 1));
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, importOutcomeLine(1, 4));
    EXPECT_EQ(commandsAndTimes(),
              (std::multiset<std::pair<std::string, bool>>{{"echo r1", true},
                                                           {"echo r2", true},
                                                           {"kovo import", true},
                                                           {"echo after", true},
                                                           {"exit", false}}));
}

// Rows without a time are listed by identifier, as every list of the history shows them, in
// the order the shell listed their entries; a row that an earlier version stored for such an
// entry, under an identifier from how often its command came before, still holds it.
TEST_F(KovoImportTest, EntriesWithoutKeptTimesAreListedInTheShellsOrder) {
    std::vector<std::string> read;
    for (int i = 0; i < kovo::readingTimeEntries; ++i) {
        read.push_back("echo read-" + std::to_string(i));
    }
    read[7] = "echo read-2";  // a command listed twice
    const std::string earlier = "echo read-5";
    execute("SELECT 1");
    {
        DataService service;
        service.saveHistory(HistoryItem(
            service.derivedHistoryID(kovo::occurrenceBaseRowID(0, kovo::hostName()), earlier), 0,
            earlier, std::nullopt, "", "", "ann", "box", std::nullopt, "", 0, "bash"));
    }
    const int64_t entries = kovo::readingTimeEntries + 1;
    const std::string listing = listingAt("bash", 1797000000, read, 1) +
                                listingAt("bash", 1797000009, {"kovo import"}, entries);
    ASSERT_EQ(import("bash", listing).standardError, importOutcomeLine(entries - 1, 1));
    std::vector<std::string> listed;
    for (const auto& row :
         DataService()
             .execute(
                 "SELECT cmd FROM history WHERE \"timestamp\" IS NULL AND cmd <> ? ORDER BY id",
                 {DatabaseValue::fromString(earlier)})
             .rows) {
        listed.push_back(*row[0].text());
    }
    std::erase(read, earlier);
    EXPECT_EQ(listed, read);
}

// fish copies ~/.bash_history into its own history at its first start, every entry at that
// second: the entries this machine holds as bash rows from before that second are held by
// them, and the others are stored as fish rows; one entry alone at the oldest second is a
// command fish ran.
TEST_F(KovoImportTest, EntriesFishTookOverFromBashAreHeldByThisMachinesBashRows) {
    const int64_t firstStart = 1767200000;
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int64_t>> bashRuns;
        std::vector<std::pair<int64_t, std::string>> listed;  // as fish lists, newest first
        int64_t stored;
    } cases[] = {
        {"taken over",
         {{"ls", firstStart - 100}, {"git status", firstStart - 90}, {"make", firstStart + 50}},
         {{firstStart + 60, "echo fish2"},
          {firstStart + 30, "echo fish1"},
          {firstStart, "make"},
          {firstStart, "echo b1"},
          {firstStart, "ls"},
          {firstStart, "git status"}},
         4},
        {"one entry alone",
         {{"ls", firstStart - 100}},
         {{firstStart + 30, "echo fish1"}, {firstStart, "ls"}},
         2},
    };
    for (const auto& testCase : cases) {
        TemporaryContainer own;
        int number = 0;
        for (const auto& [command, second] : testCase.bashRuns) {
            ASSERT_EQ(runKovo({"record", "--shell", "bash", "--session", "B", "--number",
                               std::to_string(++number), "--start", std::to_string(second)},
                              {.standardInput = command})
                          .status,
                      0);
        }
        std::string listing;
        for (const auto& [second, command] : testCase.listed) {
            listing += std::to_string(second) + " " + command + '\0';
        }
        const auto result = import("fish", listing);
        const auto listed = static_cast<int64_t>(testCase.listed.size());
        EXPECT_EQ(result.standardError,
                  importOutcomeLine(testCase.stored, listed - testCase.stored))
            << testCase.name;
        EXPECT_EQ(DataService()
                      .execute("SELECT count(*) FROM history WHERE shell = 'fish'")
                      .rows[0][0]
                      .number(),
                  testCase.stored)
            << testCase.name;
        // Imported again, it adds nothing.
        EXPECT_EQ(import("fish", listing).standardError, importOutcomeLine(0, listed))
            << testCase.name;
    }
}
