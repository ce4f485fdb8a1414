#pragma once

#include "kovo/Subcommand.h"

namespace kovo {

// Prints the tool's version; opens nothing. Fails when the version cannot be written.
class KovoVersion final : public Subcommand {
  public:
    const char* name() const override { return "version"; }
    const char* abstract() const override { return "Show version."; }
    void declare(CLI::App&) override {}
    void run() override;
};

}  // namespace kovo
