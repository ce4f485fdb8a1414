/*
 * Tests the exchange through which a process asks the agent for the helper's logs. The asker
 * writes a JSON request file into the container's Korvane folder and is heard through a
 * notification. It then waits for an answer file that begins with "request" and the request's
 * identifier, announced by helperLogsWritten. The agent is either the separately built helper
 * program or played by this process. ManualTimeEnv makes a time-out happen only when a test
 * expires it. The tests check the request's encoding, the refusal when no agent runs, the matching
 * of answers to their own request, the removal of both files, and that planted symlinks are
 * neither read nor written through.
 */
#include "KorvaneKit/sync/HelperLogs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <vector>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "support/FileReadWatch.h"
#include "support/Process.h"
#include "support/StopAfter.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::builtProgram;
using korvane::testing::FileReadWatch;
using korvane::testing::ProcessResult;
using korvane::testing::runProcess;
using korvane::testing::StopAfter;
using korvane::testing::TemporaryContainer;
using korvane::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// The real system, except that time passes only when the test says so.
class ManualTimeEnv final : public Env {
  public:
    // Only sleeping is under the test's control: the monotonic clock and all other services come
    // from the default environment.
    MonotonicTime monotonicNow() override { return real().monotonicNow(); }
    // Records the requested duration and wakes any requested() caller, then blocks until expire()
    // is called or the stop token is requested.
    void sleep(Duration duration, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        requested_ = duration;
        changed_.notify_all();
        // If the stop token fires first, the wait returns without expired_ being set.
        changed_.wait(lock, stop, [&] { return expired_; });
    }
    std::filesystem::path containerDirectory() override { return real().containerDirectory(); }
    LogSink& logSink() override { return real().logSink(); }
    ChangeNotifier& notifier() override { return real().notifier(); }

    // The duration of the sleep that has begun, waiting (boundedly) for it to begin.
    std::optional<Duration> requested() {
        std::unique_lock lock(mutex_);
        // The bounded wait makes a fetch that never sleeps fail the test instead of hanging it; in
        // that case the empty optional is returned.
        changed_.wait_for(lock, 10s, [&] { return requested_.has_value(); });
        return requested_;
    }
    // Expiry is permanent, so every later sleep on this env returns at once.
    void expire() {
        std::lock_guard lock(mutex_);
        expired_ = true;
        changed_.notify_all();
    }

  private:
    static Env& real() { return Env::defaultEnv(); }

    // The mutex guards both requested_ and expired_, which are shared between the sleeping fetch
    // and the test thread.
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<Duration> requested_;
    bool expired_ = false;
};

// The agent's part played in this process: it is "running" and hears the requests.
struct AgentInThisProcess {
    // The stream subscribes on construction, so a request posted any time after the struct exists
    // is heard.
    ProcessNotification::Stream requests =
        ProcessNotification::notifications(ProcessNotification::exportHelperLogs());
    // While this presence lives, the agent's bundle identifier counts as running, so fetch goes
    // ahead instead of giving up at once.
    runningApplications::Presence presence{configuration::agentBundleIdentifier};

    bool awaitRequest() {
        // Waits at most 10 s; returns false if no request arrives in that time.
        StopAfter limit(10s);
        return requests.next(limit.token());
    }
};

// The env is captured by reference, so it must outlive the returned future.
std::future<std::optional<std::string>> fetchInBackground(Env& env,
                                                          bool includeSystemLogs = false) {
    return std::async(std::launch::async, [&env, includeSystemLogs] {
        // No since date and a 30 s time-out.
        return HelperLogs::fetch(std::nullopt, includeSystemLogs, 30s, env);
    });
}

// Starts the helper program as the agent, answering `count` requests, and returns once it
// says that it listens (or, should it never say so, after a bound that lets the test fail).
std::future<ProcessResult> startAgentProcess(int count) {
    // Subscribes before starting the process, so that its "listening" signal cannot be missed.
    auto listening = ProcessNotification::notifications("KorvaneKitHelper.listening");
    auto agent = std::async(std::launch::async, [count] {
        return runProcess(
            {builtProgram("KorvaneKitHelper").string(), "answer-logs", std::to_string(count)});
    });
    StopAfter limit(30s);
    // EXPECT rather than ASSERT, so that the future is still returned and the test fails later
    // instead of leaving the process unjoined.
    EXPECT_TRUE(listening.next(limit.token()));
    return agent;
}

