/*
 * Drives one interactive program through a private tmux server reached over its own socket. The
 * constructor starts the server and a detached session. Every later call runs the tmux client
 * against that same socket and returns its output, throwing std::runtime_error with tmux's stderr
 * if the call fails. The destructor kills the server, ending the program with it.
 */
#include "TmuxSession.h"

#include <stdexcept>
#include <thread>

#include "support/Process.h"

namespace korvane::testing {
namespace {

const char* const tmuxProgram = "/usr/bin/tmux";

}  // namespace

TmuxSession::TmuxSession(std::filesystem::path socket, const std::vector<std::string>& environment,
                         const std::filesystem::path& workingDirectory,
                         const std::vector<std::string>& command)
    : socket_(std::move(socket)) {
    // env -i: the server and the program see only the given variables, nothing of the test
    // runner's own shell (TMUX, HISTFILE, PROMPT_COMMAND, XDG_* …).
    std::vector<std::string> arguments{"/usr/bin/env", "-i"};
    // The "NAME=value" entries go between "env -i" and tmux, so env sets exactly these variables
    // before starting tmux.
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    // "-f /dev/null" keeps any tmux configuration out of the session, "-u" makes tmux treat the
    // terminal as UTF-8, and "--" stops the program's own arguments from being read as tmux
    // options.
    arguments.insert(arguments.end(),
                     {tmuxProgram, "-u", "-S", socket_.string(), "-f", "/dev/null", "new-session",
                      "-d", "-x", "200", "-y", "50", "-c", workingDirectory.string(), "--"});
    arguments.insert(arguments.end(), command.begin(), command.end());
    const auto result = runProcess(arguments);
    if (result.status != 0) {
        throw std::runtime_error("tmux did not start: " + result.standardError);
    }
}

TmuxSession::~TmuxSession() {
    // The kill-server status is ignored, so a server that has already gone does not make the
    // destructor throw.
    runProcess({tmuxProgram, "-S", socket_.string(), "kill-server"});
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
    std::vector<std::string> full{tmuxProgram, "-u", "-S", socket_.string()};
    full.insert(full.end(), arguments.begin(), arguments.end());
    const auto result = runProcess(full);
    if (result.status != 0) {
        throw std::runtime_error("tmux " + arguments.front() + " failed: " + result.standardError);
    }
    return result.standardOutput;
}

void TmuxSession::type(std::string_view text) const {
    // With "-l", send-keys types the text literally, so a word like "Enter" in it is not taken as
    // a key name. Empty text sends nothing.
    if (!text.empty()) {
        tmux({"send-keys", "-l", "--", std::string(text)});
    }
}

void TmuxSession::press(std::string_view key) const {
    tmux({"send-keys", std::string(key)});
}

void TmuxSession::enter(std::string_view commandLine) const {
    while (true) {
        // Given "a\nb", this types "a", presses Enter, then types "b" and presses Enter again. A
        // trailing newline ends with one Enter and nothing typed after it.
        const auto end = commandLine.find('\n');
        type(commandLine.substr(0, end));
        press("Enter");
        if (end == std::string_view::npos) {
            return;
        }
        commandLine.remove_prefix(end + 1);
    }
}

std::string TmuxSession::screen() const {
    return tmux({"capture-pane", "-p"});
}

bool TmuxSession::waitForScreen(const std::function<bool(const std::string&)>& condition,
                                std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The screen is captured and checked before the deadline is consulted, so a timed-out wait
    // still makes one final check.
    while (!condition(screen())) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

pid_t TmuxSession::programProcessId() const {
    // std::stol skips the output's leading whitespace and stops at its trailing newline; output
    // that is not a number throws.
    return static_cast<pid_t>(std::stol(tmux({"display-message", "-p", "#{pane_pid}"})));
}

}  // namespace korvane::testing
