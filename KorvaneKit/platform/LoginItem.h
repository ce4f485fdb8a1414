#pragma once

#include <filesystem>

namespace korvane {

// The background agent as a login item: its entry in the desktop's autostart folder. The
// application only writes or removes the entry, starting the agent at once when it adds one
// (as a new login item starts) or when the entry is there and no agent of the container runs
// (one that ended or crashed would otherwise stay away until the next login), and stopping it
// when it removes one (turning sync off must stop uploads now). An agent the user started by
// hand, with no entry, is never stopped.
class LoginItem {
  public:
    enum class Status {
        notRegistered = 0,     // no entry
        enabled = 1,           // the entry names this agent and the agent exists
        requiresApproval = 2,  // the desktop's startup settings turned the entry off
        notFound = 3,          // any other entry, such as one naming a moved agent
    };

    // `agent`: the agent program (korvane-background beside the application);
    // `autostartFolder`: where the entry lives (autostart::autostartDirectory());
    // `instanceFile`: the file in which a running agent keeps its process id
    // (agentInstanceFile() of the container); the running agent's presence
    // (runningApplications::Presence) is kept in the same folder.
    LoginItem(std::filesystem::path agent, std::filesystem::path autostartFolder,
              std::filesystem::path instanceFile);

    // The entry in the autostart folder.
    std::filesystem::path entryPath() const;

    Status status() const;

    // In states 0 and 3: writes the entry (atomically, mode 0644) and starts the agent,
    // detached. In state 1 it starts the agent when none of the container runs (logged), and
    // in state 2 it does nothing. Throws FileSystemError, writing nothing, when the agent is
    // not an executable file or its path cannot be written into an entry (a newline), and
    // when the entry cannot be written.
    void enable() const;

    // Whether an agent of the container runs: one holds its presence.
    bool agentRuns() const;

    // Removes the entry whatever its state (a disabled or stale entry could still start an
    // agent later); when there was one, then sends SIGTERM to the running agent named by the
    // instance file, when that process runs this agent's program. An agent running without an
    // entry was started by hand and keeps running. Throws FileSystemError when the entry exists
    // and cannot be removed.
    void disable() const;

    // In state 2: writes this agent's entry again, turned on (no Hidden key,
    // X-GNOME-Autostart-enabled=true), and starts the agent: the user's answer to a desktop that
    // turned the entry off. In the other states it does nothing. Throws FileSystemError as
    // enable() does.
    void allow() const;

  private:
    void writeEntry() const;
    void startAgent() const;
    void stopAgent() const;

    std::filesystem::path agent_;
    std::filesystem::path autostartFolder_;
    std::filesystem::path instanceFile_;
};

// The instance file of the background agent: "run/org.korvane.KorvaneBackground.instance" in the
// container, holding the running agent's process id as decimal text.
std::filesystem::path agentInstanceFile(const std::filesystem::path& container);

}  // namespace korvane
