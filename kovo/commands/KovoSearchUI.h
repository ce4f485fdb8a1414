#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "kovo/Subcommand.h"

namespace kovo {

// The running application did not take the search; what() is its reason, or that it does not
// answer.
class SearchNotTakenError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Hands a search to the application: "kovo:?search=<words>[&sessionID=<session>]
// [&pwd=<directory>]", to the running application itself when one runs (which answers whether
// it takes the search, or why not), else opened through the desktop, which starts one. Reads
// no database: a session or directory that is not known is reported on standard error and
// left out. Fails (SearchNotTakenError, OpenerFailedError, OpenerNotStartedError) when the
// search went nowhere.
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