// The paths of the request file and the answer file in the container's Korvane folder.
struct ExchangeFiles {
    fs::path request;
    fs::path answer;
    explicit ExchangeFiles(const TemporaryContainer& container)
        : request(container.path() / "Korvane" / "helper-logs-request.json"),
          answer(container.path() / "Korvane" / "helper-logs.log") {}
    bool anyLeft() const {
        // symlink_status makes a planted or dangling link count as a left-over file.
        return fs::exists(fs::symlink_status(request)) || fs::exists(fs::symlink_status(answer));
    }
};

// Gives an empty string if the file cannot be opened.
std::string readText(const fs::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

}  // namespace

TEST(HelperLogs, RequestEncodesSinceFromTheReferenceDate) {
    struct Case {
        std::optional<Date> since;
        bool includeSystemLogs;
        std::string json;
    };
    // "since" is seconds from the reference date 978307200 s after 1970. That instant encodes as
    // 0, 762.5 s later encodes as 762.5, and 1970 itself encodes as -978307200.
    const Case cases[] = {
        {std::nullopt, true, R"({"identifier":"ID","includeSystemLogs":true})"},
        {dateFromSecondsSince1970(978307200.0), false,
         R"({"identifier":"ID","includeSystemLogs":false,"since":0})"},
        {dateFromSecondsSince1970(978307200.0 + 762.5), false,
         R"({"identifier":"ID","includeSystemLogs":false,"since":762.5})"},
        {dateFromSecondsSince1970(0.0), false,
         R"({"identifier":"ID","includeSystemLogs":false,"since":-978307200})"},
    };
    for (const auto& [since, include, json] : cases) {
        const HelperLogs::Request request{since, include, "ID"};
        EXPECT_EQ(request.encoded(), json);
        // Decoding each encoded request gives back an equal request.
        EXPECT_EQ(HelperLogs::Request::decoded(json), request) << json;
    }

    // A null "since" is accepted as an absent date.
    EXPECT_TRUE(HelperLogs::Request::decoded(R"({"identifier":"X","includeSystemLogs":false,)"
                                             R"("since":null})"));
    // Rejected inputs: not an object, missing fields, a wrong field type, an empty identifier, and
    // a non-numeric since.
    for (const std::string invalid :
         {"", "[]", "{}", R"({"includeSystemLogs":false})", R"({"identifier":"X"})",
          R"({"identifier":"X","includeSystemLogs":0})",
          R"({"identifier":"","includeSystemLogs":false})",
          R"({"identifier":"X","includeSystemLogs":false,"since":"today"})"}) {
        EXPECT_FALSE(HelperLogs::Request::decoded(invalid)) << invalid;
    }
}

TEST(HelperLogs, AgentNotRunningGivesNothingAtOnceAndTouchesNoFile) {
    TemporaryContainer container;
    ManualTimeEnv env;
    // The env is never expired, so any sleep would block here; the immediate empty result shows
    // that fetch never waited.
    EXPECT_FALSE(HelperLogs::fetch(std::nullopt, false, 30s, env));
    // No Korvane folder is created when no agent runs.
    EXPECT_FALSE(fs::exists(container.path() / "Korvane"));
}

TEST(HelperLogs, AgentProcessAnswersThroughNotifications) {
    TemporaryContainer container;
    // The helper program answers exactly one request and then exits.
    auto agent = startAgentProcess(1);

    // Uses the default env, so the wait takes real time.
    const auto lines = HelperLogs::fetch(std::nullopt, false, 30s);

    ASSERT_TRUE(lines);
    // An own log line in the answer format, with its message value shown as <private>.
    EXPECT_NE(lines->find(" - [notice] - org.korvane.KorvaneBackground - Application - agent "
                          "started for <private>\n"),
              std::string::npos)
        << *lines;
    EXPECT_NE(lines->find(" - [error] - org.korvane.KorvaneBackground - Application - two "
                          "lines:\nsecond line\n"),
              std::string::npos);
    // Without system logs, neither the redacted value nor the library's entries appear, and the
    // answer's "request" header line is stripped.
    EXPECT_EQ(lines->find("secret-user-value"), std::string::npos);
    EXPECT_EQ(lines->find("com.example.library"), std::string::npos);
    EXPECT_EQ(lines->find("request "), std::string::npos);
    const auto result = agent.get();
    EXPECT_EQ(result.status, 0) << result.standardError;
    // Once answered, neither exchange file remains.
    EXPECT_FALSE(ExchangeFiles(container).anyLeft());
}

