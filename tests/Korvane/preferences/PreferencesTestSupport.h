#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/LoginItem.h"
#include "KorvaneQtSupport/Clock.h"
#include "main/GuiTestSupport.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// A temporary container with the data service on its worker, a manual clock and a login
// item whose agent is a copy of the stub agent and whose autostart folder is in the container.
class PreferencesFixture {
  public:
    PreferencesFixture()
        : agent_(container_.path() / "bin" / "korvane-background"),
          thread_(std::make_unique<DataService>()),
          item_(agent_, container_.path() / "autostart", agentInstanceFile(container_.path())) {
        std::filesystem::create_directories(agent_.parent_path());
        std::filesystem::copy_file(builtProgram("KorvaneStubAgent"), agent_);
    }

    ~PreferencesFixture() {
        // No agent outlives its test.
        try {
            item_.disable();
        } catch (...) {
        }
    }

    // Lets every job given to the worker so far end and report back.
    void drain() { EXPECT_TRUE(testing::drain(thread_, &receiver_)); }

    // Writes the agent's entry turned off by the desktop.
    void writeDisabledEntry() const {
        std::filesystem::create_directories(item_.entryPath().parent_path());
        std::ofstream(item_.entryPath()) << autostart::agentEntry(agent_) << "Hidden=true\n";
    }

    TemporaryContainer container_;
    std::filesystem::path agent_;
    ServiceThread thread_;
    LoginItem item_;
    ManualClock clock_;
    QObject receiver_;
};

}  // namespace korvane::testing
