// The application as the session ends it: a signal to the running program ends it through
// its normal quit (exit status 0), not by the signal. What that quit saves is tested with the
// notebook store.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "KorvaneKit/platform/SingleInstance.h"
#include "support/Process.h"
#include "support/SignalHandling.h"
#include "support/SpawnedProcess.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::SpawnedProcess;

TEST(ApplicationSignalsTest, LogoutHangupAndInterruptQuitTheApplicationNormally) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        korvane::testing::TemporaryDirectory folder;
        std::optional<SpawnedProcess> application;
        {
            // The default handling while the application starts, so that it inherits none that
            // the test runner's shell chose (a background job ignores SIGINT).
            const korvane::testing::SignalHandling handling(signal, SIG_DFL);
            application.emplace(std::vector<std::string>{builtProgram("korvane").string()},
                                "/dev/null", folder / "korvane");
        }
        // The instance answers later starts once it watches the signals.
        const auto address = korvane::singleInstance::currentAddress();
        bool answered = false;
        for (int attempt = 0; attempt < 60 && !answered; ++attempt) {
            answered = korvane::singleInstance::sendToPrimary(address, "") ==
                       korvane::singleInstance::Delivery::acknowledged;
            if (!answered) {
                std::this_thread::sleep_for(500ms);
            }
        }
        ASSERT_TRUE(answered) << application->standardError();
        application->kill(signal);
        // A quit that hangs is ended, so that the test fails instead of waiting for ever.
        const korvane::testing::StopAfter limit(60s);
        const std::stop_callback hung(limit.token(),
                                      [&application] { application->kill(SIGKILL); });
        EXPECT_EQ(application->wait(), 0) << application->standardError();
    }
}

}  // namespace