TEST(HelperLogs, RequestWhileAnotherIsPendingGetsItsOwnAnswer) {
    TemporaryContainer container;
    // The helper program answers two requests.
    auto agent = startAgentProcess(2);

    // Two fetches run at once; each must get the answer to its own request, which the presence or
    // absence of library lines tells apart.
    auto withSystemLogs =
        std::async(std::launch::async, [] { return HelperLogs::fetch(std::nullopt, true, 30s); });
    auto ownOnly =
        std::async(std::launch::async, [] { return HelperLogs::fetch(std::nullopt, false, 30s); });

    const auto all = withSystemLogs.get();
    const auto own = ownOnly.get();
    ASSERT_TRUE(all);
    ASSERT_TRUE(own);
    EXPECT_NE(all->find(" - com.example.library - Library - a message of a library\n"),
              std::string::npos);
    EXPECT_EQ(own->find("com.example.library"), std::string::npos);
    EXPECT_NE(own->find("agent started"), std::string::npos);
    EXPECT_EQ(agent.get().status, 0);
}

TEST(HelperLogs, NoAnswerWithinTheTimeOutGivesNothingAndRemovesTheFiles) {
    TemporaryContainer container;
    AgentInThisProcess agent;
    ManualTimeEnv env;
    auto lines = fetchInBackground(env, true);

    ASSERT_TRUE(agent.awaitRequest());
    // The asker sleeps for its whole 30 s time-out, expressed as a steady_clock duration.
    EXPECT_EQ(env.requested(), std::chrono::steady_clock::duration(30s));
    const ExchangeFiles files(container);
    // The request file is still readable while the asker waits.
    const auto request = HelperLogs::Request::decoded(readText(files.request));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->since);
    EXPECT_TRUE(request->includeSystemLogs);

    // Ending the sleep without an answer makes fetch give nothing and remove both files.
    env.expire();
    EXPECT_FALSE(lines.get());
    EXPECT_FALSE(files.anyLeft());
}

TEST(HelperLogs, LateAnswerToAnotherRequestIsNotTaken) {
    TemporaryContainer container;
    AgentInThisProcess agent;
    ManualTimeEnv env;
    auto lines = fetchInBackground(env);
    ASSERT_TRUE(agent.awaitRequest());
    ASSERT_TRUE(env.requested());

    // An answer to an earlier request that timed out arrives first.
    const ExchangeFiles files(container);
    // Watches the folder so the test knows when the asker has opened the answer file.
    FileReadWatch reads(files.answer.parent_path());
    {
        AtomicFile late(files.answer);
        late.write("request 00000000-0000-0000-0000-000000000000\nstale line\n");
        late.commit();
    }
    // Announces the stale answer only after it is committed, as an agent would.
    ProcessNotification::post(ProcessNotification::helperLogsWritten());
    // Waits until the asker has actually read the stale answer, so the next check does not race
    // it.
    ASSERT_TRUE(reads.waitForRead(files.answer.filename()));
    // The asker has read the stale answer but is still waiting, because the answer names another
    // request.
    EXPECT_EQ(lines.wait_for(0s), std::future_status::timeout);

    // Answers the pending request from this process with the default env, which wakes the asker
    // with a matching answer.
    HelperLogs::answerRequest();
    const auto answer = lines.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->find("stale line"), std::string::npos);
}

