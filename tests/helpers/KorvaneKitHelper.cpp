// A second process of the system for the library's tests: it posts notifications or plays
// the agent's side of the log exchange, as another program of the system would.
//
//   KorvaneKitHelper post NAME...      posts each name once, in order
//   KorvaneKitHelper answer-logs N     logs a few fixed messages as the agent, posts
//                                      "KorvaneKitHelper.listening" once it hears requests,
//                                      then answers N log requests (status 1 when they do not
//                                      come within a minute)
//   KorvaneKitHelper log-sample        logs a debug line, a notice with a private value and
//                                      SQLite's complaint about a bad statement, in a process
//                                      where SQLite starts with the library's log hook
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/sync/HelperLogs.h"

using namespace korvane;

namespace {

int answerLogs(int count) {
    Logger::setProgram("KorvaneKitHelper", configuration::agentBundleIdentifier);
    Logger::application().notice("agent started for {}", Private("secret-user-value"));
    Logger::application().error("two lines:\n{}", Public("second line"));
    Logger("com.example.library", "Library").notice("a message of a library");

    auto requests = ProcessNotification::notifications(ProcessNotification::exportHelperLogs());
    // Announced only once the listener is registered, so that a test that waits for the
    // agent to be running can post its request right away.
    const runningApplications::Presence presence(configuration::agentBundleIdentifier);
    ProcessNotification::post("KorvaneKitHelper.listening");
    std::stop_source giveUp;
    std::jthread limit([&giveUp](std::stop_token done) {
        Env::defaultEnv().sleep(std::chrono::minutes(1), done);
        giveUp.request_stop();
    });
    for (int answered = 0; answered < count; ++answered) {
        if (!requests.next(giveUp.get_token())) {
            return 1;
        }
        HelperLogs::answerRequest();
    }
    return 0;
}

int logSample() {
    const Logger log("org.example.test", "Probe");
    log.debug("debug line {}", Public("d"));
    log.notice("user {} ran {} for {} ms", Public("ann"), Private("export TOKEN=s3cret"), 42);
    Database database("", true);
    database.openDatabase();
    try {
        database.execute("SELEC 1");
    } catch (const DatabaseError&) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "post") {
        for (int i = 2; i < argc; ++i) {
            ProcessNotification::post(argv[i]);
        }
        return 0;
    }
    if (command == "answer-logs" && argc == 3) {
        return answerLogs(std::stoi(argv[2]));
    }
    if (command == "log-sample" && argc == 2) {
        return logSample();
    }
    std::cerr << "usage: KorvaneKitHelper post NAME... | answer-logs COUNT | log-sample\n";
    return 64;
}
