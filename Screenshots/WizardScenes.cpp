#include "Screenshots/WizardScenes.h"

#include "Korvane/onboarding/views/WizardView.h"
#include "Screenshots/SceneSupport.h"

namespace korvane::screenshots {

namespace {

// Keeps the wizard's own data service until the wizard has gone: the wizard of a picture
// works on an empty database in memory, so that its finishing sequence leaves the fixture
// as it is (and finds nothing to migrate).
class ServiceKeeper final : public QObject {
  public:
    ServiceKeeper(std::unique_ptr<ServiceThread> service, QObject* parent)
        : QObject(parent), service_(std::move(service)) {}

  private:
    std::unique_ptr<ServiceThread> service_;
};

std::unique_ptr<ServiceThread> emptyService() {
    auto database = std::make_unique<Database>("scene", true);
    database->openDatabase();
    return std::make_unique<ServiceThread>(
        std::make_unique<DataService>(std::move(database), true));
}

// A wizard whose login item is a stand-in in the state `status`, on `step`.
std::unique_ptr<QWidget> wizardOn(SceneContext& context, WizardStep step,
                                  LoginItem::Status status = LoginItem::Status::enabled) {
    auto service = emptyService();
    WizardView::Options options{
        .model = {.loginItem = {[](bool) {}, [status] { return status; }, [] {}},
                  .clock = &context.clock},
        .animated = false,
        .shell = Shell::zsh,
        .toolDirectory = [] { return std::string("/usr/lib/korvane"); }};
    auto wizard = std::make_unique<WizardView>(*service, context.notebooks, std::move(options));
    new ServiceKeeper(std::move(service), wizard.get());
    while (wizard->model().currentStep() != step) {
        wizard->model().forward();
    }
    return wizard;
}

// Lets the finishing sequence run until it names its first phase.
void working(QWidget& widget, SceneContext& context) {
    auto& wizard = static_cast<WizardView&>(widget);
    context.clock.advance(WizardViewModel::titleDelay);
    settle([&] { return !wizard.model().progressTitle().value_or(QString()).isEmpty(); });
}

// Lets the finishing sequence run to its end.
void ready(QWidget& widget, SceneContext& context) {
    auto& wizard = static_cast<WizardView&>(widget);
    settle([&] {
        context.clock.advance(std::chrono::milliseconds(100));
        return !wizard.model().progressTitle().has_value();
    });
}

}  // namespace

std::vector<Scene> wizardScenes() {
    return {
        {"wizard-hello",
         WizardView::fixedSize,
         [](SceneContext& context) { return wizardOn(context, WizardStep::hello); },
         {}},
        {"wizard-shell",
         WizardView::fixedSize,
         [](SceneContext& context) { return wizardOn(context, WizardStep::shellConfigure); },
         {}},
        {"wizard-background",
         WizardView::fixedSize,
         [](SceneContext& context) { return wizardOn(context, WizardStep::backgroundProcess); },
         {}},
        {"wizard-finish-progress", WizardView::fixedSize,
         [](SceneContext& context) { return wizardOn(context, WizardStep::finish); }, working},
        {"wizard-ready", WizardView::fixedSize,
         [](SceneContext& context) { return wizardOn(context, WizardStep::finish); }, ready},
        {"wizard-ready-approval", WizardView::fixedSize,
         [](SceneContext& context) {
             return wizardOn(context, WizardStep::finish, LoginItem::Status::requiresApproval);
         },
         ready},
        // As a user meets it: each page is shown in turn, and the finish page is laid out
        // before the notice comes.
        {"wizard-ready-approval-later", WizardView::fixedSize,
         [](SceneContext& context) {
             return wizardOn(context, WizardStep::hello, LoginItem::Status::requiresApproval);
         },
         [](QWidget& widget, SceneContext& context) {
             auto& wizard = static_cast<WizardView&>(widget);
             while (wizard.model().currentStep() != WizardStep::finish) {
                 wizard.forwardButton()->click();
                 QApplication::processEvents();
             }
             ready(widget, context);
         }},
    };
}

}  // namespace korvane::screenshots
