#include <gtest/gtest.h>

#include <fstream>

#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "KorvaneKit/platform/cloud/InMemoryStore.h"
#include "KorvaneKit/platform/cloud/postgres/ServerBackend.h"
#include "support/TemporaryDirectory.h"

namespace korvane::cloud {
namespace {

using Status = AccountLookup::Status;

TEST(AccountLookupTest, TellsSignedOutFromAnUnusableOrUnreachableSetUp) {
    korvane::testing::TemporaryDirectory directory;
    InMemoryCloud cloud;
    CloudEnvironment environment;
    environment.configDirectory = directory.path();
    environment.openStore = [&](const std::string& backend) -> std::unique_ptr<CloudStore> {
        if (backend == "memory:store") {
            return cloud.connect("store");
        }
        return openBackend(backend);
    };
    const auto file = directory.path() / "cloud.json";
    struct Case {
        std::optional<std::string> json;
        bool reachable;
        Status status;
        std::string problem;
    };
    const Case cases[] = {
        {std::nullopt, true, Status::signedOut, ""},
        {"not json", true, Status::unavailable, file.string()},
        {R"({"backend": 1})", true, Status::unavailable, file.string()},
        {R"({"backend": "ftp://host"})", true, Status::unavailable,
         "not a postgresql:// or sqlite: address"},
        {R"({"backend": "sqlite:relative.sqlite"})", true, Status::unavailable, "absolute"},
        {R"({"backend": "memory:store"})", false, Status::unreachable, "cannot be reached"},
        {R"({"backend": "sqlite:/nonexistent-folder/cloud.sqlite"})", true, Status::unreachable,
         "cannot open the store"},
        {R"({"backend": "memory:store"})", true, Status::available, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.json) {
            std::ofstream(file) << *c.json;
        }
        cloud.setReachable(c.reachable);
        const auto lookup = lookUpAccount(environment);
        EXPECT_EQ(lookup.status, c.status) << c.json.value_or("(no file)");
        EXPECT_NE(lookup.problem.find(c.problem), std::string::npos) << lookup.problem;
    }
    // The account was created once, with the key file beside it, and is found again.
    const auto account = cloud.connect("store")->account();
    ASSERT_TRUE(account);
    EXPECT_TRUE(std::filesystem::exists(keyFilePath(directory.path(), account->identifier)));
    const auto again = lookUpAccount(environment);
    EXPECT_EQ(again.status, Status::available);
    EXPECT_EQ(again.account, account);
}

// The agent opens PostgreSQL stores: a mistyped address is called what it is, and its text
// (which may hold a password) is not repeated.
TEST(AccountLookupTest, AMistypedServerAddressIsCalledNeitherAServerNorAFileAddress) {
    korvane::testing::TemporaryDirectory directory;
    CloudEnvironment environment;
    environment.configDirectory = directory.path();
    environment.openStore = openBackendWithServers;
    for (const std::string address :
         {"postgres:/alice:Pw0rd@db.example.org/korvane", "postgresql:alice:Pw0rd@db/korvane",
          "postgres//alice:Pw0rd@db/korvane", "sqlite/alice:Pw0rd"}) {
        std::ofstream(directory.path() / "cloud.json") << R"({"backend": ")" << address << R"("})";
        const auto lookup = lookUpAccount(environment);
        EXPECT_EQ(lookup.status, Status::unavailable) << address;
        EXPECT_NE(lookup.problem.find("is not a postgresql:// or sqlite: address"),
                  std::string::npos)
            << lookup.problem;
        EXPECT_EQ(lookup.problem.find("does not open"), std::string::npos) << lookup.problem;
        EXPECT_EQ(lookup.problem.find("Pw0rd"), std::string::npos) << lookup.problem;
    }
}

}  // namespace
}  // namespace korvane::cloud
