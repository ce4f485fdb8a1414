#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// A program running in the background with this process's environment, its standard input
// read from a file and its output written to files, for tests that stop it at a moment of
// their own choosing.
class SpawnedProcess {
  public:
    // Starts `arguments` (arguments[0] is the program path). Standard output and standard
    // error go to `outputPrefix` + ".out" / ".err"; `environment` sets (value) or removes
    // (nullopt) variables. Throws std::runtime_error when the program cannot be started.
    SpawnedProcess(const std::vector<std::string>& arguments,
                   const std::filesystem::path& standardInput,
                   const std::filesystem::path& outputPrefix,
                   const std::map<std::string, std::optional<std::string>>& environment = {});
    // Kills (SIGKILL) and reaps a child that is still running.
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    void kill(int signal) const;
    // Stops the process (SIGSTOP) and returns once every thread of it has stopped, so that a
    // test can look at what it did so far without it going on meanwhile; resume() lets it go
    // on (SIGCONT).
    void pause() const;
    void resume() const;
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int wait();
    // Whether it has not ended yet (it may be waiting for a user, say); wait() still tells how
    // it ended.
    bool isRunning() const;

    std::string standardOutput() const;
    std::string standardError() const;

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::filesystem::path outputPrefix_;
};

}  // namespace korvane::testing
