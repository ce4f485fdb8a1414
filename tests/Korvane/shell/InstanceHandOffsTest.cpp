// A later start is told that its URL is taken only once a window can take it; before that it
// is told why not, through the real socket of the running instance.

#include "Korvane/shell/InstanceHandOffs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "KorvaneKit/platform/SingleInstance.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;

// What a later start saw.
struct Answer {
    singleInstance::Delivery delivery = singleInstance::Delivery::noAnswer;
    std::string refusal;
};

class InstanceHandOffsTest : public ::testing::Test {
  protected:
    InstanceHandOffsTest() : runtime_("XDG_RUNTIME_DIR", runtimeFolder_.path().string()) {}

    // Becomes the running instance, whose later starts a new hand-off answers, waiting at
    // most `patience` for the windows.
    InstanceHandOffs& serve(std::chrono::milliseconds patience) {
        primary_.reset();
        handOffs_ = std::make_unique<InstanceHandOffs>(receiver_, patience);
        primary_ = singleInstance::Primary::acquire(singleInstance::currentAddress());
        EXPECT_NE(primary_, nullptr);
        primary_->serve([this](std::string message) { handOffs_->arrived(std::move(message)); },
                        [this](const std::string&) { return handOffs_->decide(); });
        return *handOffs_;
    }

    // A later start with `url`, sent from a thread of its own while this one runs events.
    static std::future<Answer> send(std::string url) {
        return std::async(std::launch::async, [url = std::move(url)] {
            Answer answer;
            answer.delivery = singleInstance::sendToPrimary(singleInstance::currentAddress(), url,
                                                            5s, &answer.refusal);
            return answer;
        });
    }
    static Answer received(std::future<Answer>& answer) {
        EXPECT_TRUE(eventually([&] { return answer.wait_for(0s) == std::future_status::ready; }));
        return answer.get();
    }
    void deliver(InstanceHandOffs& handOffs) {
        handOffs.deliverTo([this](const QString& url) { opened_.append(url); }, "first");
    }

    korvane::testing::TemporaryDirectory runtimeFolder_;
    korvane::testing::ScopedEnvironment runtime_;
    QObject receiver_;
    QStringList opened_;
    std::unique_ptr<InstanceHandOffs> handOffs_;
    // Stops answering before the hand-off goes.
    std::unique_ptr<singleInstance::Primary> primary_;
};

TEST_F(InstanceHandOffsTest, WhileStartingTheAnswerWaitsForTheWindows) {
    InstanceHandOffs& handOffs = serve(10s);
    auto answer = send("kovo:?search=git");
    QTest::qWait(200);
    deliver(handOffs);
    const Answer seen = received(answer);
    EXPECT_EQ(seen.delivery, singleInstance::Delivery::acknowledged) << seen.refusal;
    EXPECT_TRUE(eventually([&] { return opened_.size() == 2; }));
    EXPECT_EQ(opened_, QStringList({"first", "kovo:?search=git"}));
}

TEST_F(InstanceHandOffsTest, ALaterStartIsToldWhyWhenNoWindowCanTakeItsURL) {
    struct Case {
        std::string name;
        std::function<void(InstanceHandOffs&)> state;
        std::string reason;
        bool lasts;  // the instance never takes URLs again
    };
    const std::vector<Case> cases{
        {"still starting after the patience", [](InstanceHandOffs&) {},
         "Korvane is still opening its database. Try again in a moment.", false},
        {"a warning is up", [](InstanceHandOffs& handOffs) { handOffs.awaitUser(); },
         "Korvane is waiting for an answer to its warning. Answer it, then try again.", false},
        {"the database failed",
         [](InstanceHandOffs& handOffs) {
             handOffs.awaitUser();
             handOffs.userAnswered();
             handOffs.refuse("Korvane cannot open its database: disk I/O error");
         },
         "Korvane cannot open its database: disk I/O error", true},
        {"quitting", [](InstanceHandOffs& handOffs) { handOffs.windowsGone(); },
         "Korvane is quitting.", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        InstanceHandOffs& handOffs = serve(300ms);
        row.state(handOffs);
        auto answer = send("kovo:?search=ls");
        const Answer seen = received(answer);
        EXPECT_EQ(seen.delivery, singleInstance::Delivery::refused);
        EXPECT_EQ(seen.refusal, row.reason);
        if (row.lasts) {
            deliver(handOffs);
            auto later = send("kovo:?search=ls");
            EXPECT_EQ(received(later).refusal, row.reason);
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened_.contains("kovo:?search=ls"));
}

// A refusal that comes while a later start's answer waits is its answer at once.
TEST_F(InstanceHandOffsTest, ARefusalWhileTheAnswerWaitsEndsTheWait) {
    InstanceHandOffs& handOffs = serve(30s);
    const auto start = std::chrono::steady_clock::now();
    auto answer = send("kovo:?search=ls");
    QTest::qWait(200);
    handOffs.refuse("Korvane is quitting.");
    const Answer seen = received(answer);
    EXPECT_EQ(seen.delivery, singleInstance::Delivery::refused);
    EXPECT_EQ(seen.refusal, "Korvane is quitting.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
