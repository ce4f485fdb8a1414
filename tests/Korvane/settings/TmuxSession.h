#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testing {

// One program (an interactive shell) in a terminal of its own tmux server, typed into as a
// user would type. The server and everything in it end with the object.
class TmuxSession {
  public:
    // Starts `command` in a detached 200x50 terminal in `workingDirectory`, with exactly the
    // variables of `environment` ("NAME=value"). `socket` names the private server.
    TmuxSession(std::filesystem::path socket, const std::vector<std::string>& environment,
                const std::filesystem::path& workingDirectory,
                const std::vector<std::string>& command);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Types `text` literally, without pressing Enter.
    void type(std::string_view text) const;
    // Presses one key by its tmux name ("Enter", "C-g").
    void press(std::string_view key) const;
    // Types each line of `commandLine` and presses Enter after each, as a user types a command
    // that spans lines.
    void enter(std::string_view commandLine) const;

    // The visible text of the terminal.
    std::string screen() const;
    // Waits until `condition` holds for the visible text, at most `timeout`; returns whether
    // it held.
    bool waitForScreen(const std::function<bool(const std::string&)>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    // The process ID of the program in the terminal.
    pid_t programProcessId() const;

  private:
    std::string tmux(const std::vector<std::string>& arguments) const;

    std::filesystem::path socket_;
};

}  // namespace korvane::testing
