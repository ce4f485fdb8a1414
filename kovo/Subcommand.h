#pragma once

#include <string>

namespace CLI {
class App;
}

namespace kovo {

// One subcommand of the tool: it declares its options on its CLI11 command and runs once
// after the whole command line was accepted. A run that throws ends the process with
// "Error: <what()>" on standard error and status 1; a run that returns ends it with 0.
class Subcommand {
  public:
    virtual ~Subcommand() = default;

    virtual const char* name() const = 0;
    virtual const char* abstract() const = 0;
    // Shown below the options in the subcommand's help; empty for none.
    virtual const char* discussion() const { return ""; }

    // Whether a failed run ends with status 1 without any message (it is logged instead).
    virtual bool silentFailures() const { return false; }

    virtual void declare(CLI::App& command) = 0;
    virtual void run() = 0;
};

}  // namespace kovo
