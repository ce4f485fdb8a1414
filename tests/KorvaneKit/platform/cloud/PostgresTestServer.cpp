/*
 * Locates the shared PostgreSQL test cluster and lets tests make databases in it and stop and
 * restart it. shared() builds the single instance once from the socket folder named in
 * KORVANE_TEST_POSTGRES, or records a skip reason and returns null when the variable is empty or
 * absent. createDatabase() and execute() each open a fresh connection built from uri() as the
 * superuser. stop() and start() both go through control(), which runs pg_ctl from the
 * highest-numbered installed server under a 60-second timeout, as the data folder's owner.
 */
#include "PostgresTestServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"
#include "support/Process.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Kept in a function-local static so it exists before any other static's initialiser can read it;
// it stays empty unless shared() found no cluster address.
std::string& reason() {
    static std::string text;
    return text;
}

// The newest installed server's programs.
fs::path serverBinaries() {
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code overload turns a missing /usr/lib/postgresql into an empty loop, which then
    // reaches the throw below.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        if (fs::exists(entry.path() / "bin" / "pg_ctl")) {
            found.push_back(entry.path() / "bin");
        }
    }
    if (found.empty()) {
        throw std::runtime_error("PostgreSQL's server programs are not installed");
    }
    // Folder names are compared as numbers, so 9 sorts below 16 (as text it would not), and back()
    // is the newest.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
    return found.back();
}

}  // namespace

const std::string& PostgresTestServer::skipReason() {
    return reason();
}

// The lambda runs only on the first call, so the skip reason and a null result are fixed for the
// whole process.
PostgresTestServer* PostgresTestServer::shared() {
    static std::unique_ptr<PostgresTestServer> server =
        []() -> std::unique_ptr<PostgresTestServer> {
        const char* address = std::getenv("KORVANE_TEST_POSTGRES");
        if (!address || !*address) {
            reason() =
                "no PostgreSQL test cluster: KORVANE_TEST_POSTGRES is not set "
                "(scripts/test starts one)";
            return nullptr;
        }
        const auto options = cloud::PostgresAddress::parse(address).options();
        const auto host = options.find("host");
        if (host == options.end()) {
            throw std::runtime_error("KORVANE_TEST_POSTGRES names no socket folder");
        }
        // The "host" option holds the socket folder, which uri() puts back into every address it
        // builds.
        return std::make_unique<PostgresTestServer>(host->second);
    }();
    return server.get();
}

PostgresTestServer::PostgresTestServer(std::string socketFolder)
    : socketFolder_(std::move(socketFolder)) {}

void PostgresTestServer::control(const std::string& action) const {
    const char* data = std::getenv("KORVANE_TEST_POSTGRES_DATA");
    if (!data || !*data) {
        throw std::runtime_error("KORVANE_TEST_POSTGRES_DATA is not set");
    }
    // The server runs as the data folder's owner (nobody when the suite runs as root).
    struct stat owner {};
    if (::stat(data, &owner) != 0) {
        throw std::runtime_error(std::string("no data folder ") + data);
    }
    // Bounded: a server that does not come back fails the test instead of hanging it.
    std::vector<std::string> command{"/usr/bin/timeout", "60"};
    // Switching user is skipped when the suite already runs as the owner.
    if (owner.st_uid != ::geteuid()) {
        command.insert(command.end(),
                       {"/usr/bin/setpriv", "--reuid=" + std::to_string(owner.st_uid),
                        "--regid=" + std::to_string(owner.st_gid), "--clear-groups"});
    }
    const std::string pgctl = (serverBinaries() / "pg_ctl").string();
    if (action == "stop") {
        command.insert(command.end(), {pgctl, "-D", data, "-m", "immediate", "-w", "stop"});
    } else {
        // Started as scripts/test started it: the options it was started with are kept in
        // the data folder.
        const std::string log = (fs::path(data).parent_path() / "server.log").string();
        // pg_ctl's own 30-second wait for startup ends before the outer 60-second timeout, so a
        // slow start reports pg_ctl's failure.
        command.insert(command.end(), {pgctl, "-D", data, "-w", "-t", "30", "-l", log, "start"});
    }
    // Standard output and error are both kept so that a failure message shows pg_ctl's complaint.
    const auto result = runProcess(command, ProcessOptions{.workingDirectory = "/"});
    if (result.status != 0) {
        throw std::runtime_error("pg_ctl " + action + " failed (" + std::to_string(result.status) +
                                 "): " + result.standardOutput + result.standardError);
    }
}

void PostgresTestServer::stop() {
    control("stop");
}

void PostgresTestServer::start() {
    control("start");
}

std::string PostgresTestServer::uri(const std::string& database, const std::string& user) const {
    return "postgresql:///" + database + "?host=" + socketFolder_ + "&user=" + user;
}

void PostgresTestServer::execute(const std::string& database, const std::string& sql) const {
    cloud::PostgresConnection connection(cloud::PostgresAddress::parse(uri(database)));
    connection.execute(sql);
}

std::string PostgresTestServer::createDatabase(const std::string& owner) {
    // Both runs of the suite share the cluster, and a process identifier may come again.
    static const unsigned salt = std::random_device{}();
    const std::string name = "store_" + std::to_string(::getpid()) + "_" + std::to_string(salt) +
                             "_" + std::to_string(++databases_);
    // The name is built only from digits and the prefix, so it needs no quoting; owner is placed
    // into the SQL unquoted.
    execute("postgres", "CREATE DATABASE " + name + " OWNER " + owner);
    return name;
}

}  // namespace korvane::testing