// Korvane is a regular file here, so the request cannot be written there.
TEST(HelperLogs, UnusableDatabaseFolderFailsWithoutWaiting) {
    TemporaryContainer container;
    AgentInThisProcess agent;
    { std::ofstream(container.path() / "Korvane") << "not a folder"; }
    ManualTimeEnv env;
    // Fails at once, without sleeping on the never-expired env.
    EXPECT_FALSE(HelperLogs::fetch(std::nullopt, false, 30s, env));
    // The blocking file is left as it was.
    EXPECT_TRUE(fs::is_regular_file(container.path() / "Korvane"));

    // The agent finds no request there and says nothing.
    InMemoryEnv agentEnv;
    // InMemoryEnv records posted notifications; none are expected, because there is no request to
    // answer.
    HelperLogs::answerRequest(agentEnv);
    EXPECT_EQ(agentEnv.posts(), std::vector<std::string>{});
    // Both failures are logged to the container's Logs/korvane.log.
    const auto log = readText(container.path() / "Logs" / "korvane.log");
    EXPECT_NE(log.find("failed to ask the helper for its logs. "), std::string::npos) << log;
    EXPECT_NE(log.find("no readable request for the helper's logs"), std::string::npos);
}

// Logs is a regular file, so the agent cannot read its own logs.
TEST(HelperLogs, AgentWhoseLogsCannotBeReadPostsNothingAndLeavesNoAnswer) {
    TemporaryContainer container;
    const ExchangeFiles files(container);
    fs::create_directories(files.request.parent_path());
    { std::ofstream(files.request) << HelperLogs::Request{std::nullopt, false, "ID"}.encoded(); }
    { std::ofstream(container.path() / "Logs") << "not a folder"; }
    InMemoryEnv env;

    HelperLogs::answerRequest(env);

    EXPECT_EQ(env.posts(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(files.answer));
    // Only the request file remains in the folder: no answer and no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.request.parent_path()), {}), 1);
}

TEST(HelperLogs, PlantedLinksAreNeitherFollowedNorWrittenThrough) {
    TemporaryContainer container;
    TemporaryDirectory elsewhere;
    const ExchangeFiles files(container);
    fs::create_directories(files.request.parent_path());
    const auto victim = elsewhere / "victim";
    { std::ofstream(victim) << "keep"; }

    // A request behind a link is not read.
    {
        std::ofstream(elsewhere / "request.json")
            << HelperLogs::Request{std::nullopt, true, "ID"}.encoded();
    }
    // The request is a link to a valid request elsewhere, and the answer path is a link to a file
    // that must stay untouched.
    fs::create_symlink(elsewhere / "request.json", files.request);
    fs::create_symlink(victim, files.answer);
    // A request behind a link is not read, so nothing is written through the answer link.
    HelperLogs::answerRequest();
    EXPECT_TRUE(fs::is_symlink(files.answer));
    EXPECT_EQ(readText(victim), "keep");

    // An answer written over a link replaces the link.
    fs::remove(files.request);
    { std::ofstream(files.request) << HelperLogs::Request{std::nullopt, true, "ID"}.encoded(); }
    // With a regular request file, the answer replaces the link with a regular file that begins
    // with "request ID".
    HelperLogs::answerRequest();
    EXPECT_FALSE(fs::is_symlink(files.answer));
    EXPECT_EQ(readText(files.answer).rfind("request ID\n", 0), 0u);
    EXPECT_EQ(readText(victim), "keep");

    // The asker writes its request over a planted link and does not read an answer behind
    // one, even one that names its request.
    fs::remove(files.answer);
    fs::remove(files.request);
    // The request path is now a link to the victim.
    fs::create_symlink(victim, files.request);
    AgentInThisProcess agent;
    ManualTimeEnv env;
    auto lines = fetchInBackground(env);
    ASSERT_TRUE(agent.awaitRequest());
    // The asker replaced the link with a regular request file instead of writing into the victim.
    EXPECT_FALSE(fs::is_symlink(files.request));
    EXPECT_EQ(readText(victim), "keep");
    const auto request = HelperLogs::Request::decoded(readText(files.request));
    ASSERT_TRUE(request);
    { std::ofstream(elsewhere / "answer") << "request " << request->identifier << "\nforged\n"; }
    fs::create_symlink(elsewhere / "answer", files.answer);
    ProcessNotification::post(ProcessNotification::helperLogsWritten());
    // The answer behind a link is refused. The fetch gives nothing and removes both paths,
    // including the link.
    EXPECT_FALSE(lines.get());
    EXPECT_FALSE(files.anyLeft());
    EXPECT_EQ(readText(victim), "keep");
}
