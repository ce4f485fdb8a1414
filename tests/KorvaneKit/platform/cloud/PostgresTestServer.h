#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace korvane::testing {

// The throw-away PostgreSQL cluster that scripts/test starts for the whole suite: its address
// (the "postgres" database as the superuser, over a private Unix socket) comes in
// KORVANE_TEST_POSTGRES. Without it, the tests that need a server report themselves as skipped.
class PostgresTestServer {
  public:
    // The cluster, or none when KORVANE_TEST_POSTGRES is not set (skipReason() says so).
    static PostgresTestServer* shared();
    static const std::string& skipReason();

    // A new empty database owned by `owner` ("korvane", the superuser, by default); its name.
    std::string createDatabase(const std::string& owner = superuser);
    // The URI of `database` as `user`.
    std::string uri(const std::string& database, const std::string& user = superuser) const;
    // Runs `sql` in `database` as the superuser.
    void execute(const std::string& database, const std::string& sql) const;

    // Stops (immediately, as a crash would) and starts the server again. Only for tests that
    // CTest runs alone (tests/serial_tests.cmake), since every other test shares the server;
    // they need the data folder in KORVANE_TEST_POSTGRES_DATA.
    void stop();
    void start();

    static constexpr const char* superuser = "korvane";

    // Use shared(); public only so that shared() can make one.
    explicit PostgresTestServer(std::string socketFolder);

  private:
    void control(const std::string& action) const;

    std::string socketFolder_;
    int databases_ = 0;
};

}  // namespace korvane::testing
