#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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
