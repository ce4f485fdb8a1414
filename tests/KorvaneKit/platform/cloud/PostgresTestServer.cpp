#include "PostgresTestServer.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"
#include "support/Process.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

std::string& reason() {
    static std::string text;
    return text;
}

// The newest installed server's programs.
std::optional<fs::path> findBinaries() {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        if (fs::exists(entry.path() / "bin" / "initdb")) {
            found.push_back(entry.path() / "bin");
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
    return found.back();
}

void run(const std::vector<std::string>& arguments, const fs::path& folder) {
    const auto result = runProcess(arguments, ProcessOptions{.workingDirectory = folder});
    if (result.status != 0) {
        throw std::runtime_error(arguments[2] + " failed (" + std::to_string(result.status) +
                                 "): " + result.standardOutput + result.standardError);
    }
}

}  // namespace

const std::string& PostgresTestServer::skipReason() {
    return reason();
}

PostgresTestServer* PostgresTestServer::shared() {
    static std::unique_ptr<PostgresTestServer> server =
        []() -> std::unique_ptr<PostgresTestServer> {
        const auto binaries = findBinaries();
        if (!binaries) {
            reason() = "PostgreSQL's server programs are not installed (/usr/lib/postgresql)";
            return nullptr;
        }
        auto created = std::make_unique<PostgresTestServer>();
        created->binaries_ = *binaries;
        try {
            created->launch();
        } catch (const std::exception& error) {
            reason() = std::string("the test cluster did not start: ") + error.what();
            return nullptr;
        }
        return created;
    }();
    return server.get();
}

std::vector<std::string> PostgresTestServer::asServerUser(
    std::vector<std::string> arguments) const {
    // Bounded: a server that does not come up fails the tests instead of hanging them.
    std::vector<std::string> command{"/usr/bin/timeout", "60"};
    if (serverUser_) {
        command.insert(command.end(), {"/usr/bin/setpriv", "--reuid=" + serverUser_->first,
                                       "--regid=" + serverUser_->second, "--clear-groups"});
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void PostgresTestServer::launch() {
    std::string pattern = "/tmp/korvane-pg-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a folder in /tmp");
    }
    folder_ = pattern;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            throw std::runtime_error("no user nobody to run the server as");
        }
        if (::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            throw std::runtime_error("cannot hand the folder to nobody");
        }
        serverUser_ = {std::to_string(nobody->pw_uid), std::to_string(nobody->pw_gid)};
    }
    // Whatever happens to this process, the guardian stops the server and removes the folder
    // once the pipe's write end (held only by this process) closes.
    int gate[2];
    if (::pipe2(gate, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe");
    }
    guardian_.reset(gate[1]);
    const auto stopCommand = asServerUser({(binaries_ / "pg_ctl").string(), "-D",
                                           (folder_ / "data").string(), "-m", "immediate", "stop"});
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(gate[0], 0);
        std::vector<std::string> arguments{
            "/bin/sh", "-c", R"(exec >/dev/null 2>&1; cat; "$@"; rm -rf "$0")", folder_.string()};
        arguments.insert(arguments.end(), stopCommand.begin(), stopCommand.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ::setsid();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(gate[0]);
    if (pid < 0) {
        throw std::runtime_error("cannot start the guardian");
    }
    run(asServerUser({(binaries_ / "initdb").string(), "-D", (folder_ / "data").string(), "-A",
                      "trust", "-U", superuser, "-N", "-E", "UTF8", "--locale=C"}),
        folder_);
    run(asServerUser({"/bin/mkdir", "-m", "0700", (folder_ / "socket").string()}), folder_);
    // Trust on the private socket alone; there is no TCP listener at all.
    run(asServerUser({"/bin/sh", "-c", "echo 'local all all trust' > \"$0\"",
                      (folder_ / "data" / "pg_hba.conf").string()}),
        folder_);
    start();
}

void PostgresTestServer::start() {
    run(asServerUser({(binaries_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-w",
                      "-t", "30", "-l", (folder_ / "server.log").string(), "-o",
                      "-c listen_addresses='' -k " + (folder_ / "socket").string() +
                          " -c fsync=off -c shared_buffers=16MB -c max_connections=60",
                      "start"}),
        folder_);
}

void PostgresTestServer::stop() {
    run(asServerUser({(binaries_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m",
                      "immediate", "-w", "stop"}),
        folder_);
}

std::string PostgresTestServer::uri(const std::string& database, const std::string& user) const {
    return "postgresql:///" + database + "?host=" + (folder_ / "socket").string() + "&user=" + user;
}

void PostgresTestServer::execute(const std::string& database, const std::string& sql) const {
    cloud::PostgresConnection connection(cloud::PostgresAddress::parse(uri(database)));
    connection.execute(sql);
}

std::string PostgresTestServer::createDatabase(const std::string& owner) {
    const std::string name =
        "store_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    execute("postgres", "CREATE DATABASE " + name + " OWNER " + owner);
    return name;
}

}  // namespace korvane::testing
