#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/storage/Database.h"
#include "support/ForkedProcess.h"
#include "support/StandardErrorCapture.h"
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

// Each run is a process of its own: a process opens its log file once.
int logSomething(bool toStandardError) {
    if (toStandardError) {
        ::setenv("KORVANE_LOG_STDERR", "1", 1);
    } else {
        ::unsetenv("KORVANE_LOG_STDERR");
    }
    const Logger log("org.example.test", "Probe");
    log.debug("debug line {}", Public("d"));
    log.notice("user {} ran {} for {} ms", Public("ann"), Private("export TOKEN=s3cret"), 42);
    // SQLite's own complaints reach the log through its hook.
    Database database("", true);
    database.openDatabase();
    try {
        database.execute("SELEC 1");
    } catch (const DatabaseError&) {
    }
    return 0;
}

TEST(Logger, WritesToTheContainerLogHidingPrivateValues) {
    TemporaryContainer container;
    StandardErrorCapture standardError;
    ASSERT_EQ(ForkedProcess([](const auto&) { return logSomething(false); }).wait(), 0);
    EXPECT_EQ(standardError.text(), "");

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
    StandardErrorCapture standardError;
    ASSERT_EQ(ForkedProcess([](const auto&) { return logSomething(true); }).wait(), 0);
    const std::string text = standardError.text();
    EXPECT_NE(text.find(" debug [org.example.test:Probe] "), std::string::npos) << text;
    EXPECT_NE(text.find(" debug line d\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" user ann ran <private> for 42 ms\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

}  // namespace
