#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;

namespace {

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The helper logs in a process of its own: SQLite takes its log hook only before it first
// starts in a process, which another test of this program may already have made it do.
ProcessResult logSample(bool toStandardError) {
    ProcessOptions options;
    options.environment["KORVANE_LOG_STDERR"] =
        toStandardError ? std::optional<std::string>("1") : std::nullopt;
    return runProcess({builtProgram("KorvaneKitHelper").string(), "log-sample"}, options);
}

TEST(Logger, WritesToTheContainerLogHidingPrivateValues) {
    TemporaryContainer container;
    const auto result = logSample(false);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");

    const fs::path file = container.path() / "Logs" / "korvane.log";
    const std::string log = contentsOf(file);
    EXPECT_NE(log.find(" notice [org.example.test:Probe] "), std::string::npos) << log;
    EXPECT_NE(log.find(" user ann ran <private> for 42 ms\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Database error: 1, message: near \"SELEC\": syntax error"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("debug line"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// SQLite starts with the library's log hook in the helper's process, as in every program.
ProcessResult runHelper(const std::string& command, const fs::path& file) {
    return runProcess({builtProgram("KorvaneKitHelper").string(), command, file.string()});
}

TEST(Logger, AWriteAheadLogReplayedAfterACrashIsANoticeNotAnError) {
    TemporaryContainer container;
    const auto result = runHelper("recover-wal", container.path() / "db.sqlite");
    ASSERT_EQ(result.status, 0) << result.standardError;
    const std::string log = contentsOf(container.path() / "Logs" / "korvane.log");
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"( notice \[sqlite:default\] \d+ Database notice: recovered \d+ frames)")))
        << log;
    EXPECT_EQ(log.find("Database error"), std::string::npos) << log;
}

// The notebook store looks at its file read-only before it opens it for writing: after a
// crash that is one replay of the write-ahead log, and one line, even when the store is the
// first in its process to use SQLite.
TEST(Logger, AWriteAheadLogOfTheNotebookStoreReplayedAfterACrashIsOneNotice) {
    TemporaryContainer container;
    const fs::path store = container.path() / "data.store";
    const auto result = runHelper("recover-notebooks", store);
    ASSERT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "1 objects\n");
    const std::string log = contentsOf(container.path() / "Logs" / "korvane.log");
    const std::regex notice(
        R"( notice \[sqlite:default\] \d+ Database notice: recovered \d+ frames from WAL file )" +
        store.string() + "-wal\n");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(log.begin(), log.end(), notice), std::sregex_iterator()),
        1)
        << log;
}

// A full store ends its transaction by itself: rolling it back again only fills the log with
// "cannot rollback - no transaction is active", once per record it refuses.
TEST(Logger, AFullCloudStoreRollsBackNoTransactionThatItEndedItself) {
    TemporaryContainer container;
    const auto result = runHelper("fill-store", container.path() / "cloud.sqlite");
    ASSERT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, "5 refused\n");
    const std::string log = contentsOf(container.path() / "Logs" / "korvane.log");
    EXPECT_EQ(log.find("no transaction is active"), std::string::npos) << log;
}

TEST(Logger, StandardErrorGetsEveryLevelOnlyWhenAskedFor) {
    TemporaryContainer container;
    const auto result = logSample(true);
    ASSERT_EQ(result.status, 0);
    const std::string& text = result.standardError;
    EXPECT_NE(text.find(" debug [org.example.test:Probe] "), std::string::npos) << text;
    EXPECT_NE(text.find(" debug line d\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" user ann ran <private> for 42 ms\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

}  // namespace
