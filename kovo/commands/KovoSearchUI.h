#pragma once

#include <string>
#include <vector>

#include "kovo/Subcommand.h"

namespace kovo {

// Hands a search to the application: opens "kovo:?search=<words>[&sessionID=<session>]
// [&pwd=<directory>]". Reads no database and never fails: a session or directory that is not
// known is reported on standard error and left out, and whether the URL could be opened is
// not reported.
class KovoSearchUI final : public Subcommand {
  public:
    const char* name() const override { return "search-ui"; }
    const char* abstract() const override { return "Open application with specified search."; }
    void declare(CLI::App& command) override;
    void run() override;

  private:
    bool currentSession_ = false;
    bool currentPwd_ = false;
    bool showURL_ = false;
    std::vector<std::string> searchString_;
};

}  // namespace kovo
