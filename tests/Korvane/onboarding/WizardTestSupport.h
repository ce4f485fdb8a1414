#pragma once

// A first start in a temporary container: the data service on its worker over a real
// database (whose notifications an in-memory Env counts), a notebook store, a manual clock
// and a fake login item, and the wizard's model or dialog over them.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Korvane/onboarding/views/WizardView.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

namespace korvane::testing {

// The agent's login item as the wizard sees it; called on the worker thread.
class FakeLoginItem {
  public:
    std::atomic<LoginItem::Status> status{LoginItem::Status::notRegistered};

    LoginItemService service() {
        return {[this](bool enabled) {
                    const std::lock_guard lock(mutex_);
                    switches_.push_back(enabled);
                    // As the real one: an entry awaiting approval stays as it is.
                    if (!enabled) {
                        status = LoginItem::Status::notRegistered;
                    } else if (status != LoginItem::Status::requiresApproval) {
                        status = LoginItem::Status::enabled;
                    }
                },
                [this] { return status.load(); }, [this] { status = LoginItem::Status::enabled; }};
    }
    // The values setEnabled() was called with, in order.
    std::vector<bool> switches() {
        const std::lock_guard lock(mutex_);
        return switches_;
    }

  private:
    std::mutex mutex_;
    std::vector<bool> switches_;
};

class WizardFixture {
  public:
    WizardFixture() : thread_(openService()), notebooks_(container_.path() / "data.store") {
        EXPECT_TRUE(eventually([&] { return notebooks_.isLoaded(); }));
    }

    DataService& service() { return thread_.service(); }

    WizardViewModel::Options modelOptions(
        std::optional<LegacyNotebookSource> legacy = std::nullopt) {
        return {.loginItem = loginItem_.service(),
                .clock = &clock_,
                .legacyNotebooks = std::move(legacy)};
    }
    std::unique_ptr<WizardViewModel> makeModel(
        std::optional<LegacyNotebookSource> legacy = std::nullopt) {
        return std::make_unique<WizardViewModel>(thread_, notebooks_,
                                                 modelOptions(std::move(legacy)));
    }
    std::unique_ptr<WizardView> makeView() {
        auto view = std::make_unique<WizardView>(
            thread_, notebooks_,
            WizardView::Options{.model = modelOptions(),
                                .animated = false,
                                .shell = Shell::bash,
                                .toolDirectory = [] { return std::string("/usr/bin"); }});
        view->show();
        return view;
    }

    // Moves the clock on until the finishing sequence has ended; the progress titles it
    // showed on the way, and whether "Done" was enabled at any of them.
    struct FinishRun {
        std::vector<QString> titles;
        bool doneEnabledWhileWorking = false;
    };
    FinishRun finish(WizardViewModel& model) {
        FinishRun run;
        const auto record = [&] {
            if (model.progressTitle()) {
                run.titles.push_back(*model.progressTitle());
                run.doneEnabledWhileWorking |= model.canGoForward();
            }
        };
        const auto connection =
            QObject::connect(&model, &WizardViewModel::progressTitleChanged, record);
        while (model.currentStep() != WizardStep::finish) {
            model.forward();
        }
        record();
        EXPECT_TRUE(eventually([&] {
            clock_.advance(std::chrono::milliseconds(50));
            return !model.progressTitle().has_value();
        }));
        QObject::disconnect(connection);
        return run;
    }

    size_t historyChangedPosts() const {
        const auto posts = env_.posts();
        return static_cast<size_t>(
            std::count(posts.begin(), posts.end(), ProcessNotification::historyChanged()));
    }

    static size_t logged(const std::string& message) {
        const std::string text = loggedText();
        size_t count = 0;
        for (size_t at = text.find(message); at != std::string::npos;
             at = text.find(message, at + 1)) {
            ++count;
        }
        return count;
    }

    TemporaryContainer container_;
    InMemoryEnv env_;
    ServiceThread thread_;
    ApplicationNotebooks notebooks_;
    ManualClock clock_;
    FakeLoginItem loginItem_;

  private:
    std::unique_ptr<DataService> openService() {
        auto database =
            std::make_unique<Database>(DataService::applicationDatabasePath(), false, env_);
        database->openDatabase();
        return std::make_unique<DataService>(std::move(database), true);
    }
};

}  // namespace korvane::testing
