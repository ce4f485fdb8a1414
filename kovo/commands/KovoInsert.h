#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kovo/HistoryLineFormats.h"
#include "kovo/Subcommand.h"

namespace CLI {
class Option;
}

namespace kovo {

// Stores the newest line of a shell's history listing, read from standard input, as one
// record of its session. The first line of a session stores a session-start record (empty
// command, the current directory) instead; each later record starts in the directory where
// the one before it ended. A line that repeats the session's newest record stores nothing.
// Problems with the line are reported on standard error and end the run normally; failures
// of the database fail the run.
class KovoInsert final : public Subcommand {
  public:
    const char* name() const override { return "insert"; }
    const char* abstract() const override {
        return "Insert history in database. Expects only one line.";
    }
    void declare(CLI::App& command) override;
    void run() override;

  private:
    void insertLine(HistoryLineFormat format, const std::string& text);
    std::optional<int64_t> elapsed(HistoryLineFormat format, bool sessionStart,
                                   std::optional<int64_t> lineDuration) const;
    void trace(const std::string& text) const;

    std::string session_;
    std::string username_;
    std::string hostname_;
    std::string shell_;
    std::optional<int64_t> exitCode_;
    std::optional<int64_t> durationSeconds_;
    std::optional<int64_t> durationMilliseconds_;
    bool verbose_ = false;

    CLI::Option* sessionOption_ = nullptr;
    CLI::Option* usernameOption_ = nullptr;
    CLI::Option* hostnameOption_ = nullptr;
    CLI::Option* shellOption_ = nullptr;
};

}  // namespace kovo
