#pragma once

#include <cstdint>
#include <string>

#include "kovo/Subcommand.h"

namespace CLI {
class Option;
}

namespace kovo {

// Stores one command that a shell hook reports: the text on standard input, the context in
// the options. Writes nothing: a blank or excluded command ends quietly with status 0, and a
// failure (logged) ends with status 1 and no message, so the hook never disturbs the prompt.
class KovoRecord final : public Subcommand {
  public:
    const char* name() const override { return "record"; }
    const char* abstract() const override {
        return "Record one command (the shell integration calls this after every command).";
    }
    const char* discussion() const override { return "Reads the command from standard input."; }
    bool silentFailures() const override { return true; }

    void declare(CLI::App& command) override;
    void run() override;

  private:
    std::string shell_;
    std::string session_;
    int64_t number_ = 0;
    double start_ = 0;
    int64_t durationMs_ = 0;
    int64_t exitCode_ = 0;
    std::string pwd_;
    std::string toPwd_;
    std::string username_;
    std::string hostname_;

    CLI::Option* startOption_ = nullptr;
    CLI::Option* durationMsOption_ = nullptr;
    CLI::Option* exitCodeOption_ = nullptr;
    CLI::Option* pwdOption_ = nullptr;
    CLI::Option* toPwdOption_ = nullptr;
    CLI::Option* usernameOption_ = nullptr;
    CLI::Option* hostnameOption_ = nullptr;
};

}  // namespace kovo
