#pragma once

#include <string>

namespace korvane::testing {

// Sends this process's standard error (file descriptor 2) to a temporary file while the
// object lives, so that a test can read what was written there, such as log lines.
class StandardErrorCapture {
  public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Everything written to standard error since construction.
    std::string text() const;

  private:
    int saved_ = -1;
    int capture_ = -1;
};

}  // namespace korvane::testing
