#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>

#include "KorvaneKit/platform/Env.h"

namespace korvane {

// SQLite hands its write lock to whichever connection asks first once it is free, and a
// writer waiting for it asks only now and then. A write of ours that commits many
// transactions back to back (an import, a large deletion) asks again at once after each
// commit, so a waiting writer (a command being recorded) could miss every gap. The file
// beside the database (its name plus ".writers") settles whose turn it is: a writer that met
// the lock taken holds a shared flock on it until it has the lock, and a repeated writer
// waits, before its next transaction, until no one holds one.
//
// flock belongs to the open file: each waiting writer opens the file for itself, and a
// process never asks through a second descriptor for what it already holds through another.

// The file beside `database`.
std::filesystem::path writerTurnstilePath(const std::filesystem::path& database);

// A writer's place in the turnstile while it waits for the write lock. Costs nothing until
// enter() is called, which only a write that found the lock taken does.
class WaitingWriter {
  public:
    WaitingWriter() = default;
    ~WaitingWriter() { leave(); }
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

    // Says that this writer waits (creating the file, with the database's owner and mode,
    // when missing). Never blocks and never throws: when the file cannot be opened or is
    // held exclusively for a moment, the writer waits as it would without it, and a later
    // call tries again.
    void enter(const std::filesystem::path& database) noexcept;
    // Gives up the place: the writer has the lock, or stopped waiting.
    void leave() noexcept;
    bool isWaiting() const { return waiting_; }

  private:
    int descriptor_ = -1;
    bool waiting_ = false;
};

// How long the writers in the turnstile may leave the write lock free, none of them
// committing, before a repeated writer goes on without them: a writer that waits asks for the
// lock several times a second, so one that lets this pass is not asking (a process stopped, a
// terminal suspended) and would otherwise hold every next part back for the whole wait.
inline constexpr std::chrono::milliseconds unusedTurnLimit{2000};

// For a repeated writer between two of its transactions (holding no transaction): returns
// once no writer waits in the turnstile of `database`, after `longest` at most or when
// `stop` is requested. Returns at once when no one waits or the file is missing. With
// `commits` (the count of other connections' commits, PRAGMA data_version; none when it cannot
// be read) it also returns once the waiting writers let unusedTurnLimit pass without a commit.
void letWaitingWritersIn(const std::filesystem::path& database, Env& env,
                         std::chrono::milliseconds longest, std::stop_token stop,
                         const std::function<std::optional<int64_t>()>& commits = {});

}  // namespace korvane
