#pragma once

#include <QObject>
#include <functional>
#include <stop_token>

#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// What a main window does once when it first opens: on the first run it asks for the
// onboarding wizard and leaves the agent alone; afterwards it reads the stored sync
// configuration on the data service's thread and makes the agent a login item, or not, to
// match. A failure is logged and otherwise ignored.
class WindowStartup : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* firstTimeOpeningKey = "firstTimeOpening";
    // Switches the agent's login item on or off; throws on failure.
    using LoginItemSwitch = std::function<void(bool)>;

    WindowStartup(UserDefaults& defaults, ServiceThread& dataService, LoginItemSwitch loginItem,
                  QObject* parent = nullptr);
    ~WindowStartup() override;

    // Replaces the login-item switch (tests give one over a stub agent); before run().
    void setLoginItemSwitch(LoginItemSwitch loginItem) { loginItem_ = std::move(loginItem); }
    // Runs the start-up once; later calls do nothing.
    void run();
    // The wizard was closed through its own actions: later windows skip it.
    void wizardClosed();
    // The window found sync on and no agent running: switches the login item on again, which
    // starts an agent, once the start-up ran past the wizard. A failure is logged.
    void agentNotRunning();

  signals:
    void wizardRequested();
    // The login item was switched (or the attempt failed and was logged).
    void finished();

  private:
    UserDefaults& defaults_;
    ServiceThread& dataService_;
    LoginItemSwitch loginItem_;
    std::stop_source stop_;
    bool ran_ = false;
    bool applied_ = false;  // the stored configuration was applied to the login item
};

}  // namespace korvane
