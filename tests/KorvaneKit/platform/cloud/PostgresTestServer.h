#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::testing {

// A throw-away PostgreSQL cluster for the tests of one process: initdb'd into a fresh private
// folder under /tmp, listening only on a Unix socket in that folder (no TCP), with trust for
// that socket alone. It runs as the calling user, or as nobody when the tests run as root
// (the server refuses root). Starting is bounded in time. A guardian process stops the server
// and removes the folder when this process ends, however it ends.
class PostgresTestServer {
  public:
    // The cluster of this process, started on first use; none when PostgreSQL's programs are
    // not installed or the cluster did not start (skipReason() says why).
    static PostgresTestServer* shared();
    static const std::string& skipReason();

    // A new empty database owned by `owner` ("korvane", the superuser, by default); its name.
    std::string createDatabase(const std::string& owner = superuser);
    // The URI of `database` as `user`.
    std::string uri(const std::string& database, const std::string& user = superuser) const;
    // Runs `sql` in `database` as the superuser.
    void execute(const std::string& database, const std::string& sql) const;

    // Stops (immediately, as a crash would) and starts the server again.
    void stop();
    void start();

    static constexpr const char* superuser = "korvane";

    // Use shared(); public only so that shared() can make one.
    PostgresTestServer() = default;

  private:
    void launch();
    std::vector<std::string> asServerUser(std::vector<std::string> arguments) const;

    std::filesystem::path folder_;
    std::filesystem::path binaries_;
    // User and group identifiers to run the server as, when not this process's own.
    std::optional<std::pair<std::string, std::string>> serverUser_;
    FileDescriptor guardian_;
    int databases_ = 0;
};

}  // namespace korvane::testing
