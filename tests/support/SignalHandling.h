#pragma once

#include <signal.h>

namespace korvane::testing {

// Sets `signal`'s handling for a test and puts the previous one back afterwards.
class SignalHandling {
  public:
    SignalHandling(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &previous_);
    }
    ~SignalHandling() { ::sigaction(signal_, &previous_, nullptr); }
    SignalHandling(const SignalHandling&) = delete;
    SignalHandling& operator=(const SignalHandling&) = delete;

  private:
    int signal_;
    struct sigaction previous_ {};
};

}  // namespace korvane::testing
